// Pictures of any size on every path, with and without short cuts, on one thread and on several, against the
// plain loop computed apart from the engine; the rows' order, the watch's stop and a failing sink.
#include "engine/BandRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "ReferencePicture.h"
#include "engine/RenderPath.h"

namespace {

using engine::RenderPath;
using engine::RenderSettings;
using engine::Shortcuts;

// Every row as the sink got it, in the order it came, its pixels read back to red, green and blue from the layout,
// and the rows whose padding is not all zeros.
class RecordedRows final : public engine::RowSink {
public:
    RecordedRows(int width, const engine::PixelLayout& layout)
        : pixelBytes_(static_cast<std::size_t>(width) * 3),
          rowBytes_(engine::rowBytes(layout, width)),
          bgr_(layout.channels == engine::ChannelOrder::bgr) {}

    void takeRows(const std::uint8_t* bytes, int count) override {
        for (int row = 0; row < count; ++row, bytes += rowBytes_) {
            std::vector<std::uint8_t> rgb(bytes, bytes + pixelBytes_);
            if (bgr_) {
                for (std::size_t at = 0; at < rgb.size(); at += 3) {
                    std::swap(rgb[at], rgb[at + 2]);
                }
            }
            rows.push_back(std::move(rgb));
            if (std::any_of(bytes + pixelBytes_, bytes + rowBytes_, [](std::uint8_t byte) { return byte != 0; })) {
                ++badPadding;
            }
        }
    }

    std::vector<std::vector<std::uint8_t>> rows;
    int badPadding = 0;

private:
    std::size_t pixelBytes_;
    std::size_t rowBytes_;
    bool bgr_;
};

// Lets the drawing run to its end and keeps what it heard.
class RecordedWatch final : public engine::DrawingWatch {
public:
    bool keepDrawing(double done) override {
        seen.push_back(done);
        return true;
    }

    std::vector<double> seen;
};

struct PictureCase {
    engine::ViewWindow view;
    int width;
    int height;
};

const engine::ViewWindow initialView{-1.5, 0.5, -1.0, 1.0};
const engine::ViewWindow seahorseView{-0.7463, -0.7413, 0.1102, 0.1152};

// One column, one row, bands cut short, tiles and a part of one, bounds the wrong way round. The initial view's rows
// mirror each other exactly at 701, 503, 1001 and 1400 rows, so that only its top half is drawn (an odd and an
// even number of rows, in one band and in two), but for one pair at 523 rows.
const std::vector<PictureCase> pictures{
    {initialView, 1, 1},
    {initialView, 1, 523},
    {seahorseView, 523, 1},
    {initialView, 3, 701},
    {seahorseView, 701, 3},
    {initialView, 515, 503},
    {{0.5, -1.5, 1.0, -1.0}, 61, 1001},
    {initialView, 29, 1400},
};

// PNG's layout, BMP's, and each of their differences alone.
const std::vector<engine::PixelLayout> layouts{
    {engine::RowOrder::topDown, engine::ChannelOrder::rgb, 1},
    {engine::RowOrder::bottomUp, engine::ChannelOrder::bgr, 4},
    {engine::RowOrder::bottomUp, engine::ChannelOrder::rgb, 1},
    {engine::RowOrder::topDown, engine::ChannelOrder::bgr, 1},
    {engine::RowOrder::topDown, engine::ChannelOrder::rgb, 4},
};

const reference::Picture& expected(const PictureCase& picture) {
    static std::map<std::tuple<double, double, double, double, int, int>, reference::Picture> cache;
    const engine::ViewWindow& view = picture.view;
    const auto key = std::tuple(view.pMin, view.pMax, view.qMin, view.qMax, picture.width, picture.height);
    auto found = cache.find(key);
    if (found == cache.end()) {
        found = cache
                    .emplace(key, reference::picture(view.pMin, view.pMax, view.qMin, view.qMax, picture.width,
                                                     picture.height))
                    .first;
    }
    return found->second;
}

// A path with or without short cuts, on a number of threads.
struct DrawingCase {
    std::string name;
    RenderSettings settings;
    int threads = 1;
};

// Test names and messages show the case's name, not its bytes.
void PrintTo(const DrawingCase& drawing, std::ostream* out) {
    *out << drawing.name;
}

class BandRendererTest : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(BandRendererTest, EveryPixelIsThePlainLoopsAtItsGridPoint) {
    const RenderSettings settings = GetParam().settings;
    const int threads = GetParam().threads;
    if (!engine::isRenderPathAvailable(settings.path)) {
        GTEST_SKIP() << "this processor lacks the " << engine::renderPathName(settings.path) << " path";
    }
    for (const PictureCase& picture : pictures) {
        const reference::Picture& reference = expected(picture);
        for (const engine::PixelLayout& layout : layouts) {
            const engine::RowOrder order = layout.rows;
            SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", " +
                         (order == engine::RowOrder::topDown ? "top down" : "bottom up") +
                         (layout.channels == engine::ChannelOrder::rgb ? ", RGB" : ", BGR") + ", rows padded to " +
                         std::to_string(layout.rowAlignment));
            RecordedRows rows(picture.width, layout);
            RecordedWatch watch;
            const std::optional<engine::DrawStats> stats = engine::drawPicture(
                picture.view, {picture.width, picture.height}, {settings, threads, layout}, rows, watch);
            ASSERT_TRUE(stats.has_value());
            EXPECT_EQ(stats->iterations, reference.iterations);
            ASSERT_EQ(rows.rows.size(), static_cast<std::size_t>(picture.height));
            EXPECT_EQ(rows.badPadding, 0);
            for (int y = 0; y < picture.height; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) * 3;
                const std::vector<std::uint8_t> row(reference.rgb.begin() + static_cast<std::ptrdiff_t>(at),
                                                    reference.rgb.begin() + static_cast<std::ptrdiff_t>(at) +
                                                        static_cast<std::ptrdiff_t>(picture.width) * 3);
                const int handed = order == engine::RowOrder::topDown ? y : picture.height - 1 - y;
                ASSERT_EQ(rows.rows[static_cast<std::size_t>(handed)], row) << "row " << y;
            }
            ASSERT_FALSE(watch.seen.empty());
            EXPECT_TRUE(std::is_sorted(watch.seen.begin(), watch.seen.end()));
            EXPECT_EQ(watch.seen.back(), 1.0);
        }
    }
}

