// Every render path, forced in turn, against the plain loop: the same escape counts, picture, progress and stats.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "RecordedDrawing.h"
#include "engine/BitmapSurface.h"
#include "engine/EscapeKernel.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"

namespace {

using engine::RenderPath;
using engine::RenderSettings;
using engine::ViewWindow;

using RowCoordinates = std::array<double, engine::gridSize + engine::columnPadding>;
using ColumnCounts = std::array<int, engine::gridSize + engine::columnPadding>;

constexpr std::array allPaths{RenderPath::plain, RenderPath::sse2, RenderPath::avx2, RenderPath::avx512,
                              RenderPath::neon};

std::string settingsName(const RenderSettings& settings) {
    const std::string path(engine::renderPathName(settings.path));
    return settings.path == RenderPath::plain ? path : path + (settings.shortcuts ? "Shortcuts" : "Iterated");
}

// The plain path has no shortcuts; each vector path with and without them.
std::vector<RenderSettings> allSettings() {
    std::vector<RenderSettings> settings{RenderSettings{RenderPath::plain, false}};
    for (const RenderPath path : {RenderPath::sse2, RenderPath::avx2, RenderPath::avx512, RenderPath::neon}) {
        settings.push_back(RenderSettings{path, false});
        settings.push_back(RenderSettings{path, true});
    }
    return settings;
}

// The counts of one column on a path, every row checked against the plain loop.
void expectColumnMatchesPlain(const RenderSettings& settings, double p, const RowCoordinates& rows,
                              const int* hint = nullptr) {
    ColumnCounts counts{};
    engine::escapeColumn(settings.path, engine::ColumnInput{p, rows.data(), hint, settings.shortcuts}, counts.data());
    for (int y = 0; y < engine::gridSize; ++y) {
        const double q = rows[static_cast<std::size_t>(y)];
        ASSERT_EQ(counts[static_cast<std::size_t>(y)], engine::escapeCount(p, q))
            << std::hexfloat << "c = " << p << " + " << q << " i, row " << y;
    }
}

RowCoordinates gridRows(double min, double max) {
    RowCoordinates rows{};
    for (int y = 0; y < engine::gridSize; ++y) {
        rows[static_cast<std::size_t>(y)] = engine::gridCoordinate(min, max, y);
    }
    return rows;
}

class PathSettingsTest : public ::testing::TestWithParam<RenderSettings> {
protected:
    void SetUp() override {
        if (!engine::isRenderPathAvailable(GetParam().path)) {
            GTEST_SKIP() << "this processor or build lacks " << engine::renderPathName(GetParam().path);
        }
    }
};

struct ViewCase {
    const char* name;
    ViewWindow view;
};

const std::array viewCases{
    ViewCase{"Initial", {-1.5, 0.5, -1.0, 1.0}},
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

class PathViewTest : public ::testing::TestWithParam<std::tuple<RenderSettings, ViewCase>> {
protected:
    void SetUp() override {
        if (!engine::isRenderPathAvailable(settings().path)) {
            GTEST_SKIP() << "this processor or build lacks " << engine::renderPathName(settings().path);
        }
    }
    [[nodiscard]] static const RenderSettings& settings() { return std::get<0>(GetParam()); }
    [[nodiscard]] static const ViewWindow& view() { return std::get<1>(GetParam()).view; }
};

using enginetest::draw;
using enginetest::Drawing;
using enginetest::RecordedProgress;

TEST_P(PathViewTest, GivesThePlainLoopsEscapeCountInEveryPixel) {
    const RowCoordinates rows = gridRows(view().qMin, view().qMax);
    // Each column ordered by the one before, as the drawing does.
    std::array<ColumnCounts, 2> previous{};
    for (int x = 0; x < engine::gridSize; ++x) {
        const double p = engine::gridCoordinate(view().pMin, view().pMax, x);
        ColumnCounts& column = previous[static_cast<std::size_t>(x % 2)];
        for (int y = 0; y < engine::gridSize; ++y) {
            column[static_cast<std::size_t>(y)] = engine::escapeCount(p, rows[static_cast<std::size_t>(y)]);
        }
        const int* hint = x > 0 ? previous[static_cast<std::size_t>(1 - x % 2)].data() : nullptr;
        expectColumnMatchesPlain(settings(), p, rows, hint);
        if (HasFatalFailure()) {
            FAIL() << "column " << x;
        }
    }
}

TEST_P(PathViewTest, DrawsThePlainPictureProgressAndStats) {
    const Drawing plain = draw(view(), RenderSettings{RenderPath::plain, false});
    const Drawing drawing = draw(view(), settings());
    EXPECT_EQ(drawing.stats.iterations, plain.stats.iterations);
    EXPECT_EQ(drawing.progress.positions, plain.progress.positions);
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            ASSERT_EQ(drawing.bitmap.pixel(x, y), plain.bitmap.pixel(x, y)) << "pixel (" << x << ", " << y << ")";
        }
    }
}

