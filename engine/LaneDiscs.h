// The lane kernel's discs: around an attracting fixed point or 2-cycle, each mapped into itself by the iteration.
#pragma once

#include "engine/EscapeStep.h"

namespace engine {

// Lanes is a lane type (see LaneKernel.h); why these discs hold, rounding included, is in FAST_RENDERING.md.
template <class Lanes>
class LaneDiscs {
public:
    using Vec = typename Lanes::Vec;
    using Step = EscapeStep<Lanes>;
    using Point = typename Step::Point;

    // A disc that the iteration maps into itself, per lane; squaredRadius is negative where there is none.
    struct Disc {
        Vec x;
        Vec y;
        Vec squaredRadius;
    };

    [[nodiscard]] static Disc none() { return Disc{Lanes::zero(), Lanes::zero(), Lanes::broadcast(-1.0)}; }

    // The lanes with a disc.
    [[nodiscard]] static unsigned withDisc(const Disc& disc) {
        return Lanes::lessBits(Lanes::zero(), disc.squaredRadius);
    }

    // The lanes whose point lies inside their disc: from there on the orbit stays in it and never escapes.
    [[nodiscard]] static unsigned inside(Vec x, Vec y, const Disc& disc) {
        return Lanes::lessBits(squaredDistance(x, y, disc), disc.squaredRadius);
    }

    // Picks the disc of each lane of c = p + i q (left as it was where c is near neither) and returns the
    // lanes already inside theirs at the start of the orbit, checked at z0 = 0, z1 = c (fixed point only)
    // and z2, the iteration's own step from z1. (The orbit's z1 is (0·0 - 0·0) + p, (0 + 0)·0 + q: c up to
    // the sign of a zero, which never reaches a square or a distance.) Always inlined: called from the kernel
    // compiled for two counts, GCC would call it out of line (1.5 % more instructions on the initial view).
    [[nodiscard]] __attribute__((always_inline)) static unsigned place(Vec p, Vec q, Disc& disc) {
        const Vec quarter = Lanes::broadcast(0.25);
        const Vec px = Lanes::sub(p, quarter);
        const Vec qq = Lanes::mul(q, q);
        const Vec squaredDistanceToQuarter = Lanes::add(Lanes::mul(px, px), qq);
        // The usual cardioid and disc formulas only choose the disc; whether it holds is the disc's own test.
        const unsigned inCardioid = Lanes::lessBits(
            Lanes::mul(squaredDistanceToQuarter, Lanes::add(squaredDistanceToQuarter, px)), Lanes::mul(qq, quarter));
        const Vec p1 = Lanes::add(p, Lanes::broadcast(1.0));
        const unsigned inBulb =
            Lanes::lessBits(Lanes::add(Lanes::mul(p1, p1), qq), Lanes::broadcast(0.0625)) & ~inCardioid;
        const Point z1{p, q, Lanes::mul(p, p), qq};
        const Point z2 = Step::next(z1, p, q);
        const Vec zero = Lanes::zero();
        unsigned settled = 0;
        if (inCardioid != 0U) {
            const Disc fixedPointDisc = cardioid(p, q);
            disc = select(inCardioid, fixedPointDisc, disc);
            settled |= inCardioid & (inside(zero, zero, fixedPointDisc) | inside(z1.x, z1.y, fixedPointDisc) |
                                     inside(z2.x, z2.y, fixedPointDisc));
        }
        if (inBulb != 0U) {
            const Disc cycleDisc = bulb(p, q);
            disc = select(inBulb, cycleDisc, disc);
            settled |= inBulb & (inside(zero, zero, cycleDisc) | inside(z2.x, z2.y, cycleDisc));
        }
        return settled;
    }

    // The disc around the attracting fixed point (1 - sqrt(1 - 4c)) / 2 of the main cardioid.
    [[nodiscard]] static Disc cardioid(Vec p, Vec q) {
        const Vec one = Lanes::broadcast(1.0);
        const Vec minusFour = Lanes::broadcast(-4.0);
        Vec sr;
        Vec si;
        complexSqrt(Lanes::add(Lanes::mul(p, minusFour), one), Lanes::mul(q, minusFour), sr, si);
        const Vec minusHalf = Lanes::broadcast(-0.5);
        Disc disc{Lanes::mul(Lanes::sub(sr, one), minusHalf), Lanes::mul(si, minusHalf), Lanes::zero()};
        // How far the computed centre is from being fixed, plus the error of that measurement and of a step.
        const Point image = Step::next(Step::at(disc.x, disc.y), p, q);
        const Vec rx = Lanes::sub(image.x, disc.x);
        const Vec ry = Lanes::sub(image.y, disc.y);
        const Vec drift =
            Lanes::add(Lanes::add(Lanes::abs(rx), Lanes::abs(ry)), Lanes::broadcast(residualError + stepError));
        const Vec slope = upperBoundedTwiceModulus(disc.x, disc.y);
        const Vec beta = Lanes::sub(Lanes::sub(one, slope), Lanes::broadcast(relativeSlack));
        // R = beta - 2 drift / beta satisfies drift + slope R + R^2 <= R when beta^2 >= 4 drift.
        const Vec radius = Lanes::sub(beta, Lanes::div(Lanes::add(drift, drift), beta));
        const unsigned valid = Lanes::lessBits(Lanes::mul(Lanes::broadcast(8.0), drift), Lanes::mul(beta, beta)) &
                               Lanes::lessBits(Lanes::zero(), beta) & boundedLanes(p, q, disc.x, disc.y);
        disc.squaredRadius = Lanes::select(valid, shrunkSquare(radius), Lanes::broadcast(-1.0));
        return disc;
    }

