// The step of the escape iteration, z -> z^2 + c, written once for the plain loop, the lane kernel and its discs.
#pragma once

namespace engine {

// Lanes supplies Vec, add, sub and mul: a lane type (see LaneKernel.h), or the plain loop's one double.
//
// Why every path counts as the plain loop does: each takes its steps here, so each lane of each path does
// the plain loop's arithmetic on the plain loop's doubles, operation for operation, in the same order,
//   x' = (x·x - y·y) + p,   y' = (x + x)·y + q,
// each operation an IEEE double one, correctly rounded (x + x is 2x exactly) and never fused with another:
// the engine and everything that instantiates this is compiled with -ffp-contract=off, none with -ffast-math.
// The same doubles in give the same doubles out in every lane, and the discs' residuals are measured with
// the very steps the orbits take. x·x and y·y of z are the products of z's escape test, |z|^2 = x·x + y·y,
// which the step uses again. FAST_RENDERING.md has the rest of the proof.
template <class Lanes>
struct EscapeStep {
    using Vec = typename Lanes::Vec;

    // A point of an orbit with the squares of its parts, which its escape test and its step share.
    struct Point {
        Vec x;
        Vec y;
        Vec xx;
        Vec yy;
    };

    [[nodiscard]] __attribute__((always_inline)) static Point at(Vec x, Vec y) {
        return Point{x, y, Lanes::mul(x, x), Lanes::mul(y, y)};
    }

    // z0 = 0, where every orbit starts.
    [[nodiscard]] __attribute__((always_inline)) static Point origin() { return at(Lanes::zero(), Lanes::zero()); }

    // z^2 + c, for c = p + iq.
    [[nodiscard]] __attribute__((always_inline)) static Point next(const Point& z, Vec p, Vec q) {
        const Vec x = Lanes::add(Lanes::sub(z.xx, z.yy), p);
        const Vec y = Lanes::add(Lanes::mul(Lanes::add(z.x, z.x), z.y), q);
        return at(x, y);
    }

    // |z|^2, which the escape test compares with escapeThreshold.
    [[nodiscard]] __attribute__((always_inline)) static Vec squaredModulus(const Point& z) {
        return Lanes::add(z.xx, z.yy);
    }
};

}  // namespace engine
