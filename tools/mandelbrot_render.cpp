// The headless renderer: four bound texts in, the picture out as a PNG or BMP file of any size, drawn on every core.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "PictureFile.h"
#include "ProgressLine.h"
#include "RenderCommandLine.h"
#include "StopSignals.h"
#include "engine/BandRenderer.h"
#include "engine/RenderPath.h"
#include "engine/exact/DeepView.h"
#include "rtl/Exception.h"
#include "rtl/NumberFormat.h"

namespace {

// Shows the progress, and stops the drawing once a stop signal has come.
class Watch final : public engine::DrawingWatch {
public:
    explicit Watch(tools::ProgressLine& progress) : progress_(progress) {}

    bool keepDrawing(double done) override {
        if (tools::caughtStopSignal() != 0) {
            return false;
        }
        progress_.show(done);
        return true;
    }

private:
    tools::ProgressLine& progress_;
};

// The line that says the drawing was stopped, and the status 128 + the signal's number.
int stopped(const std::string& fileName, bool cutShort) {
    const int signal = tools::caughtStopSignal();
    std::fprintf(stderr, "mandelbrot-render: stopped by %s; %s %s\n",
                 std::string(tools::stopSignalName(signal)).c_str(), fileName.c_str(),
                 cutShort ? "is cut short" : "was not written");
    return 128 + signal;
}

int render(const tools::RenderRequest& request) {
    rtl::setDecimalSeparator(request.decimalSeparator);
    const engine::ViewWindow view = engine::readViewWindow(request.bounds);
    const engine::exact::ExactBounds bounds = engine::exact::readExactBounds(request.bounds);
    const std::variant<engine::PictureSize, int> sized = tools::pictureSize(request, view, bounds);
    if (const int* status = std::get_if<int>(&sized)) {
        return *status;
    }
    const auto size = std::get<engine::PictureSize>(sized);
    const bool exact = tools::drawsExactly(request, view, bounds, size);
    std::optional<int> precision;
    if (exact) {
        precision = tools::exactPrecision(bounds, size);
        if (!precision) {
            return 2;
        }
    }
    const engine::RenderSettings settings = engine::renderSettingsFor(std::getenv("MANDELBROT_RENDER_PATH"));

    tools::catchStopSignals();
    // Created before the drawing, so that a file that cannot be written is known at once.
    tools::PictureFile file(request.fileName, size);
    tools::ProgressLine progress(stderr, !request.quiet && ::isatty(STDERR_FILENO) == 1);
    Watch watch(progress);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<engine::GridCounter> counter;
    std::optional<engine::DrawStats> stats;
    try {
        // The exact arithmetic's reference orbit, which a stop signal ends too, or the double loop at another count
        // than the column kernel's.
        if (exact) {
            counter = std::make_unique<engine::exact::DeepView>(bounds, size, request.iterations, *precision, true,
                                                                [] { return tools::caughtStopSignal() == 0; });
        } else if (request.iterations != engine::iterationLimit) {
            counter = std::make_unique<engine::DoubleGridCounter>(view, size.width, size.height, request.iterations);
        }
        stats = engine::drawPicture(
            view, size, engine::PictureSettings{settings, tools::drawingThreads(request), file.layout(), counter.get()},
            file, watch);
    } catch (...) {
        // A stop signal comes first: a failure it caused (a reader stopped by the same Ctrl-C) is part of the stop.
        progress.clear();
        if (tools::caughtStopSignal() != 0) {
            return stopped(request.fileName, file.writesIntoTarget());
        }
        throw;
    }
    progress.clear();
    if (!stats) {
        return stopped(request.fileName, file.writesIntoTarget());
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    // A signal from here on waits for the file to be complete, which it nearly is.
    file.commit();
    if (exact) {
        std::printf("%lld iterations in %.1f ms in exact arithmetic at %d bits\n",
                    static_cast<long long>(stats->iterations), elapsed.count(), *precision);
    } else {
        // The double loop at another count runs on the plain path.
        const engine::RenderPath path = counter ? engine::RenderPath::plain : settings.path;
        std::printf("%lld iterations in %.1f ms on the %s path\n", static_cast<long long>(stats->iterations),
                    elapsed.count(), std::string(engine::renderPathName(path)).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Writing to a pipe whose reader has gone is a write error, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const std::variant<tools::RenderRequest, int> command = tools::readCommandLine(argc, argv);
        if (const int* status = std::get_if<int>(&command)) {
            return *status;
        }
        return render(std::get<tools::RenderRequest>(command));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", rtl::displayMessage(error.what()).c_str());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "%s\n", rtl::displayMessage(rtl::unknownExceptionMessage).c_str());
        return 1;
    }
}
