// Pictures of any size on every path, with and without short cuts, on one thread and on several, against the
// plain loop computed apart from the engine; the rows' order and pieces, the values stored, the watch's stop and a
// failing sink.
#include "engine/BandRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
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

// Every row of the file as the sink got it, in the order written, as the values the drawing stored; the pieces'
// numbers in the order written, and the calls that ran on more than one thread at once.
class RecordedRows final : public engine::RowSink {
public:
    void encodeRows(const engine::PixelRows& rows, engine::EncodedRows& encoded) const override {
        // The piece's number, then each row's values one after another, four bytes each.
        encoded.checksum = static_cast<std::uint32_t>(rows.piece);
        encoded.length = rows.rows.size();
        encoded.bytes.clear();
        for (const std::uint8_t* row : rows.rows) {
            for (int x = 0; x < rows.width; ++x) {
                std::uint32_t value = 0;
                if (rows.valueBytes == 1) {
                    value = row[x];
                } else {
                    std::memcpy(&value, row + static_cast<std::size_t>(x) * sizeof(value), sizeof(value));
                }
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
                encoded.bytes.insert(encoded.bytes.end(), bytes, bytes + sizeof(value));
            }
        }
        if (rows.last) {
            ++lastPieces_;
        }
    }

    void writeRows(const engine::EncodedRows& encoded) override {
        pieces.push_back(static_cast<int>(encoded.checksum));
        const std::size_t rowBytes = encoded.length == 0 ? 0 : encoded.bytes.size() / encoded.length;
        for (std::size_t row = 0; row < encoded.length; ++row) {
            std::vector<std::uint32_t> values(rowBytes / sizeof(std::uint32_t));
            std::memcpy(values.data(), encoded.bytes.data() + row * rowBytes, rowBytes);
            written.push_back(std::move(values));
        }
    }

    [[nodiscard]] int lastPieces() const { return lastPieces_; }

