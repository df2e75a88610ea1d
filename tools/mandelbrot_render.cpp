// The headless renderer: four bound texts in, the picture out as a PNG or BMP file of any size, drawn on every core.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <variant>

#include "BoundTexts.h"
#include "PictureFile.h"
#include "PictureView.h"
#include "ProgressLine.h"
#include "RenderCommandLine.h"
#include "ShownText.h"
#include "StopSignals.h"
#include "engine/BandRenderer.h"
#include "engine/RectangleCounter.h"
#include "engine/RenderPath.h"
#include "engine/exact/DeepView.h"
#include "rtl/Exception.h"
#include "rtl/NumberFormat.h"

namespace {

// Shows the progress, at the width the terminal has now.
class Watch final : public engine::DrawingWatch {
public:
    explicit Watch(tools::ProgressLine& progress) : progress_(progress) {}

    bool keepDrawing(double done) override {
        if (tools::terminalResized()) {
            progress_.readWidth();
        }
        progress_.show(done);
        return true;
    }

private:
    tools::ProgressLine& progress_;
};

int failed(const std::string& message) {
    std::fprintf(stderr, "mandelbrot-render: %s\n", message.c_str());
    return 1;
}

// The path MANDELBROT_RENDER_PATH names, or the fastest where it names none; none, after the message, for a name
// that is no path at all.
std::optional<engine::RenderSettings> renderSettings() {
    const char* name = std::getenv("MANDELBROT_RENDER_PATH");
    if (name != nullptr && *name != '\0' && !engine::parseRenderPath(name)) {
        std::fprintf(stderr, "mandelbrot-render: MANDELBROT_RENDER_PATH names no render path: '%s'; give %s\n",
                     tools::shownText(name).c_str(), engine::renderPathList().c_str());
        return std::nullopt;
    }
    return engine::renderSettingsFor(name);
}

// Whether the file goes where standard output goes (a name for it, or "-"), so that the summary must go elsewhere.
bool sharesStandardOutput(int descriptor) {
    struct stat file {};
    struct stat output {};
    return ::fstat(descriptor, &file) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 && file.st_dev == output.st_dev &&
           file.st_ino == output.st_ino;
}

// The names of the arithmetic a picture keeps in its texts.
constexpr const char* doubleArithmetic = "double";
constexpr const char* exactArithmetic = "exact";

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
    if (remembered.arithmetic != doubleArithmetic && remembered.arithmetic != exactArithmetic) {
        throw std::runtime_error(request.viewOf + ": a view drawn in " + tools::shownText(remembered.arithmetic) +
                                 " arithmetic, which this build cannot draw");
    }
    request.bounds = remembered.bounds;
    request.decimalSeparator = ".";
    // Texts of ours that are no bounds are no view of ours.
    try {
        rtl::setDecimalSeparator(request.decimalSeparator);
        static_cast<void>(tools::readBounds(request.bounds));
    } catch (const std::exception& error) {
        throw std::runtime_error(request.viewOf + ": a PNG file without a view of mandelbrot-render's (" +
                                 error.what() + ")");
    }
    if (!request.sizeGiven) {
        request.width = remembered.size.width;
        request.height = remembered.size.height;
    }
    if (!request.iterationsGiven) {
        request.iterations = remembered.iterations;
    }
    return request;
}

