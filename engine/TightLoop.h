// The iteration alone with every lane busy on points that never escape: the ceiling of each vector path, which
// the benchmark holds its kernel to.
#pragma once

#include <cstdint>

#include "engine/LaneSteps.h"

namespace engine {
// Unnamed on purpose, as the lane types are: each kernel file gets a copy compiled for its instruction set.
namespace {

// Runs `windows` of the lane type's windows of steps with the column kernel's own step and returns the
// lane-iterations done.
template <class Lanes>
std::int64_t tightLoop(std::int64_t windows) {
    using Steps = LaneSteps<Lanes>;
    // Holds a value in a vector register, where the optimiser would otherwise drop the steps that made it.
    const auto keep = [](typename Lanes::Vec value) {
#if defined(__x86_64__)
        __asm__ volatile("" : : "v"(value));
#elif defined(__aarch64__)
        __asm__ volatile("" : : "w"(value));
#endif
    };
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

}  // namespace
}  // namespace engine
