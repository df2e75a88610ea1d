// The application shell: initialise, give the title, create the main window, run until it closes.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "data/ApplicationIcon.h"
#include "engine/RenderPath.h"
#include "ui/Unit1.h"
#include "vcl/TApplication.h"

namespace {

// The render path MANDELBROT_RENDER_PATH names; a name that is no path at all is named on standard error, and the
// fastest draws, as for no name: the window draws on.
engine::RenderSettings renderSettingsFromTheEnvironment() {
    const char* name = std::getenv("MANDELBROT_RENDER_PATH");
    if (name != nullptr && *name != '\0' && !engine::parseRenderPath(name)) {
        std::fprintf(stderr,
                     "mandelbrot: MANDELBROT_RENDER_PATH names no render path: '%s' (the paths are %s); "
                     "drawing on the fastest\n",
                     name, engine::renderPathList().c_str());
    }
    return engine::renderSettingsFor(name);
}

}  // namespace

int main() {
    vcl::TApplication application;
    try {
        vcl::Application->Initialize();
        vcl::Application->SetTitle("Зельдавин");
        // The desktop entry's icon, compiled in at the sizes taken from a window, and the entry's name, so that docks
        // match the window to it.
        vcl::Application->SetIcon(applicationIcon());
        vcl::Application->SetDesktopFileName(MANDELBROT_APP_ID);
        vcl::Application->CreateForm(Form1);
        Form1->renderSettings = renderSettingsFromTheEnvironment();
        vcl::Application->Run();
    } catch (const std::exception& error) {
        // A layout that does not fit its form fails here, before the loop runs.
        vcl::Application->ShowException(error);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
