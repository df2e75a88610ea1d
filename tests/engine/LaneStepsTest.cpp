// The iteration on lanes: each step as the plain loop takes it, and the roll-back to a window's escape step.
#include "engine/LaneSteps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "PortableLanes.h"
#include "engine/Renderer.h"

namespace {

// Six lanes in two vectors; the second type keeps p per lane.
using Lanes = enginetest::PortableLanes<3, 2, 8, false>;
using OverlapLanes = enginetest::PortableLanes<3, 2, 16, true>;

constexpr int laneCount = 6;
// Bounded, escaping at once, in the first window, in the second, later, and in another column.
constexpr double lanesP[laneCount] = {-0.1, 11.0, -1.5, -0.75, -0.75, 0.26};
constexpr double lanesQ[laneCount] = {0.2, 0.0, -1.0, 0.3, 0.05, 0.0};
// One column's p, and rows that escape in the first window, in the second, later and never.
constexpr double columnP = -0.75;
constexpr double columnQ[laneCount] = {0.0, 0.05, 0.1, 0.3, 0.7, 3.0};

[[nodiscard]] bool sameDouble(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

template <class L>
[[nodiscard]] typename engine::LaneSteps<L>::Flight startAt(const double* q) {
    using Steps = engine::LaneSteps<L>;
    typename Steps::Flight flight = Steps::start();
    for (int v = 0; v < Steps::vectors; ++v) {
        flight.q[v] = L::load(q + v * Steps::width);
    }
    return flight;
}

TEST(LaneStepsTest, EachStepIsThePlainLoopsStepBitForBit) {
    using Steps = engine::LaneSteps<Lanes>;
    auto flight = startAt<Lanes>(lanesQ);
    double x[laneCount] = {};
    double y[laneCount] = {};
    for (int step = 1; step <= 40; ++step) {
        for (int v = 0; v < Steps::vectors; ++v) {
            const int firstLane = v * Steps::width;
            const Lanes::Vec squaredModulus = Steps::step(flight, v, Lanes::load(&lanesP[firstLane]));
            for (int lane = 0; lane < Steps::width; ++lane) {
                const int at = v * Steps::width + lane;
                const double oldX = x[at];
                x[at] = (x[at] * x[at] - y[at] * y[at]) + lanesP[at];
                y[at] = (2.0 * oldX) * y[at] + lanesQ[at];
                ASSERT_TRUE(sameDouble(flight.z[v].x.lane[lane], x[at])) << "lane " << at << ", step " << step;
                ASSERT_TRUE(sameDouble(flight.z[v].y.lane[lane], y[at])) << "lane " << at << ", step " << step;
                ASSERT_TRUE(sameDouble(squaredModulus.lane[lane], x[at] * x[at] + y[at] * y[at]));
            }
        }
    }
}

// Window after window from z = 0: a lane that escaped by a window's end escaped at the step the roll-back
// names; one that never escapes is never flagged before the iteration limit.
template <class L>
void expectEscapeSteps(const double (&p)[laneCount], const double (&q)[laneCount]) {
    using Steps = engine::LaneSteps<L>;
    auto flight = startAt<L>(q);
    for (int v = 0; v < Steps::vectors; ++v) {
        flight.p[v] = L::load(p + v * Steps::width);
    }
    // With overlap each lane adds its own p and the column's is never used.
    const typename L::Vec shared = L::broadcast(L::overlapColumns ? 1e300 : p[0]);
    alignas(64) typename Steps::SquaredModuli moduli;
    int found[laneCount] = {};
    for (int window = 0; window * Steps::window < engine::iterationLimit; ++window) {
        Steps::runWindow(flight, moduli, shared);
        for (int v = 0; v < Steps::vectors; ++v) {
            const unsigned escaped = Steps::escaped(flight, v);
            const typename L::Vec first = Steps::firstEscapeStep(moduli, v);
            for (int lane = 0; lane < Steps::width; ++lane) {
                const int at = v * Steps::width + lane;
                if ((escaped >> lane & 1U) != 0U && found[at] == 0) {
                    found[at] = window * Steps::window + static_cast<int>(first.lane[lane]);
                }
            }
        }
    }
    for (int at = 0; at < laneCount; ++at) {
        const int count = engine::escapeCount(p[at], q[at]);
        EXPECT_EQ(found[at], count < engine::iterationLimit ? count : 0) << "lane " << at;
    }
}

TEST(LaneStepsTest, TheRollBackFindsTheEscapeStepOfEachRow) {
    const double p[laneCount] = {columnP, columnP, columnP, columnP, columnP, columnP};
    expectEscapeSteps<Lanes>(p, columnQ);
}

TEST(LaneStepsTest, OverlappingLanesTakeTheirOwnP) {
    expectEscapeSteps<OverlapLanes>(lanesP, lanesQ);
}

}  // namespace