    std::vector<std::vector<std::uint32_t>> written;
    std::vector<int> pieces;

private:
    mutable std::atomic<int> lastPieces_ = 0;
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

// A format's own value of each count, one byte, as a palette's index would be: a table that tells neighbouring
// counts apart.
std::vector<std::uint8_t> byteValues() {
    std::vector<std::uint8_t> values(engine::iterationLimit + 1);
    for (std::size_t count = 0; count < values.size(); ++count) {
        values[count] = static_cast<std::uint8_t>(count * 37 % 251);
    }
    return values;
}

// How the file stores the rows and what the drawing stores of each count.
struct Layout {
    engine::RowOrder rows;
    bool byteValues;
};

const std::vector<Layout> layouts{
    {engine::RowOrder::topDown, true},
    {engine::RowOrder::bottomUp, true},
    {engine::RowOrder::topDown, false},
    {engine::RowOrder::bottomUp, false},
};

const reference::Picture& expected(const PictureCase& picture, int iterations = engine::iterationLimit) {
    static std::map<std::tuple<double, double, double, double, int, int, int>, reference::Picture> cache;
    const engine::ViewWindow& view = picture.view;
    const auto key = std::tuple(view.pMin, view.pMax, view.qMin, view.qMax, picture.width, picture.height, iterations);
    auto found = cache.find(key);
    if (found == cache.end()) {
        found = cache
                    .emplace(key, reference::picture(view.pMin, view.pMax, view.qMin, view.qMax, picture.width,
                                                     picture.height, iterations))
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
        for (const Layout& layout : layouts) {
            const engine::RowOrder order = layout.rows;
            SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", " +
                         (order == engine::RowOrder::topDown ? "top down" : "bottom up") +
                         (layout.byteValues ? ", values of a byte" : ", counts"));
            const std::vector<std::uint8_t> values = layout.byteValues ? byteValues() : std::vector<std::uint8_t>{};
            RecordedRows rows;
            RecordedWatch watch;
            const std::optional<engine::DrawStats> stats = engine::drawPicture(
                picture.view, {picture.width, picture.height}, {settings, threads, order, values, {}}, rows, watch);
            ASSERT_TRUE(stats.has_value());
            EXPECT_EQ(stats->iterations, reference.iterations);
            ASSERT_EQ(rows.written.size(), static_cast<std::size_t>(picture.height));
            // Pieces of a fifth of a band each, written in order, the last one said to be last.
            std::vector<int> pieces(static_cast<std::size_t>((picture.height + 99) / 100));
            std::iota(pieces.begin(), pieces.end(), 0);
            EXPECT_EQ(rows.pieces, pieces);
            EXPECT_EQ(rows.lastPieces(), 1);
            for (int y = 0; y < picture.height; ++y) {
                std::vector<std::uint32_t> row;
                for (int x = 0; x < picture.width; ++x) {
                    const int count =
                        reference.counts[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                         static_cast<std::size_t>(x)];
                    row.push_back(layout.byteValues ? values[static_cast<std::size_t>(count)]
                                                    : static_cast<std::uint32_t>(count));
                }
                const int written = order == engine::RowOrder::topDown ? y : picture.height - 1 - y;
                ASSERT_EQ(rows.written[static_cast<std::size_t>(written)], row) << "row " << y;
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

class BandRendererCountTest : public ::testing::TestWithParam<DrawingCase> {};

// Other counts than the window's: the grid's kernel at the picture's count in every band and tile, the mirrored
// halves among them, as the plain loop at that count.
TEST_P(BandRendererCountTest, EveryPixelIsThePlainLoopsAtThePicturesCount) {
    RenderSettings settings = GetParam().settings;
    if (!engine::isRenderPathAvailable(settings.path)) {
        GTEST_SKIP() << "this processor lacks the " << engine::renderPathName(settings.path) << " path";
    }
    for (const int iterations : {1, 9, 501, 2000}) {
        for (const PictureCase& picture : {pictures[3], pictures[4], pictures[5], pictures[7]}) {
            SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", " +
                         std::to_string(iterations) + " iterations");
            const reference::Picture& reference = expected(picture, iterations);
            RecordedRows rows;
            RecordedWatch watch;
            engine::PictureSettings drawing{settings, GetParam().threads, engine::RowOrder::topDown, {}, {}};
            drawing.iterations = iterations;
            const std::optional<engine::DrawStats> stats =
                engine::drawPicture(picture.view, {picture.width, picture.height}, drawing, rows, watch);
            ASSERT_TRUE(stats.has_value());
            EXPECT_EQ(stats->iterations, reference.iterations);
            ASSERT_EQ(rows.written.size(), static_cast<std::size_t>(picture.height));
            for (int y = 0; y < picture.height; ++y) {
                const auto first = reference.counts.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
                ASSERT_EQ(rows.written[static_cast<std::size_t>(y)],
                          std::vector<std::uint32_t>(first, first + picture.width))
                    << "row " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, BandRendererCountTest, ::testing::ValuesIn(everyDrawing()),
                         [](const ::testing::TestParamInfo<DrawingCase>& param) { return param.param.name; });

// A kernel of its own through the seam of tile counters: the count of pixel (x, y) is a function of its place, so
// that a tile drawn at the wrong place, twice or not at all shows; the counters made, and the tiles each counted.
class PlaceCounter final : public engine::TileCounter {
public:
    explicit PlaceCounter(std::atomic<int>& tiles) : tiles_(tiles) {}

    [[nodiscard]] static int countAt(int x, int y) { return (x * 7 + y * 3) % engine::iterationLimit + 1; }

    void countTile(const engine::TileArea& tile, engine::ColumnSink& sink) override {
        std::vector<int> counts(engine::gridSize);
        for (int column = 0; column < tile.columns; ++column) {
            for (int row = 0; row < tile.rows; ++row) {
                counts[static_cast<std::size_t>(row)] = countAt(tile.firstColumn + column, tile.firstRow + row);
            }
            sink.takeColumn(column, counts.data());
        }
        ++tiles_;
    }

private:
    std::atomic<int>& tiles_;
};

TEST(BandRendererCounterTest, ATileCounterOfItsOwnCountsEveryPixelOnceOneCounterAThread) {
    // Rows that do not mirror, bands and tiles cut short; one thread and several.
    const engine::ViewWindow view{-1.5, 0.5, -1.0, 0.9};
    const int width = 1300;
    const int height = 1234;
    for (const int threads : {1, 4}) {
        std::atomic<int> counters = 0;
        std::atomic<int> tiles = 0;
        engine::PictureSettings settings{
            engine::renderSettingsFor(nullptr), threads, engine::RowOrder::topDown, {}, {}};
        settings.tileCounters = [&] {
            ++counters;
            return std::make_unique<PlaceCounter>(tiles);
        };
        RecordedRows rows;
        RecordedWatch watch;
        const auto stats = engine::drawPicture(view, {width, height}, settings, rows, watch);
        ASSERT_TRUE(stats.has_value());
        std::int64_t iterations = 0;
        ASSERT_EQ(rows.written.size(), static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            std::vector<std::uint32_t> row;
            for (int x = 0; x < width; ++x) {
                row.push_back(static_cast<std::uint32_t>(PlaceCounter::countAt(x, y)));
                iterations += PlaceCounter::countAt(x, y);
            }
            ASSERT_EQ(rows.written[static_cast<std::size_t>(y)], row) << "row " << y << ", " << threads << " threads";
        }
        EXPECT_EQ(stats->iterations, iterations) << threads << " threads";
        EXPECT_EQ(counters, threads);
        EXPECT_GT(tiles, counters) << "each counter counts many tiles";
    }
}

// A picture too small to give every thread 65,536 pixels is drawn on fewer: one counter for each thread that draws.
TEST(BandRendererCounterTest, ASmallPictureIsDrawnOnFewerThreads) {
    struct Case {
        int width;
        int height;
        int threads;
        int drawing;
    };
    for (const Case& picture : {Case{100, 100, 8, 1}, Case{256, 511, 8, 1}, Case{256, 512, 8, 2},
                                Case{1000, 1000, 8, 8}, Case{1000, 1000, 20, 15}}) {
        std::atomic<int> counters = 0;
        std::atomic<int> tiles = 0;
        engine::PictureSettings settings{
            engine::renderSettingsFor(nullptr), picture.threads, engine::RowOrder::topDown, {}, {}};
        settings.tileCounters = [&] {
            ++counters;
            return std::make_unique<PlaceCounter>(tiles);
        };
        RecordedRows rows;
        RecordedWatch watch;
        ASSERT_TRUE(
            engine::drawPicture({-1.5, 0.5, -1.0, 0.9}, {picture.width, picture.height}, settings, rows, watch));
        EXPECT_EQ(counters, picture.drawing) << picture.width << " x " << picture.height << " on " << picture.threads;
    }
}

// Stops at the first look once a given number of rows is written, and notes how many were written by then.
class StopAfterRows final : public engine::DrawingWatch, public engine::RowSink {
public:
    explicit StopAfterRows(int rows) : rows_(rows) {}

    void encodeRows(const engine::PixelRows& rows, engine::EncodedRows& encoded) const override {
        encoded.length = rows.rows.size();
    }
    void writeRows(const engine::EncodedRows& encoded) override { handed += static_cast<int>(encoded.length); }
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
        const auto stats = engine::drawPicture(
            seahorseView, {2000, 3000},
            {engine::renderSettingsFor(nullptr), threads, engine::RowOrder::topDown, {}, {}}, stop, stop);
        EXPECT_FALSE(stats.has_value());
        // The watch is asked after every piece, a fifth of a band.
        EXPECT_GE(stop.handedAtStop, 700) << threads << " threads";
        EXPECT_LT(stop.handedAtStop, 700 + engine::gridSize / 5) << threads << " threads";
        EXPECT_EQ(stop.handed, stop.handedAtStop) << threads << " threads";
    }
}

// Fails once a given number of rows has come, and counts the calls after that.
class FailingRows final : public engine::RowSink {
public:
    void encodeRows(const engine::PixelRows& rows, engine::EncodedRows& encoded) const override {
        encoded.length = rows.rows.size();
    }
    void writeRows(const engine::EncodedRows& encoded) override {
        const auto count = static_cast<int>(encoded.length);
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
        EXPECT_THROW(
            static_cast<void>(engine::drawPicture(
                seahorseView, {2000, 3000},
                {engine::renderSettingsFor(nullptr), threads, engine::RowOrder::topDown, {}, {}}, rows, watch)),
            std::runtime_error);
        EXPECT_GE(rows.handed, FailingRows::failAt) << threads << " threads";
        EXPECT_EQ(rows.callsAfterFailure, 0) << threads << " threads";
    }
}

}  // namespace
