// The lanes found finished after a window: counted after the next window, from the squared moduli of their own.
#include "engine/FinishedLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "PortableLanes.h"

namespace {

// Two vectors of two lanes, windows of eight steps.
using Lanes = enginetest::PortableLanes<2, 2, 8, false>;
using Finished = engine::FinishedLanes<Lanes>;
constexpr int vectors = Lanes::vectors;

// What one window finds finished in one vector, and which of those lanes escaped.
struct Finds {
    unsigned lanes;
    unsigned escaped;
};
using WindowFinds = std::array<Finds, vectors>;

// Lanes counted: after the window `after`, from the window `window`.
struct Counted {
    std::int64_t after;
    std::int64_t window;
    int vector;
    unsigned lanes;
    unsigned escaped;

    bool operator==(const Counted&) const = default;
};

void PrintTo(const Counted& counted, std::ostream* out) {
    *out << "{after window " << counted.after << ", from window " << counted.window << ", vector " << counted.vector
         << ", lanes " << counted.lanes << ", escaped " << counted.escaped << "}";
}

struct FinishedCase {
    const char* name;
    // The windows run before the first of the case, as the kernel counts them over earlier calls.
    std::int64_t windowsBefore;
    std::vector<WindowFinds> windows;
    // In order: after each window vector by vector, then, after the last, what it found.
    std::vector<Counted> counted;
};

// Test names and messages show the case's name, not its bytes.
void PrintTo(const FinishedCase& test, std::ostream* out) {
    *out << test.name;
}

// The squared modulus that window `window` leaves at step `step` of lane `lane`: every one tells its window.
[[nodiscard]] double modulusOf(std::int64_t window, int step, int lane) {
    return 1000.0 * static_cast<double>(window) + 10.0 * step + lane;
}

class FinishedLanesTest : public ::testing::TestWithParam<FinishedCase> {};

TEST_P(FinishedLanesTest, CountsEachLaneAfterTheWindowAfterTheOneThatFoundIt) {
    const FinishedCase& test = GetParam();
    Finished finished;
    std::vector<Counted> counted;
    const auto note = [&counted, &finished](std::int64_t after, int v, const Finished::Found& found) {
        if (found.lanes == 0U) {
            return;
        }
        counted.push_back(Counted{after, found.window, v, found.lanes, found.escaped});
        for (int step = 0; step < Lanes::window; ++step) {
            for (int lane = 0; lane < Lanes::width * vectors; ++lane) {
                ASSERT_EQ(finished.moduliOf(found.window)[step][lane], modulusOf(found.window, step, lane))
                    << "the squared moduli of another window, step " << step << ", lane " << lane;
            }
        }
    };
    std::int64_t window = test.windowsBefore;
    const WindowFinds* before = nullptr;
    for (const WindowFinds& finds : test.windows) {
        ++window;
        Finished::SquaredModuli& moduli = finished.moduliOf(window);
        for (int step = 0; step < Lanes::window; ++step) {
            for (int lane = 0; lane < Lanes::width * vectors; ++lane) {
                moduli[step][lane] = modulusOf(window, step, lane);
            }
        }
        for (int v = 0; v < vectors; ++v) {
            // The lanes found after the window before ran this one in vain.
            const auto vector = static_cast<std::size_t>(v);
            EXPECT_EQ(finished.inVain(v), before != nullptr ? (*before)[vector].lanes : 0U) << "window " << window;
            note(window, v, finished.finishNow(v, window, finds[vector].lanes, finds[vector].escaped));
        }
        before = &finds;
    }
    for (int v = 0; v < vectors; ++v) {
        note(window, v, finished.finishLast(v, window));
    }
    EXPECT_EQ(counted, test.counted);
}

// Each window's finds are (lanes, escaped) of vector 0, then of vector 1.
INSTANTIATE_TEST_SUITE_P(
    Runs, FinishedLanesTest,
    ::testing::Values(
        FinishedCase{"NothingFound", 0, {{{{0U, 0U}, {0U, 0U}}}, {{{0U, 0U}, {0U, 0U}}}}, {}},
        // Found after window 1, counted after window 2 from window 1.
        FinishedCase{"CountedAfterTheNextWindow",
                     0,
                     {{{{0b01U, 0b01U}, {0U, 0U}}}, {{{0U, 0U}, {0U, 0U}}}, {{{0U, 0U}, {0U, 0U}}}},
                     {{2, 1, 0, 0b01U, 0b01U}}},
        // A lane found finished without escaping (past the limit, settled) is counted alike, not as escaped.
        FinishedCase{"EscapedOrNot",
                     0,
                     {{{{0b11U, 0b10U}, {0b10U, 0U}}}, {{{0U, 0U}, {0U, 0U}}}},
                     {{2, 1, 0, 0b11U, 0b10U}, {2, 1, 1, 0b10U, 0U}}},
        // Window after window, each window's lanes from its own squared moduli.
        FinishedCase{"FoundInWindowAfterWindow",
                     0,
                     {{{{0b01U, 0b01U}, {0U, 0U}}},
                      {{{0b10U, 0b10U}, {0b01U, 0b01U}}},
                      {{{0b01U, 0U}, {0b10U, 0U}}},
                      {{{0U, 0U}, {0U, 0U}}}},
                     {{2, 1, 0, 0b01U, 0b01U},
                      {3, 2, 0, 0b10U, 0b10U},
                      {3, 2, 1, 0b01U, 0b01U},
                      {4, 3, 0, 0b01U, 0U},
                      {4, 3, 1, 0b10U, 0U}}},
        // No window follows the last: what it found is counted from it.
        FinishedCase{"TheLastWindowsLanesFromTheLastWindow",
                     0,
                     {{{{0b01U, 0b01U}, {0U, 0U}}}, {{{0b10U, 0b10U}, {0b11U, 0U}}}},
                     {{2, 1, 0, 0b01U, 0b01U}, {2, 2, 0, 0b10U, 0b10U}, {2, 2, 1, 0b11U, 0U}}},
        // The kernel's window count goes on over its calls: the buffers take turns from any count, odd or even.
        FinishedCase{"AfterAnOddNumberOfWindows",
                     37,
                     {{{{0b11U, 0b11U}, {0U, 0U}}}, {{{0b01U, 0U}, {0b10U, 0b10U}}}},
                     {{39, 38, 0, 0b11U, 0b11U}, {39, 39, 0, 0b01U, 0U}, {39, 39, 1, 0b10U, 0b10U}}},
        FinishedCase{"AfterAnEvenNumberOfWindows",
                     64,
                     {{{{0U, 0U}, {0b10U, 0U}}}, {{{0U, 0U}, {0b01U, 0U}}}, {{{0U, 0U}, {0U, 0U}}}},
                     {{66, 65, 1, 0b10U, 0U}, {67, 66, 1, 0b01U, 0U}}},
        // At a count of a billion a call runs more windows than an int holds.
        FinishedCase{"PastTheRangeOfAnInt",
                     std::int64_t{1} << 32U,
                     {{{{0b01U, 0b01U}, {0U, 0U}}}, {{{0U, 0U}, {0b11U, 0b10U}}}, {{{0U, 0U}, {0U, 0U}}}},
                     {{(std::int64_t{1} << 32U) + 2, (std::int64_t{1} << 32U) + 1, 0, 0b01U, 0b01U},
                      {(std::int64_t{1} << 32U) + 3, (std::int64_t{1} << 32U) + 2, 1, 0b11U, 0b10U}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
