// A drawing's progress on one line of a terminal: percent done, the time so far and an estimate of the time left.
#pragma once

#include <chrono>
#include <cstdio>

namespace tools {

class ProgressLine {
public:
    // Shows nothing unless `shown`; the clock starts here.
    ProgressLine(std::FILE* stream, bool shown);

    // done: 0 to 1. Redraws the line at most ten times a second, the first time a tenth of a second after the
    // start, so that a quick drawing shows none.
    void show(double done);
    // Erases the line, if it was drawn, before anything else is written.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    std::FILE* stream_;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_ = start_;
};

}  // namespace tools
