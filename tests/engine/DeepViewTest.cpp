// The exact arithmetic of deep views against the brute-force iteration in MPFR (BruteForceReference.h), on views
// from 1E-20 to 1E-1000 wide around Misiurewicz points and minibrots (deep_views.txt).
#include "engine/exact/DeepView.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "BruteForceReference.h"
#include "DecimalSeparatorGuard.h"
#include "engine/RenderPath.h"
#include "engine/exact/ExactView.h"

namespace {

struct DeepCase {
    std::string name;
    std::string centreP;
    std::string centreQ;
    std::string width;
    int iterations = 0;
};

void PrintTo(const DeepCase& view, std::ostream* out) {
    *out << view.name;
}

std::vector<DeepCase> deepViews() {
    std::ifstream file(DEEP_VIEWS_FILE);
    std::vector<DeepCase> views;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        DeepCase view;
        fields >> view.name >> view.centreP >> view.centreQ >> view.width >> view.iterations;
        views.push_back(view);
    }
    return views;
}

// The decimal digits below the point that a view of that width needs, with 30 to spare.
int decimalsFor(const std::string& width) {
    return -std::stoi(width.substr(width.find('e') + 1)) + 30;
}

// centre - width / 2, centre + width / 2 of each axis, as decimal texts with a full stop.
std::array<std::string, 4> boundsOf(const DeepCase& view) {
    const int decimals = decimalsFor(view.width);
    const long bits = static_cast<long>(decimals * 3.33) + 64;
    mpfr_t centre;
    mpfr_t half;
    mpfr_t bound;
    mpfr_inits2(bits, centre, half, bound, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_str(half, view.width.c_str(), 10, MPFR_RNDN);
    mpfr_div_2ui(half, half, 1, MPFR_RNDN);
    std::array<std::string, 4> texts;
    for (std::size_t axis = 0; axis < 2; ++axis) {
        mpfr_set_str(centre, (axis == 0 ? view.centreP : view.centreQ).c_str(), 10, MPFR_RNDN);
        for (std::size_t side = 0; side < 2; ++side) {
            (side == 0 ? mpfr_sub : mpfr_add)(bound, centre, half, MPFR_RNDN);
            char* text = nullptr;
            mpfr_asprintf(&text, "%.*Rf", decimals, bound);
            texts[2 * axis + side] = text;
            mpfr_free_str(text);
        }
    }
    mpfr_clears(centre, half, bound, static_cast<mpfr_ptr>(nullptr));
    return texts;
}

class DeepViewTest : public ::testing::TestWithParam<DeepCase> {};

// The points of a pixel's orbit that a test checks: every one, or those where the lanes hand it back.
using OrbitTrace =
    void (engine::exact::DeepView::*)(int, int, const std::function<void(const engine::exact::OrbitPoint&)>&) const;

void checkOrbitBounds(const DeepCase& view, const std::array<std::string, 4>& texts,
                      const engine::exact::DeepView& deep, OrbitTrace trace = &engine::exact::DeepView::traceOrbit);

constexpr int gridSide = 12;

// The index of a pixel in counts that go row by row (the reference's) or column by column (the engine's).
std::size_t rowMajor(int column, int row) {
    return static_cast<std::size_t>(row) * gridSide + static_cast<std::size_t>(column);
}

std::size_t columnMajor(int column, int row) {
    return static_cast<std::size_t>(column) * gridSide + static_cast<std::size_t>(row);
}

TEST_P(DeepViewTest, EveryPixelCountsAsTheIterationInMpfr) {
    const DeepCase& view = GetParam();
    const DecimalSeparatorGuard separator(".");
    const std::array<std::string, 4> texts = boundsOf(view);
    // Two precisions of the reference's own choice: the counts it gives at both are the exact ones.
    const long bits = static_cast<long>(decimalsFor(view.width) * 3.33) + 64;
    const std::vector<int> expected = reference::bruteForceCounts(texts, gridSide, gridSide, view.iterations, bits);
    ASSERT_EQ(expected, reference::bruteForceCounts(texts, gridSide, gridSide, view.iterations, 2 * bits))
        << "the reference's counts depend on its precision";

    const engine::exact::ExactBounds bounds = engine::exact::readExactBounds({texts[0], texts[1], texts[2], texts[3]});
    const engine::PictureSize size{gridSide, gridSide};
    const std::optional<int> precision = engine::exact::gridPrecision(bounds, size);
    ASSERT_TRUE(precision.has_value());
    const engine::exact::DeepView deep(bounds, size, view.iterations, *precision, {engine::RenderPath::plain});
    for (int column = 0; column < gridSide; ++column) {
        for (int row = 0; row < gridSide; ++row) {
            // The perturbation alone never gives another count: it gives the count or leaves it open.
            const int perturbed = deep.perturbedCount(column, row);
            const int want = expected[rowMajor(column, row)];
            EXPECT_TRUE(perturbed == want || perturbed == -1) << "column " << column << ", row " << row;
        }
    }
    // On the scalar code of the plain path and in the lanes of every vector path this processor has, with the
    // approximations that skip iterations and step by step: the same counts, every one.
    for (const engine::RenderPath path : engine::renderPaths()) {
        if (!engine::isRenderPathAvailable(path)) {
            continue;
        }
        for (const bool approximate : {true, false}) {
            const engine::exact::DeepView drawn(bounds, size, view.iterations, *precision, {path, approximate});
            std::vector<int> counts(static_cast<std::size_t>(gridSide * gridSide));
            drawn.escapeCounts(0, gridSide - 1, 0, gridSide - 1, counts);
            for (int column = 0; column < gridSide; ++column) {
                for (int row = 0; row < gridSide; ++row) {
                    EXPECT_EQ(counts[columnMajor(column, row)], expected[rowMajor(column, row)])
                        << engine::renderPathName(path) << (approximate ? " with skips" : " step by step")
                        << ": column " << column << ", row " << row;
                }
            }
            EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), std::int64_t{0}),
                      std::accumulate(expected.begin(), expected.end(), std::int64_t{0}));
            std::cout << view.name << " on " << engine::renderPathName(path)
                      << (approximate ? " with skips: " : " step by step: ") << drawn.redrawnPixels()
                      << " pixels redrawn\n";
        }
    }
    // The picture shows something: counts of more than one value.
    EXPECT_NE(*std::min_element(expected.begin(), expected.end()), *std::max_element(expected.begin(), expected.end()));
    std::cout << view.name << ": " << *precision << " bits, reference of " << deep.referenceLength() << " iterations, "
              << deep.redrawnPixels() << " of " << gridSide * gridSide << " pixels redrawn\n";
}