// Every path, with and without short cuts, on one thread and on three: "avx512WithShortcuts_3Threads".
std::vector<DrawingCase> everyDrawing() {
    std::vector<DrawingCase> cases;
    for (const int threads : {1, 3}) {
        const std::string onThreads = threads == 1 ? "_1Thread" : "_" + std::to_string(threads) + "Threads";
        for (const RenderPath path : engine::renderPaths()) {
            const std::string name(engine::renderPathName(path));
            cases.push_back({name + onThreads, {path, Shortcuts::none}, threads});
            if (path != RenderPath::plain) {
                cases.push_back({name + "WithShortcuts" += onThreads, {path, Shortcuts::all}, threads});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Drawings, BandRendererTest, ::testing::ValuesIn(everyDrawing()),
                         [](const ::testing::TestParamInfo<DrawingCase>& param) { return param.param.name; });

// Stops at the first look once a given number of rows is handed out, and notes how many were handed out by then.
class StopAfterRows final : public engine::DrawingWatch, public engine::RowSink {
public:
    explicit StopAfterRows(int rows) : rows_(rows) {}

    void takeRows(const std::uint8_t* /*rows*/, int count) override { handed += count; }
    bool keepDrawing(double /*done*/) override {
        if (handed >= rows_ && handedAtStop < 0) {
            handedAtStop = handed;
        }
        return handed < rows_;
    }

    int handed = 0;
    int handedAtStop = -1;

private:
    int rows_;
};

TEST(BandRendererStopTest, AWatchThatSaysStopEndsTheDrawingThereOnEveryThread) {
    for (const int threads : {1, 4}) {
        StopAfterRows stop(700);
        const auto stats =
            engine::drawPicture(seahorseView, {2000, 3000}, {engine::renderSettingsFor(nullptr), threads}, stop, stop);
        EXPECT_FALSE(stats.has_value());
        // The watch is asked after every run of rows, a band's at most.
        EXPECT_GE(stop.handedAtStop, 700) << threads << " threads";
        EXPECT_LT(stop.handedAtStop, 700 + engine::gridSize) << threads << " threads";
        EXPECT_EQ(stop.handed, stop.handedAtStop) << threads << " threads";
    }
}

// Fails once a given number of rows has come, and counts the calls after that.
class FailingRows final : public engine::RowSink {
public:
    void takeRows(const std::uint8_t* /*rows*/, int count) override {
        if (handed >= failAt) {
            ++callsAfterFailure;
            return;
        }
        handed += count;
        if (handed >= failAt) {
            throw std::runtime_error("disk full");
        }
    }

    static constexpr int failAt = 600;
    int handed = 0;
    int callsAfterFailure = 0;
};

TEST(BandRendererStopTest, TheSinksExceptionStopsEveryThreadAndComesOut) {
    for (const int threads : {1, 4}) {
        FailingRows rows;
        RecordedWatch watch;
        EXPECT_THROW(static_cast<void>(engine::drawPicture(seahorseView, {2000, 3000},
                                                           {engine::renderSettingsFor(nullptr), threads}, rows, watch)),
                     std::runtime_error);
        EXPECT_GE(rows.handed, FailingRows::failAt) << threads << " threads";
        EXPECT_EQ(rows.callsAfterFailure, 0) << threads << " threads";
    }
}

}  // namespace
