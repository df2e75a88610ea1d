// The headless renderer: four bound texts in, the picture out as a PNG or BMP file of any size, drawn on every core.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "PictureFile.h"
#include "PictureView.h"
#include "ProgressLine.h"
#include "RenderCommandLine.h"
#include "StopSignals.h"
#include "engine/BandRenderer.h"
#include "engine/RenderPath.h"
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

// The bounds with "." for the decimal separator, so that they read back alike whatever the locale.
engine::BoundTexts withFullStops(const engine::BoundTexts& bounds, const std::string& separator) {
    engine::BoundTexts texts;
    for (std::size_t bound = 0; bound < bounds.size(); ++bound) {
        const std::string& text = bounds[bound];
        std::size_t from = 0;
        for (std::size_t at = text.find(separator); !separator.empty() && at != std::string::npos;
             at = text.find(separator, from)) {
            texts[bound] += text.substr(from, at - from) + ".";
            from = at + separator.size();
        }
        texts[bound] += text.substr(from);
    }
    return texts;
}

// The drawing the command line asks for, with the view, size and all of a picture for --view-of.
tools::RenderRequest withRememberedView(tools::RenderRequest request) {
    if (request.viewOf.empty()) {
        return request;
    }
    const tools::PictureView remembered = tools::readPictureView(request.viewOf);
    if (remembered.iterations != engine::iterationLimit || remembered.arithmetic != "double") {
        throw std::runtime_error(request.viewOf + ": a view drawn with " + std::to_string(remembered.iterations) +
                                 " iterations in " + remembered.arithmetic +
                                 " arithmetic, which this build cannot draw");
    }
    request.bounds = remembered.bounds;
    request.decimalSeparator = ".";
    // Texts of ours that are no bounds are no view of ours.
    try {
        rtl::setDecimalSeparator(request.decimalSeparator);
        static_cast<void>(engine::readViewWindow(request.bounds));
    } catch (const std::exception& error) {
        throw std::runtime_error(request.viewOf + ": a PNG file without a view of mandelbrot-render's (" +
                                 error.what() + ")");
    }
    if (!request.sizeGiven) {
        request.width = remembered.size.width;
        request.height = remembered.size.height;
    }
    return request;
}

int render(const tools::RenderRequest& commandLine) {
    const tools::RenderRequest request = withRememberedView(commandLine);
    rtl::setDecimalSeparator(request.decimalSeparator);
    const engine::ViewWindow view = engine::readViewWindow(request.bounds);
    const std::variant<engine::PictureSize, int> size = tools::pictureSize(request, view);
    if (const int* status = std::get_if<int>(&size)) {
        return *status;
    }
    const engine::PictureSize pictureSize = std::get<engine::PictureSize>(size);
    const engine::RenderSettings settings = engine::renderSettingsFor(std::getenv("MANDELBROT_RENDER_PATH"));

    tools::catchStopSignals();
    // Created before the drawing, so that a file that cannot be written is known at once.
    const tools::PictureView remembered{withFullStops(request.bounds, request.decimalSeparator), pictureSize};
    tools::PictureFile file(request.fileName, {pictureSize, tools::bandPictureColors(), tools::viewTexts(remembered)});
    tools::PictureWriter& writer = file.writer();
    tools::ProgressLine progress(stderr, !request.quiet && ::isatty(STDERR_FILENO) == 1);
    Watch watch(progress);
    const auto start = std::chrono::steady_clock::now();
    std::optional<engine::DrawStats> stats;
    try {
        stats = engine::drawPicture(
            view, pictureSize,
            engine::PictureSettings{
                settings, tools::drawingThreads(request), writer.rowOrder(), writer.countValues(), {}},
            writer, watch);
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
    std::printf("%lld iterations in %.1f ms on the %s path\n", static_cast<long long>(stats->iterations),
                elapsed.count(), std::string(engine::renderPathName(settings.path)).c_str());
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
