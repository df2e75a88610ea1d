// The exact arithmetic of deep views against the brute-force iteration in MPFR (BruteForceReference.h), on views
// from 1E-20 to 1E-1000 wide around Misiurewicz points and minibrots (deep_views.txt).
#include "engine/exact/DeepView.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "BruteForceReference.h"
#include "DecimalSeparatorGuard.h"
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
    for (int axis = 0; axis < 2; ++axis) {
        mpfr_set_str(centre, (axis == 0 ? view.centreP : view.centreQ).c_str(), 10, MPFR_RNDN);
        for (int side = 0; side < 2; ++side) {
            (side == 0 ? mpfr_sub : mpfr_add)(bound, centre, half, MPFR_RNDN);
            char* text = nullptr;
            mpfr_asprintf(&text, "%.*Rf", decimals, bound);
            texts[static_cast<std::size_t>(2 * axis + side)] = text;
            mpfr_free_str(text);
        }
    }
    mpfr_clears(centre, half, bound, static_cast<mpfr_ptr>(nullptr));
    return texts;
}

class DeepViewTest : public ::testing::TestWithParam<DeepCase> {};

constexpr int gridSide = 12;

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
    const engine::exact::DeepView deep(bounds, size, view.iterations, *precision);
    std::vector<int> counts(static_cast<std::size_t>(gridSide * gridSide));
    deep.escapeCounts(0, gridSide - 1, 0, gridSide - 1, counts);
    for (int column = 0; column < gridSide; ++column) {
        for (int row = 0; row < gridSide; ++row) {
            const int want = expected[static_cast<std::size_t>(row * gridSide + column)];
            EXPECT_EQ(counts[static_cast<std::size_t>(column * gridSide + row)], want)
                << "column " << column << ", row " << row;
            // The perturbation alone never gives another count: it gives the count or leaves it open.
            const int perturbed = deep.perturbedCount(column, row);
            EXPECT_TRUE(perturbed == want || perturbed == -1) << "column " << column << ", row " << row;
        }
    }
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), std::int64_t{0}),
              std::accumulate(expected.begin(), expected.end(), std::int64_t{0}));
    // The picture shows something: counts of more than one value.
    EXPECT_NE(*std::min_element(expected.begin(), expected.end()), *std::max_element(expected.begin(), expected.end()));
    std::cout << view.name << ": " << *precision << " bits, reference of " << deep.referenceLength() << " iterations, "
              << deep.redrawnPixels() << " of " << gridSide * gridSide << " pixels redrawn\n";
}

INSTANTIATE_TEST_SUITE_P(Views, DeepViewTest, ::testing::ValuesIn(deepViews()),
                         [](const ::testing::TestParamInfo<DeepCase>& param) { return param.param.name; });

}  // namespace
