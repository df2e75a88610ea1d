// The discs of the short cuts: where they are, that the double iteration keeps an orbit inside, and where none is.
#include "engine/LaneDiscs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "PortableLanes.h"
#include "engine/Renderer.h"

namespace {

using Lanes = enginetest::PortableLanes<4, 1, 8, false>;
using Discs = engine::LaneDiscs<Lanes>;
using Vec = Lanes::Vec;

enum class Component { cardioid, bulb };

// c for the multiplier m (|m| < 1 inside): the cardioid's c = m/2 - m^2/4, whose attracting fixed point
// is m/2; the period-2 disc's c = -1 + m/4.
[[nodiscard]] std::complex<double> pointOf(Component component, double radius, double angle) {
    const std::complex<double> m = std::polar(radius, angle);
    return component == Component::cardioid ? m / 2.0 - m * m / 4.0 : -1.0 + m / 4.0;
}

[[nodiscard]] Discs::Disc discOf(Component component, std::complex<double> c) {
    const Vec p = Lanes::broadcast(c.real());
    const Vec q = Lanes::broadcast(c.imag());
    return component == Component::cardioid ? Discs::cardioid(p, q) : Discs::bulb(p, q);
}

[[nodiscard]] bool inside(double x, double y, const Discs::Disc& disc) {
    return (Discs::inside(Lanes::broadcast(x), Lanes::broadcast(y), disc) & 1U) != 0U;
}

struct DiscCase {
    const char* name;
    Component component;
    double radius;
    double angle;
};

class DiscTest : public ::testing::TestWithParam<DiscCase> {};

// The orbit of every point inside the disc, in plain double steps as the iteration takes them, stays inside
// (after each step around the fixed point, after every second one around the 2-cycle).
TEST_P(DiscTest, HoldsEveryOrbitThatEntersIt) {
    const DiscCase& disc = GetParam();
    const std::complex<double> c = pointOf(disc.component, disc.radius, disc.angle);
    const Discs::Disc found = discOf(disc.component, c);
    ASSERT_GT(found.squaredRadius.lane[0], 0.0) << "no disc";
    if (disc.component == Component::cardioid) {
        const std::complex<double> fixedPoint = std::polar(disc.radius, disc.angle) / 2.0;
        EXPECT_LT(std::abs(std::complex<double>(found.x.lane[0], found.y.lane[0]) - fixedPoint), 1e-12);
    }
    const double radius = std::sqrt(found.squaredRadius.lane[0]);
    const int period = disc.component == Component::cardioid ? 1 : 2;
    for (int sample = 0; sample < 48; ++sample) {
        const double angle = 2.0 * std::numbers::pi * sample / 48.0;
        const double reach = radius * (sample % 3 == 0 ? 0.999999 : 0.5 + 0.01 * sample);
        double x = found.x.lane[0] + reach * std::cos(angle);
        double y = found.y.lane[0] + reach * std::sin(angle);
        if (!inside(x, y, found)) {
            continue;
        }
        for (int step = 1; step <= 200; ++step) {
            const double oldX = x;
            x = (x * x - y * y) + c.real();
            y = (2.0 * oldX) * y + c.imag();
            if (step % period == 0) {
                ASSERT_TRUE(inside(x, y, found)) << "sample " << sample << ", step " << step;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Discs, DiscTest,
                         ::testing::Values(DiscCase{"CardioidCentre", Component::cardioid, 0.0, 0.0},
                                           DiscCase{"CardioidHalfway", Component::cardioid, 0.5, 1.0},
                                           DiscCase{"CardioidNearTheCusp", Component::cardioid, 0.9, 0.1},
                                           DiscCase{"CardioidNearTheEdge", Component::cardioid, 0.97, 2.2},
                                           DiscCase{"CardioidBelow", Component::cardioid, 0.8, -1.9},
                                           DiscCase{"BulbCentre", Component::bulb, 0.0, 0.0},
                                           DiscCase{"BulbHalfway", Component::bulb, 0.5, 2.0},
                                           DiscCase{"BulbNearTheEdge", Component::bulb, 0.95, -0.7}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LaneDiscsTest, OutsideTheirComponentThereIsNoDisc) {
    // The cardioid's c of m is also that of 2 - m: with m in the left half-plane neither lies inside.
    for (const double radius : {1.05, 1.5, 3.0}) {
        for (const double angle : {1.7, 2.4, 3.0, -2.0}) {
            EXPECT_EQ(Discs::withDisc(discOf(Component::cardioid, pointOf(Component::cardioid, radius, angle))), 0U)
                << "cardioid, multiplier " << radius << " at " << angle;
            EXPECT_EQ(Discs::withDisc(discOf(Component::bulb, pointOf(Component::bulb, radius, angle))), 0U)
                << "bulb, multiplier " << radius << " at " << angle;
        }
    }
}

// Each lane on its own: a point deep in the cardioid and one at the centre of the period-2 disc are settled
// at once, two points outside the set get no disc and are not settled.
TEST(LaneDiscsTest, PlacesADiscPerLaneAndSettlesTheOrbitsAlreadyInIt) {
    const double p[4] = {-0.1, -1.0, 0.5, -2.5};
    const double q[4] = {0.05, 0.0, 0.5, 0.1};
    Discs::Disc disc = Discs::none();
    const unsigned settled = Discs::place(Lanes::load(p), Lanes::load(q), disc);
    EXPECT_EQ(settled, 0b0011U);
    EXPECT_EQ(Discs::withDisc(disc), 0b0011U);
}

// Over a grid of the plane: a settled point never escapes, as the plain iteration confirms.
TEST(LaneDiscsTest, SettlesOnlyPointsThatNeverEscape) {
    int settledCount = 0;
    for (int row = 0; row < 96; ++row) {
        for (int column = 0; column < 120; column += Lanes::width) {
            double p[Lanes::width];
            const double q = -1.2 + 0.025 * row;
            for (int lane = 0; lane < Lanes::width; ++lane) {
                p[lane] = -2.1 + 0.0225 * (column + lane);
            }
            Discs::Disc disc = Discs::none();
            const unsigned settled = Discs::place(Lanes::load(p), Lanes::broadcast(q), disc);
            for (int lane = 0; lane < Lanes::width; ++lane) {
                if ((settled >> lane & 1U) != 0U) {
                    ++settledCount;
                    ASSERT_EQ(engine::escapeCount(p[lane], q), engine::iterationLimit) << p[lane] << " + " << q << " i";
                }
            }
        }
    }
    // About 2400 grid points lie in the main cardioid or the period-2 disc; most are settled at the start.
    EXPECT_GT(settledCount, 1200);
}

}  // namespace
