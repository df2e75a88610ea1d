// The exact short cuts of the lane kernel: discs around an attracting cycle that the iteration maps into itself.
#pragma once

namespace engine {

// Lanes is a lane type (see LaneKernel.h); why these discs hold, rounding included, is in FAST_RENDERING.md.
template <class Lanes>
class LaneTraps {
public:
    using Vec = typename Lanes::Vec;

    // A disc that the iteration maps into itself; radius2 is negative where there is none.
    struct Trap {
        Vec x;
        Vec y;
        Vec radius2;
    };

    [[nodiscard]] static Trap none() { return Trap{Lanes::zero(), Lanes::zero(), Lanes::broadcast(-1.0)}; }

    // The lanes with a disc.
    [[nodiscard]] static unsigned withDisc(const Trap& trap) { return Lanes::lessBits(Lanes::zero(), trap.radius2); }

    // The lanes whose point lies inside their disc: from there on the orbit stays in it and never escapes.
    [[nodiscard]] static unsigned inside(Vec x, Vec y, const Trap& trap) {
        return Lanes::lessBits(squaredDistance(x, y, trap), trap.radius2);
    }

    // Picks the disc of each lane of c = p + i q (left as it was where c is near neither) and returns the
    // lanes already inside theirs at the start of the orbit, checked at z0 = 0, z1 = c (fixed point only)
    // and z2, computed as the iteration does.
    [[nodiscard]] static unsigned place(Vec p, Vec q, Trap& trap) {
        const Vec quarter = Lanes::broadcast(0.25);
        const Vec px = Lanes::sub(p, quarter);
        const Vec qq = Lanes::mul(q, q);
        const Vec distance2 = Lanes::add(Lanes::mul(px, px), qq);
        // The usual cardioid and disc formulas only choose the trap; whether it holds is the trap's test.
        const unsigned inCardioid =
            Lanes::lessBits(Lanes::mul(distance2, Lanes::add(distance2, px)), Lanes::mul(qq, quarter));
        const Vec p1 = Lanes::add(p, Lanes::broadcast(1.0));
        const unsigned inBulb =
            Lanes::lessBits(Lanes::add(Lanes::mul(p1, p1), qq), Lanes::broadcast(0.0625)) & ~inCardioid;
        const Vec x2 = Lanes::add(Lanes::sub(Lanes::mul(p, p), qq), p);
        const Vec y2 = Lanes::add(Lanes::mul(Lanes::add(p, p), q), q);
        const Vec zero = Lanes::zero();
        unsigned settled = 0;
        if (inCardioid != 0U) {
            const Trap fixedTrap = cardioid(p, q);
            trap = select(inCardioid, fixedTrap, trap);
            settled |=
                inCardioid & (inside(zero, zero, fixedTrap) | inside(p, q, fixedTrap) | inside(x2, y2, fixedTrap));
        }
        if (inBulb != 0U) {
            const Trap cycleTrap = bulb(p, q);
            trap = select(inBulb, cycleTrap, trap);
            settled |= inBulb & (inside(zero, zero, cycleTrap) | inside(x2, y2, cycleTrap));
        }
        return settled;
    }