// The bound holds: at every point of a pixel's perturbed orbit, the difference lies within its bound of the exact
// pixel's point less the exact reference's, and the point within its bound of the reference's doubles plus the
// difference. The exact orbits are the iteration itself in MPFR at twice the reference's precision. At the view's
// precision and at 70 bits less, where the reference's own rounding weighs as much as the pixels' differences.
TEST_P(DeepViewTest, EveryPointOfAnOrbitLiesWithinItsBound) {
    const DeepCase& view = GetParam();
    const DecimalSeparatorGuard separator(".");
    const std::array<std::string, 4> texts = boundsOf(view);
    const engine::exact::ExactBounds bounds = engine::exact::readExactBounds({texts[0], texts[1], texts[2], texts[3]});
    const engine::PictureSize size{gridSide, gridSide};
    for (const int fewer : {0, 70}) {
        SCOPED_TRACE(fewer);
        checkOrbitBounds(view, texts,
                         engine::exact::DeepView(bounds, size, view.iterations,
                                                 *engine::exact::gridPrecision(bounds, size) - fewer));
    }
}

// In the lanes of every vector path this processor has, the same holds where they hand a pixel back, run up to
// counts from 1 to the view's: at the escape, at the count, where the bound leaves it open, where the difference
// leaves the doubles.
TEST_P(DeepViewTest, EveryPointTheLanesHandBackLiesWithinItsBound) {
    const DeepCase& view = GetParam();
    const DecimalSeparatorGuard separator(".");
    const std::array<std::string, 4> texts = boundsOf(view);
    const engine::exact::ExactBounds bounds = engine::exact::readExactBounds({texts[0], texts[1], texts[2], texts[3]});
    const engine::PictureSize size{gridSide, gridSide};
    int paths = 0;
    for (const engine::RenderPath path : engine::renderPaths()) {
        if (path == engine::RenderPath::plain || !engine::isRenderPathAvailable(path)) {
            continue;
        }
        ++paths;
        for (const bool approximate : {true, false}) {
            SCOPED_TRACE(std::string(engine::renderPathName(path)) + (approximate ? " with skips" : " step by step"));
            checkOrbitBounds(view, texts,
                             engine::exact::DeepView(bounds, size, view.iterations,
                                                     *engine::exact::gridPrecision(bounds, size), {path, approximate}),
                             &engine::exact::DeepView::traceLanes);
        }
    }
    if (paths == 0) {
        GTEST_SKIP() << "this processor has no vector path";
    }
}

