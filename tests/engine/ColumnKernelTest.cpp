// The column kernel on every render path and on portable lanes of many shapes, against the plain iteration.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EscapePoints.h"
#include "PortableLanes.h"
#include "RecordedDrawing.h"
#include "engine/EscapeKernel.h"
#include "engine/LaneKernel.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"

namespace {

using engine::RenderPath;
using engine::RenderSettings;
using engine::ViewWindow;
using enginetest::PortableLanes;

using Rows = std::array<double, engine::gridSize + engine::columnPadding>;
using Kernel = void (*)(const engine::ColumnsInput& input, engine::ColumnSink& sink);

// A kernel under test: a render path of the table through the engine's dispatch, or the kernel on a portable
// lane type, with a set of short cuts.
struct KernelCase {
    std::string name;
    std::optional<RenderPath> path;
    Kernel portable = nullptr;
    engine::Shortcuts shortcuts = engine::Shortcuts::none;

    [[nodiscard]] bool available() const { return !path || engine::isRenderPathAvailable(*path); }

    void run(engine::ColumnsInput input, engine::ColumnSink& sink) const {
        input.shortcuts = shortcuts;
        if (path) {
            engine::escapeColumns(*path, input, sink);
        } else {
            portable(input, sink);
        }
    }
};

// Test names and messages show the kernel's name, not its bytes.
void PrintTo(const KernelCase& kernel, std::ostream* out) {
    *out << kernel.name;
}

[[nodiscard]] std::string lacks(RenderPath path) {
    return "this processor lacks the " + std::string(engine::renderPathName(path)) + " path";
}

template <int Width, int Vectors, int Window, bool Overlap>
constexpr Kernel portableKernel = &engine::runLaneKernel<PortableLanes<Width, Vectors, Window, Overlap>>;

// The shapes of the vector paths on portable lanes, which run on every machine (SSE2, AVX2, AVX-512, NEON), then a
// single lane, the widest vector, and lane counts that are no power of two, with and without overlap of columns.
const std::array portableKernels{
    KernelCase{"portable2x4", std::nullopt, portableKernel<2, 4, 8, false>},
    KernelCase{"portable4x4", std::nullopt, portableKernel<4, 4, 8, false>},
    KernelCase{"portable8x4Overlap", std::nullopt, portableKernel<8, 4, 16, true>},
    KernelCase{"portable2x4Overlap", std::nullopt, portableKernel<2, 4, 16, true>},
    KernelCase{"portable1x1Overlap", std::nullopt, portableKernel<1, 1, 16, true>},
    KernelCase{"portable3x2Overlap", std::nullopt, portableKernel<3, 2, 16, true>},
    KernelCase{"portable5x3Overlap", std::nullopt, portableKernel<5, 3, 8, true>},
    KernelCase{"portable16x2Overlap", std::nullopt, portableKernel<16, 2, 16, true>},
};

struct ShortcutCase {
    const char* name;
    engine::Shortcuts shortcuts;
};

// None, all, and all but each one: every short cut with and without the others.
const std::array shortcutCases{
    ShortcutCase{"", engine::Shortcuts::none},
    ShortcutCase{"AllShortcuts", engine::Shortcuts::all},
    ShortcutCase{"WithoutDiscs", engine::Shortcuts::periodicity | engine::Shortcuts::repeatedRows},
    ShortcutCase{"WithoutPeriodicity", engine::Shortcuts::discs | engine::Shortcuts::repeatedRows},
    ShortcutCase{"WithoutRepeatedRows", engine::Shortcuts::discs | engine::Shortcuts::periodicity},
};

// A vector kernel with every set of short cuts.
void addWithEveryShortcutSet(const KernelCase& kernel, std::vector<KernelCase>& cases) {
    for (const ShortcutCase& shortcuts : shortcutCases) {
        KernelCase variant = kernel;
        variant.name += shortcuts.name;
        variant.shortcuts = shortcuts.shortcuts;
        cases.push_back(variant);
    }
}

// The kernel of a path of the table: plain alone, a vector path with every set of short cuts.
[[nodiscard]] std::vector<KernelCase> kernelsOf(RenderPath path) {
    const KernelCase kernel{std::string(engine::renderPathName(path)), path};
    if (path == RenderPath::plain) {
        return {kernel};
    }
    std::vector<KernelCase> cases;
    addWithEveryShortcutSet(kernel, cases);
    return cases;
}

// Every path of the table, and every portable kernel, with every set of short cuts.
[[nodiscard]] std::vector<KernelCase> allKernels() {
    std::vector<KernelCase> cases;
    for (const RenderPath path : engine::renderPaths()) {
        const std::vector<KernelCase> ofPath = kernelsOf(path);
        cases.insert(cases.end(), ofPath.begin(), ofPath.end());
    }
    for (const KernelCase& kernel : portableKernels) {
        addWithEveryShortcutSet(kernel, cases);
    }
    return cases;
}

[[nodiscard]] Rows gridRows(double min, double max) {
    Rows rows{};
    for (int y = 0; y < engine::gridSize; ++y) {
        rows[static_cast<std::size_t>(y)] = engine::gridCoordinate(min, max, y, engine::gridSize - 1);
    }
    return rows;
}

// Takes the columns a kernel hands over and notes the first way they differ from the expected counts
// (column after column, gridSize rows each) or from the column order.
class ColumnCheck final : public engine::ColumnSink {
public:
    ColumnCheck(const std::vector<int>& expected, const std::vector<double>& p, const Rows& q)
        : expected_(expected), p_(p), q_(q) {}

