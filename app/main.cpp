// The application shell: initialise, give the title, create the main window, run until it closes.
#include <cstdlib>
#include <exception>

#include "data/ApplicationIcon.h"
#include "engine/RenderPath.h"
#include "ui/Unit1.h"
#include "vcl/TApplication.h"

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
        Form1->renderSettings = engine::renderSettingsFor(std::getenv("MANDELBROT_RENDER_PATH"));
        vcl::Application->Run();
    } catch (const std::exception& error) {
        // A layout that does not fit its form fails here, before the loop runs.
        vcl::Application->ShowException(error);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
