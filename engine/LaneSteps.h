// The escape iteration on a lane type: the vectors in flight, a window of steps, and the roll-back to the escape.
#pragma once

#include "engine/Renderer.h"

namespace engine {

// Lanes is a lane type (see LaneKernel.h).
template <class Lanes>
class LaneSteps {
public:
    using Vec = typename Lanes::Vec;
    static constexpr int width = Lanes::width;
    static constexpr int vectors = Lanes::vectors;
    static constexpr int laneCount = width * vectors;
    // Steps between two escape tests; a lane that escapes inside runs on to the window's end.
    static constexpr int window = Lanes::window;

    // The vectors in flight, kept in registers as long as every index into them is a constant.
    struct Flight {
        Vec x[vectors];
        Vec y[vectors];
        // x and y squared: the escape test's products, which the next step uses again.
        Vec xx[vectors];
        Vec yy[vectors];
        Vec q[vectors];
        // Per lane, for lane types whose lanes may hold rows of two columns (overlapColumns).
        Vec p[vectors];
    };

    // The squared modulus after each step of a window, per lane, vector after vector.
    using Radii = double[window][laneCount];

    // Every vector at z = 0 with c = 0.
    [[nodiscard]] static Flight start() {
        Flight flight{};
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            flight.x[v] = Lanes::zero();
            flight.y[v] = Lanes::zero();
            flight.xx[v] = Lanes::zero();
            flight.yy[v] = Lanes::zero();
            flight.q[v] = Lanes::zero();
            flight.p[v] = Lanes::zero();
        }
        return flight;
    }

    // One step of vector v, with the operations and the order of escapeCount; returns the squared modulus.
    __attribute__((always_inline)) static Vec step(Flight& flight, int v, Vec p) {
        const Vec nextX = Lanes::add(Lanes::sub(flight.xx[v], flight.yy[v]), p);
        flight.y[v] = Lanes::add(Lanes::mul(Lanes::add(flight.x[v], flight.x[v]), flight.y[v]), flight.q[v]);
        flight.x[v] = nextX;
        flight.xx[v] = Lanes::mul(flight.x[v], flight.x[v]);
        flight.yy[v] = Lanes::mul(flight.y[v], flight.y[v]);
        return Lanes::add(flight.xx[v], flight.yy[v]);
    }

    // A window's steps on every lane, keeping the squared modulus after each step for the roll-back.
    // columnP is every lane's p for lane types without overlapColumns.
    __attribute__((always_inline)) static void runWindow(Flight& flight, Radii& radii, Vec columnP) {
#pragma GCC unroll 16
        for (int stepIndex = 0; stepIndex < window; ++stepIndex) {
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                Lanes::store(radii[stepIndex] + v * width,
                             step(flight, v, Lanes::overlapColumns ? flight.p[v] : columnP));
            }
        }
    }

    // The lanes of vector v that escaped by the window's end. Not "r > 100": a lane that escaped early may
    // have run on to infinity or NaN.
    [[nodiscard]] static unsigned escaped(const Flight& flight, int v) {
        return Lanes::notLessEqualBits(Lanes::add(flight.xx[v], flight.yy[v]), Lanes::broadcast(escapeThreshold));
    }

    // Roll back: the lane's first step of the window (1 to window) whose squared modulus was not at most 100.
    // Every later step is past 100 too, so for a lane that escaped by the window's end this is its escape.
    [[nodiscard]] static Vec firstEscapeStep(const Radii& radii, int v) {
        const Vec limit = Lanes::broadcast(escapeThreshold);
        Vec first = Lanes::broadcast(window);
        for (int stepIndex = window - 1; stepIndex >= 0; --stepIndex) {
            first = Lanes::select(Lanes::notLessEqualBits(Lanes::load(radii[stepIndex] + v * width), limit),
                                  Lanes::broadcast(stepIndex + 1), first);
        }
        return first;
    }
};

}  // namespace engine