    void takeColumn(int column, const int* counts) override {
        if (!failure_.empty()) {
            return;
        }
        if (column != handedOver_) {
            failure_ = "column " + std::to_string(column) + " handed over in place of " + std::to_string(handedOver_);
            return;
        }
        ++handedOver_;
        for (int y = 0; y < engine::gridSize; ++y) {
            const int wanted =
                expected_[static_cast<std::size_t>(column) * engine::gridSize + static_cast<std::size_t>(y)];
            if (counts[y] != wanted) {
                std::ostringstream text;
                text << std::hexfloat << "c = " << p_[static_cast<std::size_t>(column)] << " + "
                     << q_[static_cast<std::size_t>(y)] << " i (column " << column << ", row " << y
                     << "): " << counts[y] << " in place of " << wanted;
                failure_ = text.str();
                return;
            }
        }
    }

    // Empty when every column came in order with the expected counts.
    [[nodiscard]] std::string verdict(std::size_t columns) const {
        if (failure_.empty() && static_cast<std::size_t>(handedOver_) != columns) {
            return std::to_string(handedOver_) + " of " + std::to_string(columns) + " columns handed over";
        }
        return failure_;
    }

private:
    const std::vector<int>& expected_;
    const std::vector<double>& p_;
    const Rows& q_;
    int handedOver_ = 0;
    std::string failure_;
};

// Runs a kernel over the columns p and the rows q at that limit; empty when it gives escapeCount's count everywhere.
[[nodiscard]] std::string kernelVerdict(const KernelCase& kernel, const std::vector<double>& p, const Rows& q,
                                        const std::vector<int>& expected, const int* hint = nullptr,
                                        int limit = engine::iterationLimit) {
    ColumnCheck check(expected, p, q);
    kernel.run(engine::ColumnsInput{p.data(), static_cast<int>(p.size()), q.data(), hint, {}, limit}, check);
    return check.verdict(p.size());
}

[[nodiscard]] std::vector<int> plainCounts(const std::vector<double>& p, const Rows& q,
                                           int limit = engine::iterationLimit) {
    std::vector<int> counts;
    for (const double column : p) {
        for (int y = 0; y < engine::gridSize; ++y) {
            counts.push_back(engine::escapeCount(column, q[static_cast<std::size_t>(y)], limit));
        }
    }
    return counts;
}

struct ViewCase {
    const char* name;
    ViewWindow view;
};

const std::array viewCases{
    // Centred on the real axis: all rows but two repeat another's, up to sign.
    ViewCase{"Initial", {-1.5, 0.5, -1.0, 1.0}},
    // One row step lower: nearly centred, but no row is another's exact negation any more.
    ViewCase{"InitialOneRowDown", {-1.5, 0.5, -1.0 + 2.0 / 499, 1.0 + 2.0 / 499}},
    // Detail along the real axis, rows (y - 249) / 8192 exactly: mirrored around row 249, which lies on the
    // axis, so that the mirror of row y is row 498 - y; row 499 has no partner.
    ViewCase{"RealAxisCentredOnARow", {-1.45, -1.35, -249.0 / 8192, 250.0 / 8192}},
    ViewCase{"SeahorseValley", {-0.7463, -0.7413, 0.1102, 0.1152}},
    ViewCase{"TightSeahorse", {-0.7454, -0.7452, 0.1130, 0.1132}},
    // Only about 217 distinct doubles across the 500 columns and rows: columns repeat.
    ViewCase{"PrecisionLimit",
             {-0.10109636384562 - 1.5e-15, -0.10109636384562 + 1.5e-15, 0.95628651080914 - 1.5e-15,
              0.95628651080914 + 1.5e-15}},
    ViewCase{"CardioidAndBulbs", {-1.3, -0.7, -0.3, 0.3}},
    ViewCase{"AllBlack", {-0.1, 0.1, -0.1, 0.1}},
    ViewCase{"Reversed", {0.5, -1.5, 1.0, -1.0}},
    ViewCase{"EqualPBounds", {-0.7452, -0.7452, 0.1, 0.12}},
    ViewCase{"EqualQBounds", {-1.5, 0.5, 0.3, 0.3}},
    ViewCase{"Huge", {-1e308, 1e308, -1e308, 1e308}},
};

// A view's picture as the plain iteration gives it, point by point.
struct ViewReference {
    std::vector<double> p;
    Rows q{};
    std::vector<int> counts;
    rtl::Bitmap bitmap{engine::gridSize, engine::gridSize};
    std::int64_t iterations = 0;
};

[[nodiscard]] ViewReference referenceOf(const ViewWindow& view) {
    ViewReference reference;
    reference.q = gridRows(view.qMin, view.qMax);
    for (int x = 0; x < engine::gridSize; ++x) {
        reference.p.push_back(engine::gridCoordinate(view.pMin, view.pMax, x, engine::gridSize - 1));
    }
    reference.counts = plainCounts(reference.p, reference.q);
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            const int count =
                reference.counts[static_cast<std::size_t>(x) * engine::gridSize + static_cast<std::size_t>(y)];
            reference.bitmap.setPixel(x, y, engine::bandColor(count));
            reference.iterations += count;
        }
    }
    return reference;
}

