// A drawing's progress on one line of a terminal, redrawn in place.
#include "ProgressLine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace tools {
namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(100);
// Back to the start of the line, and everything on it erased.
constexpr const char* eraseLine = "\r\033[K";

// "0:07", "12:34" or "1:02:03".
std::string clockTime(double seconds) {
    const auto whole = static_cast<long long>(std::lround(std::max(seconds, 0.0)));
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const long long rest = whole % 60;
    std::array<char, 32> text{};
    if (hours > 0) {
        std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld", hours, minutes, rest);
    } else {
        std::snprintf(text.data(), text.size(), "%lld:%02lld", minutes, rest);
    }
    return text.data();
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* stream, bool shown) : stream_(stream), shown_(shown) {}

void ProgressLine::show(double done) {
    const Clock::time_point now = Clock::now();
    if (!shown_ || now - lastDrawn_ < redrawInterval) {
        return;
    }
    lastDrawn_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    done = std::clamp(done, 0.0, 1.0);
    std::string line = std::string(eraseLine) + std::to_string(static_cast<int>(done * 100)) + "% done, " +
                       clockTime(elapsed) + " so far";
    if (done > 0.0) {
        line += ", about " + clockTime(elapsed * (1.0 - done) / done) + " left";
    }
    std::fputs(line.c_str(), stream_);
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressLine::clear() {
    if (drawn_) {
        std::fputs(eraseLine, stream_);
        std::fflush(stream_);
        drawn_ = false;
    }
}

}  // namespace tools