int render(const tools::RenderRequest& commandLine) {
    const tools::RenderRequest request = withRememberedView(commandLine);
    rtl::setDecimalSeparator(request.decimalSeparator);
    const engine::ViewWindow view = tools::readBounds(request.bounds);
    const engine::exact::ExactBounds bounds = engine::exact::readExactBounds(request.bounds);
    const std::variant<engine::PictureSize, int> size = tools::pictureSize(request, view, bounds);
    if (const int* status = std::get_if<int>(&size)) {
        return *status;
    }
    const engine::PictureSize pictureSize = std::get<engine::PictureSize>(size);
    const bool exact = tools::drawsExactly(request, view, bounds, pictureSize);
    std::optional<int> precision;
    if (exact) {
        precision = tools::exactPrecision(bounds, pictureSize);
        if (!precision) {
            return 2;
        }
    }
    const std::optional<engine::RenderSettings> settings = renderSettings();
    if (!settings) {
        return 2;
    }

    const std::string shownName = request.fileName == tools::standardOutputName ? std::string("standard output")
                                                                                : tools::shownText(request.fileName);
    tools::ProgressLine progress(stderr, STDERR_FILENO, tools::progressKindFor(STDERR_FILENO, !request.quiet));
    tools::catchStopSignals(shownName, progress.eraseText());
    // Created before the drawing, so that a file that cannot be written is known at once.
    std::optional<tools::PictureFile> file;
    try {
        const tools::HeldStops held;
        file.emplace(request.fileName, tools::pictureFormat(request));
        tools::watchFile(file->stream(), file->writesIntoTarget());
    } catch (const rtl::EFCreateError& error) {
        return failed("cannot create " + shownName + ": " + std::strerror(error.systemError()));
    }
    std::FILE* summary = sharesStandardOutput(file->stream().descriptor()) ? stderr : stdout;
    Watch watch(progress);
    const auto start = std::chrono::steady_clock::now();
    std::optional<engine::DrawStats> stats;
    try {
        const tools::PictureView remembered{withFullStops(request.bounds, request.decimalSeparator), pictureSize,
                                            request.iterations, exact ? exactArithmetic : doubleArithmetic};
        // The exact arithmetic's reference orbit; the double loop is the render path's kernel at any count.
        std::unique_ptr<engine::RectangleCounter> counter;
        if (exact) {
            counter = std::make_unique<engine::exact::DeepView>(bounds, pictureSize, request.iterations, *precision,
                                                                engine::exact::DeepSettings{settings->path});
        }
        file->start({pictureSize, tools::bandPictureColors(request.iterations), tools::viewTexts(remembered)});
        tools::PictureWriter& writer = file->writer();
        engine::PictureSettings drawing{
            *settings, tools::drawingThreads(request), writer.rowOrder(), writer.countValues(), {}};
        drawing.iterations = request.iterations;
        if (counter) {
            drawing.tileCounters = engine::tileCountersOf(*counter);
            drawing.exactPixels = true;
        }
        stats = engine::drawPicture(view, pictureSize, drawing, writer, watch);
        file->finish();
        const tools::HeldStops held;
        file->commit();
        tools::fileLeft(true);
    } catch (const std::exception& error) {
        progress.clear();
        const bool cutShort = file->writesIntoTarget();
        {
            const tools::HeldStops held;
            tools::fileLeft(false);
            file.reset();
        }
        const auto* system = dynamic_cast<const rtl::SystemFailure*>(&error);
        const std::string problem = dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? "out of memory"
                                    : system != nullptr
                                        ? "cannot write " + shownName + ": " + std::strerror(system->systemError())
                                        : "cannot write " + shownName + ": " + error.what();
        return failed(problem + (cutShort ? "; " + shownName + " is cut short" : ""));
    }
    progress.clear();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    if (exact) {
        std::fprintf(summary, "%lld iterations in %.1f ms in exact arithmetic at %d bits on the %s path\n",
                     static_cast<long long>(stats.value().iterations), elapsed.count(), *precision,
                     std::string(engine::renderPathName(settings->path)).c_str());
    } else {
        std::fprintf(summary, "%lld iterations in %.1f ms on the %s path\n",
                     static_cast<long long>(stats.value().iterations), elapsed.count(),
                     std::string(engine::renderPathName(settings->path)).c_str());
    }
    if (std::fflush(summary) != 0 || std::ferror(summary) != 0) {
        return failed(std::string("cannot write the summary: ") + std::strerror(errno));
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
    } catch (const std::bad_alloc&) {
        return failed("out of memory");
    } catch (const std::system_error& error) {
        // A thread that cannot be had: its stack is memory like any other.
        return failed(error.code() == std::errc::resource_unavailable_try_again ? "out of memory" : error.what());
    } catch (const std::exception& error) {
        return failed(error.what());
    } catch (...) {
        return failed(rtl::unknownExceptionMessage);
    }
}
