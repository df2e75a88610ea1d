// The headless renderer: four bound texts in, the 500 × 500 picture out as a BMP file.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <variant>

#include "RenderCommandLine.h"
#include "engine/BitmapSurface.h"
#include "engine/NoProgress.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"
#include "rtl/BmpWriter.h"
#include "rtl/Exception.h"
#include "rtl/FileStream.h"
#include "rtl/NumberFormat.h"

int main(int argc, char** argv) {
    // Writing to a pipe whose reader has gone is a write error, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const std::variant<tools::RenderRequest, int> command = tools::readCommandLine(argc, argv);
        if (const int* status = std::get_if<int>(&command)) {
            return *status;
        }
        const auto& request = std::get<tools::RenderRequest>(command);
        rtl::setDecimalSeparator(request.decimalSeparator);

        const engine::ViewWindow view = engine::readViewWindow(request.bounds);

        rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
        engine::BitmapSurface surface(bitmap);
        engine::NoProgress progress;
        const engine::RenderSettings settings = engine::renderSettingsFor(std::getenv("MANDELBROT_RENDER_PATH"));
        const auto start = std::chrono::steady_clock::now();
        const engine::DrawStats stats = engine::drawView(view, surface, progress, settings);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

        rtl::FileStream stream(request.fileName);
        rtl::writeBmp(bitmap, stream);
        stream.commit();
        std::printf("%lld iterations in %.1f ms on the %s path\n", static_cast<long long>(stats.iterations),
                    elapsed.count(), std::string(engine::renderPathName(settings.path)).c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", rtl::displayMessage(error.what()).c_str());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "%s\n", rtl::displayMessage(rtl::unknownExceptionMessage).c_str());
        return 1;
    }
}
