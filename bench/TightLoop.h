// The iteration alone with every lane busy on points that never escape: the ceiling of each vector path.
#pragma once

#include <cstdint>

#include "engine/LaneSteps.h"

namespace bench {

// Runs `windows` of the lane type's windows of steps with the column kernel's own step and returns the
// lane-iterations done; keep(value) holds a value in a register that the optimiser would otherwise drop.
template <class Lanes, class Keep>
std::int64_t tightLoop(std::int64_t windows, Keep keep) {
    using Steps = engine::LaneSteps<Lanes>;
    typename Steps::Flight flight = Steps::start();
    // Points near the centre of the main cardioid: their orbits settle and never escape.
    const typename Lanes::Vec p = Lanes::broadcast(-0.1);
#pragma GCC unroll 8
    for (int v = 0; v < Steps::vectors; ++v) {
        flight.q[v] = Lanes::broadcast(0.01 * v);
    }
    for (std::int64_t round = 0; round < windows; ++round) {
#pragma GCC unroll 16
        for (int step = 0; step < Steps::window; ++step) {
#pragma GCC unroll 8
            for (int v = 0; v < Steps::vectors; ++v) {
                keep(Steps::step(flight, v, p));
            }
        }
    }
#pragma GCC unroll 8
    for (int v = 0; v < Steps::vectors; ++v) {
        keep(flight.z[v].x);
        keep(flight.z[v].y);
    }
    return windows * Steps::window * Steps::laneCount;
}

// Each compiled for its instruction set; only for a processor that has it.
[[nodiscard]] std::int64_t tightLoopSse2(std::int64_t windows);
[[nodiscard]] std::int64_t tightLoopAvx2(std::int64_t windows);
[[nodiscard]] std::int64_t tightLoopAvx512(std::int64_t windows);
[[nodiscard]] std::int64_t tightLoopNeon(std::int64_t windows);

}  // namespace bench