    // The disc around the point (-1 + sqrt(-3 - 4c)) / 2 of the period-2 cycle, which the iterates of
    // even index approach, mapped into itself by two steps.
    [[nodiscard]] static Disc bulb(Vec p, Vec q) {
        const Vec one = Lanes::broadcast(1.0);
        const Vec minusFour = Lanes::broadcast(-4.0);
        Vec sr;
        Vec si;
        complexSqrt(Lanes::add(Lanes::mul(p, minusFour), Lanes::broadcast(-3.0)), Lanes::mul(q, minusFour), sr, si);
        const Vec half = Lanes::broadcast(0.5);
        Disc disc{Lanes::mul(Lanes::sub(sr, one), half), Lanes::mul(si, half), Lanes::zero()};
        // The centre's computed image, and how far the image's own image is from the centre.
        const Point image = Step::next(Step::at(disc.x, disc.y), p, q);
        const Point back = Step::next(image, p, q);
        const Vec rx = Lanes::sub(back.x, disc.x);
        const Vec ry = Lanes::sub(back.y, disc.y);
        const Vec slopeA = upperBoundedTwiceModulus(disc.x, disc.y);
        const Vec slopeB = upperBoundedTwiceModulus(image.x, image.y);
        // The first step's disc grows by the step error and the error of the computed image centre.
        const Vec imageError = Lanes::broadcast(stepError + residualError);
        const Vec slopeA1 = Lanes::add(slopeA, one);
        const Vec drift = Lanes::add(
            Lanes::add(Lanes::add(Lanes::abs(rx), Lanes::abs(ry)), Lanes::broadcast(residualError + stepError)),
            Lanes::add(Lanes::mul(Lanes::add(slopeB, Lanes::add(slopeA1, slopeA1)), imageError),
                       Lanes::mul(imageError, imageError)));
        const Vec curvature = Lanes::add(slopeB, Lanes::mul(slopeA1, slopeA1));
        const Vec beta = Lanes::sub(Lanes::sub(one, Lanes::mul(slopeA, slopeB)), Lanes::broadcast(relativeSlack));
        // R = beta / (2K) satisfies drift + AB R + K R^2 <= R when beta^2 >= 4 K drift.
        const Vec radius = Lanes::div(beta, Lanes::add(curvature, curvature));
        const unsigned valid =
            Lanes::lessBits(Lanes::mul(Lanes::mul(Lanes::broadcast(8.0), curvature), drift), Lanes::mul(beta, beta)) &
            Lanes::lessBits(Lanes::zero(), beta) & boundedLanes(p, q, disc.x, disc.y) &
            boundedLanes(p, q, image.x, image.y);
        disc.squaredRadius = Lanes::select(valid, shrunkSquare(radius), Lanes::broadcast(-1.0));
        return disc;
    }

private:
    static constexpr double stepError = 1e-14;
    static constexpr double residualError = 1e-14;
    static constexpr double relativeSlack = 1e-15;
    static constexpr double radiusShrink = 1.0 - 1e-9;

    [[nodiscard]] static Vec squaredDistance(Vec x, Vec y, const Disc& disc) {
        const Vec dx = Lanes::sub(x, disc.x);
        const Vec dy = Lanes::sub(y, disc.y);
        return Lanes::add(Lanes::mul(dx, dx), Lanes::mul(dy, dy));
    }

    [[nodiscard]] static Vec squaredModulus(Vec x, Vec y) { return Lanes::add(Lanes::mul(x, x), Lanes::mul(y, y)); }

    // The principal square root of wr + i wi, real part first.
    static void complexSqrt(Vec wr, Vec wi, Vec& sr, Vec& si) {
        const Vec half = Lanes::broadcast(0.5);
        const Vec modulus = Lanes::sqrt(squaredModulus(wr, wi));
        sr = Lanes::sqrt(Lanes::mul(Lanes::add(modulus, wr), half));
        si = Lanes::div(wi, Lanes::add(sr, sr));
    }

    [[nodiscard]] static Vec upperBoundedTwiceModulus(Vec x, Vec y) {
        const Vec four = Lanes::broadcast(4.0);
        return Lanes::mul(Lanes::sqrt(Lanes::mul(squaredModulus(x, y), four)), Lanes::broadcast(1.0 + relativeSlack));
    }

    // Lanes where the centre and c are small enough for the step error bound to hold.
    [[nodiscard]] static unsigned boundedLanes(Vec p, Vec q, Vec cx, Vec cy) {
        return Lanes::lessBits(squaredModulus(cx, cy), Lanes::broadcast(2.25)) &
               Lanes::lessBits(squaredModulus(p, q), Lanes::broadcast(4.0));
    }

    [[nodiscard]] static Vec shrunkSquare(Vec radius) {
        const Vec shrunk = Lanes::mul(radius, Lanes::broadcast(radiusShrink));
        return Lanes::mul(shrunk, shrunk);
    }

    [[nodiscard]] static Disc select(unsigned bits, const Disc& ifSet, const Disc& ifClear) {
        return Disc{Lanes::select(bits, ifSet.x, ifClear.x), Lanes::select(bits, ifSet.y, ifClear.y),
                    Lanes::select(bits, ifSet.squaredRadius, ifClear.squaredRadius)};
    }
};

}  // namespace engine