    // The disc around the attracting fixed point (1 - sqrt(1 - 4c)) / 2 of the main cardioid.
    [[nodiscard]] static Trap cardioid(Vec p, Vec q) {
        const Vec one = Lanes::broadcast(1.0);
        const Vec minusFour = Lanes::broadcast(-4.0);
        Vec sr;
        Vec si;
        complexSqrt(Lanes::add(Lanes::mul(p, minusFour), one), Lanes::mul(q, minusFour), sr, si);
        const Vec minusHalf = Lanes::broadcast(-0.5);
        Trap trap{Lanes::mul(Lanes::sub(sr, one), minusHalf), Lanes::mul(si, minusHalf), Lanes::zero()};
        // How far the computed centre is from being fixed, plus the error of that measurement and of a step.
        const Vec rx =
            Lanes::sub(Lanes::add(Lanes::sub(Lanes::mul(trap.x, trap.x), Lanes::mul(trap.y, trap.y)), p), trap.x);
        const Vec ry = Lanes::sub(Lanes::add(Lanes::mul(Lanes::add(trap.x, trap.x), trap.y), q), trap.y);
        const Vec drift =
            Lanes::add(Lanes::add(Lanes::abs(rx), Lanes::abs(ry)), Lanes::broadcast(residualError + stepError));
        const Vec slope = upperBoundedTwiceModulus(trap.x, trap.y);
        const Vec beta = Lanes::sub(Lanes::sub(one, slope), Lanes::broadcast(relativeSlack));
        // R = beta - 2 drift / beta satisfies drift + slope R + R^2 <= R when beta^2 >= 4 drift.
        const Vec radius = Lanes::sub(beta, Lanes::div(Lanes::add(drift, drift), beta));
        const unsigned valid = Lanes::lessBits(Lanes::mul(Lanes::broadcast(8.0), drift), Lanes::mul(beta, beta)) &
                               Lanes::lessBits(Lanes::zero(), beta) & boundedLanes(p, q, trap.x, trap.y);
        trap.radius2 = Lanes::select(valid, shrunkSquare(radius), Lanes::broadcast(-1.0));
        return trap;
    }

    // The disc around the point (-1 + sqrt(-3 - 4c)) / 2 of the period-2 cycle, which the iterates of
    // even index approach, mapped into itself by two steps.
    [[nodiscard]] static Trap bulb(Vec p, Vec q) {
        const Vec one = Lanes::broadcast(1.0);
        const Vec minusFour = Lanes::broadcast(-4.0);
        Vec sr;
        Vec si;
        complexSqrt(Lanes::add(Lanes::mul(p, minusFour), Lanes::broadcast(-3.0)), Lanes::mul(q, minusFour), sr, si);
        const Vec half = Lanes::broadcast(0.5);
        Trap trap{Lanes::mul(Lanes::sub(sr, one), half), Lanes::mul(si, half), Lanes::zero()};
        const Vec imageX = Lanes::add(Lanes::sub(Lanes::mul(trap.x, trap.x), Lanes::mul(trap.y, trap.y)), p);
        const Vec imageY = Lanes::add(Lanes::mul(Lanes::add(trap.x, trap.x), trap.y), q);
        const Vec rx =
            Lanes::sub(Lanes::add(Lanes::sub(Lanes::mul(imageX, imageX), Lanes::mul(imageY, imageY)), p), trap.x);
        const Vec ry = Lanes::sub(Lanes::add(Lanes::mul(Lanes::add(imageX, imageX), imageY), q), trap.y);
        const Vec slopeA = upperBoundedTwiceModulus(trap.x, trap.y);
        const Vec slopeB = upperBoundedTwiceModulus(imageX, imageY);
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
            Lanes::lessBits(Lanes::zero(), beta) & boundedLanes(p, q, trap.x, trap.y) &
            boundedLanes(p, q, imageX, imageY);
        trap.radius2 = Lanes::select(valid, shrunkSquare(radius), Lanes::broadcast(-1.0));
        return trap;
    }

private:
    static constexpr double stepError = 1e-14;
    static constexpr double residualError = 1e-14;
    static constexpr double relativeSlack = 1e-15;
    static constexpr double radiusShrink = 1.0 - 1e-9;

    [[nodiscard]] static Vec squaredDistance(Vec x, Vec y, const Trap& trap) {
        const Vec dx = Lanes::sub(x, trap.x);
        const Vec dy = Lanes::sub(y, trap.y);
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

    [[nodiscard]] static Trap select(unsigned bits, const Trap& ifSet, const Trap& ifClear) {
        return Trap{Lanes::select(bits, ifSet.x, ifClear.x), Lanes::select(bits, ifSet.y, ifClear.y),
                    Lanes::select(bits, ifSet.radius2, ifClear.radius2)};
    }
};

}  // namespace engine
