// The headless renderer: four bound texts in, the 500 × 500 picture out as a BMP file.
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "engine/BitmapSurface.h"
#include "engine/Renderer.h"
#include "rtl/BmpWriter.h"
#include "rtl/Exception.h"
#include "rtl/FileStream.h"
#include "rtl/NumberFormat.h"

namespace {

class NoProgress final : public engine::ProgressIndicator {
public:
    void setPosition(int /*position*/) override {}
};

constexpr std::string_view separatorOption = "--decimal-separator=";

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--decimal-separator=C] PMIN PMAX QMIN QMAX FILE\n", program);
    return 2;
}

std::string environmentSeparator() {
    if (std::setlocale(LC_NUMERIC, "") == nullptr) {
        return ".";
    }
    return std::localeconv()->decimal_point;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    std::string separator;
    if (argc > 1 && std::string_view(argv[1]).starts_with(separatorOption)) {
        separator = std::string_view(argv[1]).substr(separatorOption.size());
        if (separator.empty()) {
            return usage(argv[0]);
        }
        ++first;
    } else {
        separator = environmentSeparator();
    }
    if (argc - first != 5) {
        return usage(argv[0]);
    }
    rtl::setDecimalSeparator(separator);
    // Writing to a pipe whose reader has gone is a write error, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const engine::BoundTexts texts = {argv[first], argv[first + 1], argv[first + 2], argv[first + 3]};
        const std::string fileName = argv[first + 4];
        const engine::ViewWindow view = engine::readViewWindow(texts);

        rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
        engine::BitmapSurface surface(bitmap);
        NoProgress progress;
        const auto start = std::chrono::steady_clock::now();
        const engine::DrawStats stats = engine::drawView(view, surface, progress);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

        rtl::FileStream stream(fileName);
        rtl::writeBmp(bitmap, stream);
        stream.commit();
        std::printf("%lld iterations in %.1f ms\n", static_cast<long long>(stats.iterations), elapsed.count());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", rtl::displayMessage(error.what()).c_str());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "%s\n", rtl::displayMessage(rtl::unknownExceptionMessage).c_str());
        return 1;
    }
}