void checkOrbitBounds(const DeepCase& view, const std::array<std::string, 4>& texts,
                      const engine::exact::DeepView& deep, OrbitTrace trace) {
    const long bits = 2 * (static_cast<long>(decimalsFor(view.width) * 3.33) + 64);
    const auto orbit = [bits](mpfr_t cx, mpfr_t cy, int length) {
        std::vector<std::array<mpfr_t, 2>> points(static_cast<std::size_t>(length) + 1);
        mpfr_t xx;
        mpfr_t yy;
        mpfr_t xy;
        mpfr_inits2(bits, xx, yy, xy, static_cast<mpfr_ptr>(nullptr));
        for (std::size_t n = 0; n < points.size(); ++n) {
            mpfr_inits2(bits, points[n][0], points[n][1], static_cast<mpfr_ptr>(nullptr));
            if (n == 0) {
                mpfr_set_zero(points[n][0], 1);
                mpfr_set_zero(points[n][1], 1);
                continue;
            }
            mpfr_sqr(xx, points[n - 1][0], MPFR_RNDN);
            mpfr_sqr(yy, points[n - 1][1], MPFR_RNDN);
            mpfr_mul(xy, points[n - 1][0], points[n - 1][1], MPFR_RNDN);
            mpfr_sub(points[n][0], xx, yy, MPFR_RNDN);
            mpfr_add(points[n][0], points[n][0], cx, MPFR_RNDN);
            mpfr_mul_2ui(points[n][1], xy, 1, MPFR_RNDN);
            mpfr_add(points[n][1], points[n][1], cy, MPFR_RNDN);
        }
        mpfr_clears(xx, yy, xy, static_cast<mpfr_ptr>(nullptr));
        return points;
    };
    const auto release = [](std::vector<std::array<mpfr_t, 2>>& points) {
        for (auto& point : points) {
            mpfr_clears(point[0], point[1], static_cast<mpfr_ptr>(nullptr));
        }
    };
    mpfr_t cx;
    mpfr_t cy;
    mpfr_t low;
    mpfr_t high;
    mpfr_t gap;
    mpfr_t part;
    mpfr_t distance;
    mpfr_inits2(bits, cx, cy, low, high, gap, part, distance, static_cast<mpfr_ptr>(nullptr));
    const auto exactly = [&](mpfr_t out, engine::exact::FloatExp value) {
        mpfr_set_d(out, value.m, MPFR_RNDN);
        mpfr_mul_2si(out, out, static_cast<long>(value.e), MPFR_RNDN);
    };
    // |(ax - bx) + i (ay - by)| into distance.
    const auto distanceOf = [&](mpfr_srcptr ax, mpfr_srcptr bx, mpfr_srcptr ay, mpfr_srcptr by) {
        mpfr_sub(gap, ax, bx, MPFR_RNDN);
        mpfr_sqr(distance, gap, MPFR_RNDN);
        mpfr_sub(gap, ay, by, MPFR_RNDN);
        mpfr_sqr(gap, gap, MPFR_RNDN);
        mpfr_add(distance, distance, gap, MPFR_RNDN);
        mpfr_sqrt(distance, distance, MPFR_RNDN);
    };
    const std::array<std::string, 2> centre = deep.referenceCentre();
    mpfr_set_str(cx, centre[0].c_str(), 0, MPFR_RNDN);
    mpfr_set_str(cy, centre[1].c_str(), 0, MPFR_RNDN);
    auto referenceOrbit = orbit(cx, cy, view.iterations);
    for (const auto& pixel : {std::pair{0, 0}, std::pair{gridSide - 1, 3}, std::pair{5, 7}}) {
        const int column = pixel.first;
        const int row = pixel.second;
        for (int axis = 0; axis < 2; ++axis) {
            mpfr_t& c = axis == 0 ? cx : cy;
            const int index = axis == 0 ? column : row;
            const auto first = static_cast<std::size_t>(axis) * 2;
            mpfr_set_str(low, texts[first].c_str(), 10, MPFR_RNDN);
            mpfr_set_str(high, texts[first + 1].c_str(), 10, MPFR_RNDN);
            mpfr_sub(c, high, low, MPFR_RNDN);
            mpfr_mul_si(c, c, index, MPFR_RNDN);
            mpfr_div_si(c, c, gridSide - 1, MPFR_RNDN);
            mpfr_add(c, c, low, MPFR_RNDN);
        }
        auto pixelOrbit = orbit(cx, cy, view.iterations);
        int points = 0;
        int failures = 0;
        (deep.*trace)(column, row, [&](const engine::exact::OrbitPoint& point) {
            ++points;
            const auto& z = pixelOrbit[static_cast<std::size_t>(point.n)];
            const auto& reference = referenceOrbit[static_cast<std::size_t>(point.m)];
            // The difference: z - Z_m, exactly, against delta.
            exactly(low, point.deltaX);
            exactly(high, point.deltaY);
            mpfr_add(low, low, reference[0], MPFR_RNDN);
            mpfr_add(high, high, reference[1], MPFR_RNDN);
            distanceOf(z[0], low, z[1], high);
            exactly(part, point.differenceBound);
            if (mpfr_cmp(distance, part) > 0 && failures++ < 3) {
                ADD_FAILURE() << "column " << column << ", row " << row << ": at step " << point.n
                              << " the difference lies " << mpfr_get_d(distance, MPFR_RNDN)
                              << " away, beyond its bound " << mpfr_get_d(part, MPFR_RNDN);
            }
            // The point: z against Z's doubles + delta.
            exactly(low, point.deltaX);
            exactly(high, point.deltaY);
            mpfr_set_d(part, point.referenceX, MPFR_RNDN);
            mpfr_add(low, low, part, MPFR_RNDN);
            mpfr_set_d(part, point.referenceY, MPFR_RNDN);
            mpfr_add(high, high, part, MPFR_RNDN);
            distanceOf(z[0], low, z[1], high);
            exactly(part, point.bound);
            if (mpfr_cmp(distance, part) > 0 && failures++ < 3) {
                ADD_FAILURE() << "column " << column << ", row " << row << ": at step " << point.n << " the point lies "
                              << mpfr_get_d(distance, MPFR_RNDN) << " away, beyond its bound "
                              << mpfr_get_d(part, MPFR_RNDN);
            }
        });
        EXPECT_GT(points, 0);
        release(pixelOrbit);
    }
    release(referenceOrbit);
    mpfr_clears(cx, cy, low, high, gap, part, distance, static_cast<mpfr_ptr>(nullptr));
}

