// The one arithmetic of the coordinates and the zoom on every machine: views whose picture a 113-bit
// intermediate would change, drawn as the x87 draws them, and on x86-64 the same counts and texts with the
// software type forced in place of the x87.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DecimalSeparatorGuard.h"
#include "RecordedDrawing.h"
#include "ZoomWalk.h"
#include "engine/Extended.h"
#include "engine/Renderer.h"
#include "engine/ViewWindow.h"

namespace {

struct ExtendedView {
    const char* name;
    engine::BoundTexts texts;
    // The iteration total as the x87 draws the view (x86-64), and as binary128 coordinates draw it.
    std::int64_t x87Iterations;
    std::int64_t binary128Iterations;
};

// Found by tests/tools/grid_view_search.cpp among random views: a coordinate rounds to another double through
// a 113-bit intermediate and moves an escape count.
const std::vector<ExtendedView> extendedViews{
    {"Rounding",
     {"-1.25694222748263", "0.491665375003232", "-0.0495466558061513", "1.69906094667971"},
     35'407'834,
     35'407'851},
    {"Column30",
     {"-0.0845638899564898", "1.16068015562938", "-1.00045835940735", "0.244785686178521"},
     31'599'459,
     31'599'698},
    {"Row473",
     {"-1.66318353419329", "-0.867988868141619", "-0.872205500046936", "-0.0770108339952671"},
     13'164'618,
     13'164'401},
    // Every other row from 409 to 481 differs.
    {"ManyRows",
     {"-1.85103647084522", "-0.160171592526583", "-1.88526807433973", "-0.194403196021093"},
     11'086'192,
     11'086'332},
    {"ManyColumns",
     {"-2.08912682578904", "0.171154408169259", "-1.09097259465016", "1.16930863930813"},
     33'846'759,
     33'846'705},
};

// The bounds through the texts, as the program reads them.
[[nodiscard]] engine::ViewWindow viewOf(const ExtendedView& view) {
    const DecimalSeparatorGuard fullStop{"."};
    return engine::readViewWindow(view.texts);
}

// The iteration total of the plain loop over the grid whose coordinates Real forms.
template <class Real>
[[nodiscard]] std::int64_t plainIterations(const engine::ViewWindow& view) {
    std::vector<double> rows(engine::gridSize);
    for (int y = 0; y < engine::gridSize; ++y) {
        rows[static_cast<std::size_t>(y)] = engine::gridCoordinate<Real>(view.qMin, view.qMax, y);
    }
    std::int64_t iterations = 0;
    for (int x = 0; x < engine::gridSize; ++x) {
        const double p = engine::gridCoordinate<Real>(view.pMin, view.pMax, x);
        for (const double q : rows) {
            iterations += engine::escapeCount(p, q);
        }
    }
    return iterations;
}

class ExtendedViewTest : public ::testing::TestWithParam<ExtendedView> {};

TEST_P(ExtendedViewTest, DrawsTheX87sPicture) {
    EXPECT_EQ(enginetest::draw(viewOf(GetParam())).stats.iterations, GetParam().x87Iterations);
}

#if defined(__x86_64__)
__extension__ using Binary128 = __float128;

TEST_P(ExtendedViewTest, TheSoftwareTypeFormsTheX87sCoordinatesAndCounts) {
    const engine::ViewWindow view = viewOf(GetParam());
    int differFromBinary128 = 0;
    for (const auto& [min, max] : {std::pair{view.pMin, view.pMax}, std::pair{view.qMin, view.qMax}}) {
        for (int index = 0; index < engine::gridSize; ++index) {
            const double x87 = engine::gridCoordinate<long double>(min, max, index);
            EXPECT_EQ(engine::gridCoordinate<engine::SoftExtended>(min, max, index), x87) << "index " << index;
            differFromBinary128 += engine::gridCoordinate<Binary128>(min, max, index) != x87 ? 1 : 0;
        }
    }
    EXPECT_GT(differFromBinary128, 0);
    EXPECT_EQ(plainIterations<engine::SoftExtended>(view), GetParam().x87Iterations);
    EXPECT_EQ(plainIterations<Binary128>(view), GetParam().binary128Iterations);
}
#endif

INSTANTIATE_TEST_SUITE_P(Views, ExtendedViewTest, ::testing::ValuesIn(extendedViews),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

#if defined(__x86_64__)
TEST(ExtendedZoomTest, TheSoftwareTypeGivesTheX87sTextsPressAfterPress) {
    const DecimalSeparatorGuard fullStop{"."};
    const engine::BoundTexts initial{"-1.5", "0.5", "-1", "1"};
    const std::vector<engine::BoundTexts> x87 = zoomwalk::walk<long double>(initial, zoomwalk::seed, zoomwalk::presses);
    const std::vector<engine::BoundTexts> software =
        zoomwalk::walk<engine::SoftExtended>(initial, zoomwalk::seed, zoomwalk::presses);
    ASSERT_EQ(software.size(), x87.size());
    for (std::size_t press = 0; press < x87.size(); ++press) {
        ASSERT_EQ(software[press], x87[press]) << "press " << press + 1;
    }
    // The walk reaches texts that a 113-bit intermediate writes otherwise.
    EXPECT_NE(zoomwalk::walk<Binary128>(initial, zoomwalk::seed, zoomwalk::presses), x87);
}
#endif

}  // namespace
