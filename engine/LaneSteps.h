// The escape iteration on a lane type: the vectors in flight, a window of steps, and the roll-back to the escape.
#pragma once

#include "engine/EscapeStep.h"
#include "engine/KernelConstants.h"

namespace engine {

// Lanes is a lane type (see LaneKernel.h).
template <class Lanes>
class LaneSteps {
public:
    using Vec = typename Lanes::Vec;
    using Step = EscapeStep<Lanes>;
    using Point = typename Step::Point;
    static constexpr int width = Lanes::width;
    static constexpr int vectors = Lanes::vectors;
    static constexpr int laneCount = width * vectors;
    // Steps between two escape tests; a lane that escapes inside runs on to the window's end.
    static constexpr int window = Lanes::window;

    // The vectors in flight, kept in registers as long as every index into them is a constant.
    struct Flight {
        // Each lane's orbit point, with its squares.
        Point z[vectors];
        Vec q[vectors];
        // Per lane, for lane types whose lanes may hold rows of two columns (overlapColumns).
        Vec p[vectors];
    };

    // The squared modulus after each step of a window, per lane, vector after vector.
    using SquaredModuli = double[window][laneCount];

    // Every vector at z = 0 with c = 0.
    [[nodiscard]] static Flight start() {
        Flight flight{};
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            flight.z[v] = Step::origin();
            flight.q[v] = Lanes::zero();
            flight.p[v] = Lanes::zero();
        }
        return flight;
    }

    // One step of vector v; returns the squared modulus it reached.
    __attribute__((always_inline)) static Vec step(Flight& flight, int v, Vec p) {
        flight.z[v] = Step::next(flight.z[v], p, flight.q[v]);
        return Step::squaredModulus(flight.z[v]);
    }

    // A window's steps on every lane, keeping the squared modulus after each step for the roll-back.
    // columnP is every lane's p for lane types without overlapColumns.
    __attribute__((always_inline)) static void runWindow(Flight& flight, SquaredModuli& moduli, Vec columnP) {
#pragma GCC unroll 16
        for (int stepIndex = 0; stepIndex < window; ++stepIndex) {
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                Lanes::store(moduli[stepIndex] + v * width,
                             step(flight, v, Lanes::overlapColumns ? flight.p[v] : columnP));
            }
        }
    }

    // The lanes of vector v that escaped by the window's end. Not "r > 100": a lane that escaped early may
    // have run on to infinity or NaN.
    [[nodiscard]] static unsigned escaped(const Flight& flight, int v) {
        return Lanes::notLessEqualBits(Step::squaredModulus(flight.z[v]), Lanes::broadcast(escapeThreshold));
    }

    // Roll back: the lane's first step of the window (1 to window) whose squared modulus was not at most 100.
    // Every later step is past 100 too, so for a lane that escaped by the window's end this is its escape.
    [[nodiscard]] static Vec firstEscapeStep(const SquaredModuli& moduli, int v) {
        const Vec limit = Lanes::broadcast(escapeThreshold);
        Vec first = Lanes::broadcast(window);
        for (int stepIndex = window - 1; stepIndex >= 0; --stepIndex) {
            first = Lanes::select(Lanes::notLessEqualBits(Lanes::load(moduli[stepIndex] + v * width), limit),
                                  Lanes::broadcast(stepIndex + 1), first);
        }
        return first;
    }
};

}  // namespace engine