// A surface with setPixel alone, and its progress, logging every call in the order it came.
class PixelLog final : public engine::PictureSurface, public engine::ProgressIndicator {
public:
    struct Event {
        int x = 0;
        int y = 0;
        rtl::Color color = 0;
        // -1 for a pixel.
        int position = -1;
    };
    void setPixel(int x, int y, rtl::Color color) override { events.push_back(Event{x, y, color, -1}); }
    void setPosition(int position) override { events.push_back(Event{0, 0, 0, position}); }
    std::vector<Event> events;
};

TEST_P(PathViewTest, ASurfaceWithOnlySetPixelGetsEveryPixelInColumnOrder) {
    const Drawing drawing = draw(view(), settings());
    PixelLog log;
    (void)engine::drawView(view(), log, log, settings());
    ASSERT_EQ(log.events.size(), static_cast<std::size_t>((engine::gridSize + 1) * engine::gridSize));
    auto event = log.events.begin();
    for (int x = 0; x < engine::gridSize; ++x) {
        const double p = engine::gridCoordinate(view().pMin, view().pMax, x);
        for (int y = 0; y < engine::gridSize; ++y, ++event) {
            ASSERT_EQ(event->position, -1) << "column " << x << ", row " << y;
            ASSERT_EQ(event->x, x);
            ASSERT_EQ(event->y, y);
            const double q = engine::gridCoordinate(view().qMin, view().qMax, y);
            ASSERT_EQ(event->color, engine::bandColor(engine::escapeCount(p, q))) << "pixel (" << x << ", " << y << ")";
            // The bitmap's own column setter puts the same colour in the same place.
            ASSERT_EQ(drawing.bitmap.pixel(x, y), event->color) << "pixel (" << x << ", " << y << ")";
        }
        ASSERT_EQ(event->position, engine::progressPosition(x)) << "after column " << x;
        ++event;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, PathViewTest,
                         ::testing::Combine(::testing::ValuesIn(allSettings()), ::testing::ValuesIn(viewCases)),
                         [](const auto& testInfo) {
                             return settingsName(std::get<0>(testInfo.param)) + std::get<1>(testInfo.param).name;
                         });

struct PointCase {
    double p;
    double q;
    int escapeCount;
};

// Points whose counts change with a wrong build flag: the last two when multiply and add are fused.
const std::array knownPoints{PointCase{-1.5, -1.0, 4}, PointCase{10.0, 0.0, 2},
                             PointCase{0x1.999999999999cp-2, 0x1.4395810624dd2p-2, 372},
                             PointCase{0x1.999999999999cp-2, -0x1.4395810624dd4p-2, 500}};

TEST_P(PathSettingsTest, CountsTheKnownPointsInEveryLane) {
    for (const PointCase& point : knownPoints) {
        RowCoordinates rows{};
        rows.fill(point.q);
        ColumnCounts counts{};
        engine::escapeColumn(GetParam().path, engine::ColumnInput{point.p, rows.data(), nullptr, GetParam().shortcuts},
                             counts.data());
        for (int y = 0; y < engine::gridSize; ++y) {
            ASSERT_EQ(counts[static_cast<std::size_t>(y)], point.escapeCount)
                << std::hexfloat << "c = " << point.p << " + " << point.q << " i, row " << y;
        }
    }
}

// A curve of the boundary: the main cardioid c = e^(it) / 2 - e^(2it) / 4 or the period-2 disc
// c = -1 + e^(it) / 4.
enum class Boundary { cardioid, bulb };

struct MarginCase {
    Boundary boundary;
    double angle;
    // The column runs across the boundary from this far inside to this far outside, in q.
    double spread;
};

class MarginTest : public ::testing::TestWithParam<std::tuple<RenderSettings, MarginCase>> {};

TEST_P(MarginTest, PointsAcrossTheBoundaryCountAsThePlainLoop) {
    const auto& [settings, margin] = GetParam();
    if (!engine::isRenderPathAvailable(settings.path)) {
        GTEST_SKIP() << "this processor or build lacks " << engine::renderPathName(settings.path);
    }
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
    const RowCoordinates rows = gridRows(q - margin.spread, q + margin.spread);
    int black = 0;
    for (int y = 0; y < engine::gridSize; ++y) {
        black += engine::escapeCount(p, rows[static_cast<std::size_t>(y)]) == engine::iterationLimit ? 1 : 0;
    }
    // The column really crosses: some rows stay inside, some escape.
    ASSERT_GT(black, 0);
    ASSERT_LT(black, engine::gridSize);
    expectColumnMatchesPlain(settings, p, rows);
}

INSTANTIATE_TEST_SUITE_P(
    Margins, MarginTest,
    ::testing::Combine(
        ::testing::ValuesIn(allSettings()),
        ::testing::Values(MarginCase{Boundary::cardioid, 0.4, 3e-5}, MarginCase{Boundary::cardioid, 1.2, 3e-4},
                          MarginCase{Boundary::cardioid, 1.9, 1e-4}, MarginCase{Boundary::cardioid, 2.6, 3e-3},
                          MarginCase{Boundary::cardioid, 3.0, 3e-4}, MarginCase{Boundary::cardioid, -1.5, 1e-4},
                          MarginCase{Boundary::bulb, 0.7, 1e-2}, MarginCase{Boundary::bulb, 1.6, 1e-4},
                          MarginCase{Boundary::bulb, 2.5, 3e-4}, MarginCase{Boundary::bulb, -2.2, 3e-3})),
    [](const auto& testInfo) {
        return settingsName(std::get<0>(testInfo.param)) + "Case" + std::to_string(testInfo.index % 10);
    });

// Points whose double orbit comes back exactly to a value it held, or sits on the edge of the set.
const std::array periodicPoints{
    PointCase{0.0, 0.0, 500},
    PointCase{-1.0, 0.0, 500},
    PointCase{-2.0, 0.0, 500},
    PointCase{0.0, 1.0, 500},
    PointCase{-1.7548776662466927, 0.0, 500},
    PointCase{-0.12256116687665362, 0.74486176661974424, 500},
    PointCase{-0.15652016683375508, 1.0322471089228318, 500},
    PointCase{0.25, 0.0, 500},
    PointCase{-0.75, 0.0, 500},
    PointCase{-1.25, 0.0, 500},
};

TEST_P(PathSettingsTest, PeriodicAndParabolicPointsCountAsThePlainLoop) {
    for (const PointCase& point : periodicPoints) {
        ASSERT_EQ(engine::escapeCount(point.p, point.q), point.escapeCount) << point.p << " + " << point.q << " i";
        RowCoordinates rows{};
        rows.fill(point.q);
        expectColumnMatchesPlain(GetParam(), point.p, rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathSettingsTest, ::testing::ValuesIn(allSettings()),
                         [](const auto& testInfo) { return settingsName(testInfo.param); });

TEST(RenderPathTest, NamesParseBackToTheirPath) {
    for (const RenderPath path : allPaths) {
        EXPECT_EQ(engine::parseRenderPath(engine::renderPathName(path)), path);
    }
    EXPECT_EQ(engine::parseRenderPath("avx"), std::nullopt);
    EXPECT_EQ(engine::parseRenderPath("AVX2"), std::nullopt);
}

TEST(RenderPathTest, PlainAndTheFastestPathAreAvailable) {
    EXPECT_TRUE(engine::isRenderPathAvailable(RenderPath::plain));
    EXPECT_TRUE(engine::isRenderPathAvailable(engine::fastestRenderPath()));
#if defined(__x86_64__)
    EXPECT_TRUE(engine::isRenderPathAvailable(RenderPath::sse2));
    EXPECT_FALSE(engine::isRenderPathAvailable(RenderPath::neon));
    EXPECT_NE(engine::fastestRenderPath(), RenderPath::plain);
#elif defined(__aarch64__)
    EXPECT_TRUE(engine::isRenderPathAvailable(RenderPath::neon));
    EXPECT_FALSE(engine::isRenderPathAvailable(RenderPath::sse2));
    EXPECT_EQ(engine::fastestRenderPath(), RenderPath::neon);
#endif
}

// The variable is read once per process, so each case runs in a fresh one.
int defaultPathWith(const char* value) {
    setenv("MANDELBROT_RENDER_PATH", value, 1);
    return static_cast<int>(engine::defaultRenderSettings().path);
}

TEST(RenderPathDeathTest, EnvironmentVariableForcesAnAvailablePath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(defaultPathWith("plain") + 10), ::testing::ExitedWithCode(10), "");
    for (const RenderPath path : allPaths) {
        if (engine::isRenderPathAvailable(path)) {
            const std::string name(engine::renderPathName(path));
            EXPECT_EXIT(std::exit(defaultPathWith(name.c_str()) + 10),
                        ::testing::ExitedWithCode(static_cast<int>(path) + 10), "")
                << name;
        }
    }
}

TEST(RenderPathDeathTest, UnknownNameFallsBackToTheFastestPath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(defaultPathWith("avx1024") + 10),
                ::testing::ExitedWithCode(static_cast<int>(engine::fastestRenderPath()) + 10), "");
}

}  // namespace