// A grid and a reference orbit at too few bits for the view: their rounding is as large as the pixels' spacing, and
// the bound carries it, so that the pixels it leaves open are redrawn and every count is still the exact one.
TEST_P(DeepViewTest, TooFewBitsStillGiveTheExactCounts) {
    const DeepCase& view = GetParam();
    if (view.iterations > 1500) {
        GTEST_SKIP() << "the direct iteration of most pixels takes too long here";
    }
    const DecimalSeparatorGuard separator(".");
    const std::array<std::string, 4> texts = boundsOf(view);
    const long bits = static_cast<long>(decimalsFor(view.width) * 3.33) + 64;
    const std::vector<int> expected = reference::bruteForceCounts(texts, gridSide, gridSide, view.iterations, bits);
    const engine::exact::ExactBounds bounds = engine::exact::readExactBounds({texts[0], texts[1], texts[2], texts[3]});
    const engine::PictureSize size{gridSide, gridSide};
    const int enough = *engine::exact::gridPrecision(bounds, size);
    const engine::exact::DeepView deep(bounds, size, view.iterations, enough - 70);
    std::vector<int> counts(static_cast<std::size_t>(gridSide * gridSide));
    deep.escapeCounts(0, gridSide - 1, 0, gridSide - 1, counts);
    for (int column = 0; column < gridSide; ++column) {
        for (int row = 0; row < gridSide; ++row) {
            EXPECT_EQ(counts[columnMajor(column, row)], expected[rowMajor(column, row)])
                << "column " << column << ", row " << row;
        }
    }
    EXPECT_GT(deep.redrawnPixels(), 0);
}

// The direct iteration that redraws the pixels the bound leaves open counts as the reference does.
TEST_P(DeepViewTest, TheDirectIterationCountsAsTheReference) {
    const DeepCase& view = GetParam();
    const DecimalSeparatorGuard separator(".");
    const std::array<std::string, 4> texts = boundsOf(view);
    const long bits = static_cast<long>(decimalsFor(view.width) * 3.33) + 64;
    const std::vector<int> expected = reference::bruteForceCounts(texts, gridSide, gridSide, view.iterations, bits);
    const engine::exact::ExactBounds bounds = engine::exact::readExactBounds({texts[0], texts[1], texts[2], texts[3]});
    const engine::PictureSize size{gridSide, gridSide};
    const engine::exact::DeepView deep(bounds, size, view.iterations, *engine::exact::gridPrecision(bounds, size));
    for (int diagonal = 0; diagonal < gridSide; diagonal += 3) {
        EXPECT_EQ(deep.directCount(diagonal, gridSide - 1 - diagonal),
                  expected[rowMajor(diagonal, gridSide - 1 - diagonal)])
            << "column " << diagonal;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, DeepViewTest, ::testing::ValuesIn(deepViews()),
                         [](const ::testing::TestParamInfo<DeepCase>& param) { return param.param.name; });

}  // namespace