// A view drawn on a path of the table.
struct ViewPathCase {
    ViewCase view;
    RenderPath path;
};

void PrintTo(const ViewPathCase& viewPath, std::ostream* out) {
    *out << viewPath.view.name << " on " << engine::renderPathName(viewPath.path);
}

[[nodiscard]] std::vector<ViewPathCase> everyViewOnEveryPath() {
    std::vector<ViewPathCase> cases;
    for (const ViewCase& view : viewCases) {
        for (const RenderPath path : engine::renderPaths()) {
            cases.push_back(ViewPathCase{view, path});
        }
    }
    return cases;
}

class ViewTest : public ::testing::TestWithParam<ViewPathCase> {
protected:
    void SetUp() override {
        if (!engine::isRenderPathAvailable(GetParam().path)) {
            GTEST_SKIP() << lacks(GetParam().path);
        }
    }
};

// One test per view and path, so that its reference is worked out once for every set of short cuts.
TEST_P(ViewTest, EverySetOfShortcutsCountsAndDrawsAsThePlainIteration) {
    const ViewWindow& view = GetParam().view.view;
    const ViewReference reference = referenceOf(view);
    for (const KernelCase& kernel : kernelsOf(GetParam().path)) {
        // The plain kernel is escapeCount itself; it is checked through the drawing below.
        if (kernel.path != RenderPath::plain) {
            EXPECT_EQ(kernelVerdict(kernel, reference.p, reference.q, reference.counts), "") << kernel.name;
        }
        const enginetest::Drawing drawing = enginetest::draw(view, RenderSettings{*kernel.path, kernel.shortcuts});
        EXPECT_EQ(drawing.stats.iterations, reference.iterations) << kernel.name;
        ASSERT_EQ(drawing.progress.positions.size(), static_cast<std::size_t>(engine::gridSize)) << kernel.name;
        for (int x = 0; x < engine::gridSize; ++x) {
            ASSERT_EQ(drawing.progress.positions[static_cast<std::size_t>(x)], engine::progressPosition(x))
                << kernel.name << ", after column " << x;
            for (int y = 0; y < engine::gridSize; ++y) {
                ASSERT_EQ(drawing.bitmap.pixel(x, y), reference.bitmap.pixel(x, y))
                    << kernel.name << ", pixel (" << x << ", " << y << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, ViewTest, ::testing::ValuesIn(everyViewOnEveryPath()), [](const auto& testInfo) {
    return std::string(testInfo.param.view.name) + "_" + std::string(engine::renderPathName(testInfo.param.path));
});

class PortableViewTest : public ::testing::TestWithParam<ViewCase> {};

// The portable lanes, at a fraction of a vector path's speed, take a run of a hundred columns from the middle.
constexpr int portableFirstColumn = 200;
constexpr int portableColumns = 100;

TEST_P(PortableViewTest, EveryPortableKernelCountsAsThePlainIteration) {
    const ViewReference reference = referenceOf(GetParam().view);
    const std::vector<double> middleP(reference.p.begin() + portableFirstColumn,
                                      reference.p.begin() + portableFirstColumn + portableColumns);
    constexpr std::ptrdiff_t columnSize = engine::gridSize;
    const std::vector<int> middleCounts(
        reference.counts.begin() + portableFirstColumn * columnSize,
        reference.counts.begin() + (portableFirstColumn + portableColumns) * columnSize);
    std::vector<KernelCase> kernels;
    for (const KernelCase& kernel : portableKernels) {
        addWithEveryShortcutSet(kernel, kernels);
    }
    for (const KernelCase& kernel : kernels) {
        EXPECT_EQ(kernelVerdict(kernel, middleP, reference.q, middleCounts), "") << kernel.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, PortableViewTest, ::testing::ValuesIn(viewCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class KernelTest : public ::testing::TestWithParam<KernelCase> {
protected:
    void SetUp() override {
        if (!GetParam().available()) {
            GTEST_SKIP() << lacks(*GetParam().path);
        }
    }
};

TEST_P(KernelTest, CountsTheKnownPointsInEveryLane) {
    for (const enginetest::PointCase& point : enginetest::escapePoints) {
        Rows rows{};
        rows.fill(point.q);
        const std::vector<double> p{point.p};
        EXPECT_EQ(kernelVerdict(GetParam(), p, rows, std::vector<int>(engine::gridSize, point.escapeCount)), "");
    }
}

TEST_P(KernelTest, HandsOverRunsOfAnyLengthInOrder) {
    const Rows rows = gridRows(-1.0, 1.0);
    for (const int length : {0, 1, 2, 3, 37}) {
        std::vector<double> p;
        p.reserve(static_cast<std::size_t>(length));
        for (int x = 0; x < length; ++x) {
            p.push_back(-1.5 + 0.05 * x);
        }
        EXPECT_EQ(kernelVerdict(GetParam(), p, rows, plainCounts(p, rows)), "") << length << " columns";
    }
}

// The counts of the column before only order the work of the first column, never its counts.
TEST_P(KernelTest, AHintChangesNoCount) {
    const Rows rows = gridRows(-1.0, 1.0);
    const std::vector<double> before{-0.76};
    const std::vector<double> p{-0.75, -0.74};
    std::vector<int> hint = plainCounts(before, rows);
    hint.resize(engine::gridSize + engine::columnPadding);
    EXPECT_EQ(kernelVerdict(GetParam(), p, rows, plainCounts(p, rows), hint.data()), "");
    // Every row marked long: the late rows come first.
    const std::vector<int> allLong(engine::gridSize + engine::columnPadding, engine::iterationLimit);
    EXPECT_EQ(kernelVerdict(GetParam(), p, rows, plainCounts(p, rows), allLong.data()), "");
}

// Rows that repeat others out of order, negated or not, among them zeros of both signs.
TEST_P(KernelTest, RowsThatRepeatInAnyOrderAndSignCountAsThePlainIteration) {
    Rows rows{};
    for (int y = 0; y < engine::gridSize; ++y) {
        const double magnitude =
            y % 61 == 0 ? 0.0 : engine::gridCoordinate(0.1102, 0.1152, y * 37 % 97, engine::gridSize - 1);
        rows[static_cast<std::size_t>(y)] = y * 7919 % 5 < 2 ? -magnitude : magnitude;
    }
    const std::vector<double> p{-0.7463, -0.7438, -0.7413, -0.75};
    EXPECT_EQ(kernelVerdict(GetParam(), p, rows, plainCounts(p, rows)), "");
}

// A curve of the boundary: the main cardioid c = e^(it) / 2 - e^(2it) / 4 or the period-2 disc
// c = -1 + e^(it) / 4.
enum class Boundary { cardioid, bulb };

struct MarginCase {
    const char* name;
    Boundary boundary;
    double angle;
    // The column runs across the boundary from this far inside to this far outside, in q.
    double spread;
};

const std::array marginCases{
    MarginCase{"Cardioid1", Boundary::cardioid, 0.4, 3e-5}, MarginCase{"Cardioid2", Boundary::cardioid, 1.2, 3e-4},
    MarginCase{"Cardioid3", Boundary::cardioid, 1.9, 1e-4}, MarginCase{"Cardioid4", Boundary::cardioid, 2.6, 3e-3},
    MarginCase{"Cardioid5", Boundary::cardioid, 3.0, 3e-4}, MarginCase{"Cardioid6", Boundary::cardioid, -1.5, 1e-4},
    MarginCase{"Bulb1", Boundary::bulb, 0.7, 1e-2},         MarginCase{"Bulb2", Boundary::bulb, 1.6, 1e-4},
    MarginCase{"Bulb3", Boundary::bulb, 2.5, 3e-4},         MarginCase{"Bulb4", Boundary::bulb, -2.2, 3e-3},
};

TEST_P(KernelTest, PointsAcrossTheBoundaryCountAsThePlainIteration) {
    for (const MarginCase& margin : marginCases) {
        const double cosine = std::cos(margin.angle);
        const double sine = std::sin(margin.angle);
        double p = 0.0;
        double q = 0.0;
        if (margin.boundary == Boundary::cardioid) {
            p = cosine / 2.0 - (cosine * cosine - sine * sine) / 4.0;
            q = sine / 2.0 - 2.0 * sine * cosine / 4.0;
        } else {
            p = -1.0 + cosine / 4.0;
            q = sine / 4.0;
        }
        const Rows rows = gridRows(q - margin.spread, q + margin.spread);
        const std::vector<double> column{p};
        const std::vector<int> expected = plainCounts(column, rows);
        // The column really crosses: some rows stay inside, some escape.
        const auto black = std::count(expected.begin(), expected.end(), engine::iterationLimit);
        ASSERT_GT(black, 0) << margin.name;
        ASSERT_LT(black, engine::gridSize) << margin.name;
        EXPECT_EQ(kernelVerdict(GetParam(), column, rows, expected), "") << margin.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelTest, ::testing::ValuesIn(allKernels()),
                         [](const auto& testInfo) { return testInfo.param.name; });

// Counts other than the window's: one step, less than a window and one, a window of eight or sixteen steps and one
// past it, around 500 and far above it.
constexpr std::array otherLimits{1, 2, 7, 8, 9, 16, 17, 499, 501, 1000, 5000};

[[nodiscard]] ViewCase viewNamed(std::string_view name) {
    return *std::find_if(viewCases.begin(), viewCases.end(),
                         [name](const ViewCase& view) { return view.name == name; });
}

// Views with many points that escape at every count and many that stay: the limit cuts both.
const std::array limitViews{
    viewNamed("Initial"),
    viewNamed("SeahorseValley"),
    viewNamed("CardioidAndBulbs"),
    viewNamed("Huge"),
    // Just past the cusp at 1/4: orbits that linger for three hundred to three thousand steps before they escape.
    ViewCase{"PastTheCusp", {0.25 + 1e-6, 0.25 + 1e-4, -1e-6, 1e-6}},
};

// A view's columns at a limit, with their counts.
struct LimitReference {
    std::vector<double> p;
    Rows q{};
    std::vector<int> counts;
};

// Every tenth column, so that the plain loop is quick at 5000 too (and under an emulator), worked out once for all
// the tests of the process.
[[nodiscard]] const LimitReference& limitReferenceOf(const ViewCase& view, int limit) {
    static std::map<std::pair<std::string, int>, LimitReference> references;
    const auto key = std::pair(std::string(view.name), limit);
    auto found = references.find(key);
    if (found == references.end()) {
        LimitReference reference;
        reference.q = gridRows(view.view.qMin, view.view.qMax);
        for (int x = 0; x < engine::gridSize; x += 10) {
            reference.p.push_back(engine::gridCoordinate(view.view.pMin, view.view.pMax, x, engine::gridSize - 1));
        }
        reference.counts = plainCounts(reference.p, reference.q, limit);
        found = references.emplace(key, std::move(reference)).first;
    }
    return found->second;
}

// Every `step`th column of a reference.
[[nodiscard]] LimitReference everyNthColumn(const LimitReference& reference, std::size_t step) {
    LimitReference fewer;
    fewer.q = reference.q;
    for (std::size_t column = 0; column < reference.p.size(); column += step) {
        fewer.p.push_back(reference.p[column]);
        const auto first = reference.counts.begin() + static_cast<std::ptrdiff_t>(column) * engine::gridSize;
        fewer.counts.insert(fewer.counts.end(), first, first + engine::gridSize);
    }
    return fewer;
}

// The share of the counts that reach the limit: the view must hold both kinds of point at that count.
[[nodiscard]] double stayingShare(const std::vector<int>& counts, int limit) {
    return static_cast<double>(std::count(counts.begin(), counts.end(), limit)) / static_cast<double>(counts.size());
}

struct LimitPathCase {
    int limit;
    RenderPath path;
};

void PrintTo(const LimitPathCase& limitPath, std::ostream* out) {
    *out << limitPath.limit << " on " << engine::renderPathName(limitPath.path);
}

[[nodiscard]] std::vector<LimitPathCase> everyLimitOnEveryPath() {
    std::vector<LimitPathCase> cases;
    for (const int limit : otherLimits) {
        for (const RenderPath path : engine::renderPaths()) {
            cases.push_back(LimitPathCase{limit, path});
        }
    }
    return cases;
}

class LimitTest : public ::testing::TestWithParam<LimitPathCase> {
protected:
    void SetUp() override {
        if (!engine::isRenderPathAvailable(GetParam().path)) {
            GTEST_SKIP() << lacks(GetParam().path);
        }
    }
};

TEST_P(LimitTest, EverySetOfShortcutsCountsAsThePlainIterationAtThatLimit) {
    const int limit = GetParam().limit;
    for (const ViewCase& view : limitViews) {
        const LimitReference& reference = limitReferenceOf(view, limit);
        for (const KernelCase& kernel : kernelsOf(GetParam().path)) {
            EXPECT_EQ(kernelVerdict(kernel, reference.p, reference.q, reference.counts, nullptr, limit), "")
                << kernel.name << ", " << view.name;
        }
    }
}

// The views hold points of both kinds at every limit from 2 on (at 1 every count is 1), together: the test above
// cannot pass by a kernel that gives every point the limit, or none.
TEST(LimitViewsTest, HoldPointsThatEscapeAndPointsThatStayAtEveryLimit) {
    for (const int limit : otherLimits) {
        std::vector<int> counts;
        for (const ViewCase& view : limitViews) {
            const std::vector<int>& ofView = limitReferenceOf(view, limit).counts;
            counts.insert(counts.end(), ofView.begin(), ofView.end());
        }
        if (limit > 1) {
            EXPECT_GT(stayingShare(counts, limit), 0.2) << limit;
            EXPECT_LT(stayingShare(counts, limit), 0.85) << limit;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitTest, ::testing::ValuesIn(everyLimitOnEveryPath()), [](const auto& testInfo) {
    return std::to_string(testInfo.param.limit) + "_" + std::string(engine::renderPathName(testInfo.param.path));
});

class PortableLimitTest : public ::testing::TestWithParam<int> {};

// The portable lanes, at a fraction of a vector path's speed, on every fiftieth column.
TEST_P(PortableLimitTest, EveryPortableKernelCountsAsThePlainIterationAtThatLimit) {
    const int limit = GetParam();
    std::vector<KernelCase> kernels;
    for (const KernelCase& kernel : portableKernels) {
        addWithEveryShortcutSet(kernel, kernels);
    }
    for (const ViewCase& view : limitViews) {
        const LimitReference reference = everyNthColumn(limitReferenceOf(view, limit), 5);
        for (const KernelCase& kernel : kernels) {
            EXPECT_EQ(kernelVerdict(kernel, reference.p, reference.q, reference.counts, nullptr, limit), "")
                << kernel.name << ", " << view.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, PortableLimitTest, ::testing::ValuesIn(otherLimits),
                         [](const auto& testInfo) { return std::to_string(testInfo.param); });

}  // namespace
