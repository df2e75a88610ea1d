// A drawing's progress on one line of a terminal, redrawn in place.
#include "ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tools {
namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr auto firstPlainLine = std::chrono::seconds(1);
constexpr auto plainInterval = std::chrono::seconds(10);
// Where the terminal does not say its width.
constexpr std::size_t defaultColumns = 80;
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

// The longest of the line's forms that fits the columns, from "42% done, 0:07 so far, about 0:10 left" down to
// "42%", cut where even that does not fit.
std::string fitted(double done, double elapsed, std::size_t columns) {
    const std::string percent = std::to_string(static_cast<int>(done * 100)) + "%";
    const std::string left = done > 0.0 ? clockTime(elapsed * (1.0 - done) / done) : "";
    std::vector<std::string> forms;
    if (done > 0.0) {
        forms.push_back(percent + " done, " + clockTime(elapsed) + " so far, about " + left + " left");
        forms.push_back(percent + ", " + left + " left");
    } else {
        forms.push_back(percent + " done, " + clockTime(elapsed) + " so far");
    }
    forms.push_back(percent);
    for (const std::string& form : forms) {
        if (form.size() <= columns) {
            return form;
        }
    }
    return percent.substr(0, columns);
}

}  // namespace

ProgressKind progressKindFor(int descriptor, bool shown) {
    if (!shown || ::isatty(descriptor) != 1) {
        return ProgressKind::none;
    }
    const char* terminal = std::getenv("TERM");
    const bool dumb = terminal == nullptr || std::string_view(terminal).empty() || std::string_view(terminal) == "dumb";
    return dumb ? ProgressKind::plain : ProgressKind::redrawn;
}

ProgressLine::ProgressLine(std::FILE* stream, int descriptor, ProgressKind kind)
    : stream_(stream), descriptor_(descriptor), kind_(kind) {
    readWidth();
}

void ProgressLine::readWidth() {
    winsize size{};
    const std::size_t terminalColumns =
        ::ioctl(descriptor_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : defaultColumns;
    columns_ = terminalColumns - 1;
}

std::string ProgressLine::eraseText() const {
    return kind_ == ProgressKind::redrawn ? eraseLine : "";
}

void ProgressLine::show(double done) {
    const Clock::time_point now = Clock::now();
    if (kind_ == ProgressKind::none) {
        return;
    }
    if (kind_ == ProgressKind::plain ? now - start_ < firstPlainLine || (drawn_ && now - lastDrawn_ < plainInterval)
                                     : now - lastDrawn_ < redrawInterval) {
        return;
    }
    lastDrawn_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const std::string line = fitted(std::clamp(done, 0.0, 1.0), elapsed, columns_);
    if (kind_ == ProgressKind::plain) {
        std::fputs((line + "\n").c_str(), stream_);
    } else {
        std::fputs((eraseLine + line).c_str(), stream_);
    }
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressLine::clear() {
    if (drawn_ && kind_ == ProgressKind::redrawn) {
        std::fputs(eraseLine, stream_);
        std::fflush(stream_);
        drawn_ = false;
    }
}

}  // namespace tools
