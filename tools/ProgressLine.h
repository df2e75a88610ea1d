// A drawing's progress on one line of a terminal: percent done, the time so far and an estimate of the time left.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace tools {

enum class ProgressKind {
    // Nothing shown (--quiet, or standard error is no terminal).
    none,
    // One line redrawn in place, within the terminal's width.
    redrawn,
    // A terminal that cannot move the cursor (TERM=dumb): a plain line now and then.
    plain,
};

// The kind for a stream on that descriptor: none unless shown and a terminal; plain for TERM unset, empty or
// "dumb".
[[nodiscard]] ProgressKind progressKindFor(int descriptor, bool shown);

class ProgressLine {
public:
    // The clock starts here; the width is read from the terminal.
    ProgressLine(std::FILE* stream, int descriptor, ProgressKind kind);

    // done: 0 to 1. Redraws the line at most ten times a second, the first time a tenth of a second after the
    // start, so that a quick drawing shows none; a plain line comes a second after the start, then every ten.
    void show(double done);
    // Erases the line, if it was drawn, before anything else is written.
    void clear();
    // Reads the terminal's width again, as after SIGWINCH.
    void readWidth();
    // What erases a line drawn in place, for one who must do it from elsewhere.
    [[nodiscard]] std::string eraseText() const;

private:
    using Clock = std::chrono::steady_clock;

    std::FILE* stream_;
    int descriptor_;
    ProgressKind kind_;
    // The columns a line may take: one fewer than the terminal's, so that the cursor never waits at its edge.
    std::size_t columns_ = 0;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_ = start_;
};

}  // namespace tools
