// Pictures of any size: bands of gridSize rows, cut into tiles of columns for the column kernel, drawn by a pool of
// threads straight into the file's layout, and handed out in order.
#include "engine/BandRenderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/EscapeKernel.h"
#include "rtl/LargeBuffer.h"

namespace engine {
namespace {

constexpr int bytesPerPixel = 3;
// A tile's counts are gathered this many columns at a time before they are written.
constexpr int stripColumns = 32;
// Columns per call of the kernel: a band holds at least tilesPerThread tiles for each thread, so that the threads
// share it out evenly and its slowest tile holds up little, in tiles of whole strips between these bounds. Each call
// sets up the rows that repeat and clears its state of some 100 KB, about 10 µs, which 64 columns (32000 pixels)
// bring to a few per cent of the cheapest views' drawing, and 512 to less than one (LARGE_PICTURES.md).
constexpr int tilesPerThread = 4;
constexpr int leastTileColumns = 64;
constexpr int mostTileColumns = 512;
// The bands in flight: enough for a tile per thread, the band being handed out and one more, so that no thread
// waits for room behind a slow tile; no more than the budget of bytes holds, but two whatever their size, so that
// one is drawn while the other is handed out. A band of 20000 columns takes 30 MB, one of 65535 columns 98 MB. A
// picture whose bottom half mirrors its top is drawn by halves only where the drawn half fits in the budget.
constexpr std::size_t bandBudget = std::size_t{128} << 20U;
constexpr int spareBands = 2;
constexpr int leastBandsInFlight = 2;
// The rows go to the sink in runs of at most this many bytes: few calls of the system for a file that takes them
// as they are, and short enough for a compressor to take them between two looks at the watch.
constexpr std::size_t runBytes = std::size_t{4} << 20U;
// The rows that pad the last band lie far outside the set, where every point escapes at the first step.
constexpr double paddingRow = 1000.0;
constexpr auto watchInterval = std::chrono::milliseconds(100);

using PixelBytes = std::array<std::uint8_t, bytesPerPixel>;

// The band colour of every count, as the layout stores its bytes.
std::array<PixelBytes, iterationLimit + 1> layoutColors(ChannelOrder channels) {
    std::array<PixelBytes, iterationLimit + 1> table{};
    for (std::size_t count = 0; count < table.size(); ++count) {
        const rtl::Color color = bandColors()[count];
        const auto red = static_cast<std::uint8_t>(color);
        const auto green = static_cast<std::uint8_t>(color >> 8U);
        const auto blue = static_cast<std::uint8_t>(color >> 16U);
        table[count] = channels == ChannelOrder::rgb ? PixelBytes{red, green, blue} : PixelBytes{blue, green, red};
    }
    return table;
}

// The columns of a tile for a picture of that width on that many threads.
int tileColumnsFor(int width, int threads) {
    const int even = width / (tilesPerThread * std::max(threads, 1)) / stripColumns * stripColumns;
    return std::clamp(even, leastTileColumns, mostTileColumns);
}

// Whether the coordinate of every row below the middle is the exact negation of its mirror image's above it.
bool mirrorsItsTopHalf(std::span<const double> rows) {
    const auto height = rows.size();
    for (std::size_t row = 0; row < height / 2; ++row) {
        if (!(rows[height - 1 - row] == -rows[row])) {
            return false;
        }
    }
    return height > 1;
}

// A band's rows as they go out: the first `rows` of its buffer, forward or backward; and whether its slot is free
// afterwards.
struct HandOut {
    int position = 0;
    int rows = 0;
    bool backward = false;
    bool freesSlot = true;
};

// The coordinates of the picture's columns and of each band's rows, padded as the kernel reads them, its tiles, the
// layout its pixels are written in, and the order its bands go out in.
class BandGrid {
public:
    static constexpr int rowStride = gridSize + columnPadding;

    BandGrid(const ViewWindow& view, PictureSize size, const PictureSettings& settings)
        : size_(size),
          tileColumns_(tileColumnsFor(size.width, settings.threads)),
          layout_(settings.layout),
          rowBytes_(engine::rowBytes(settings.layout, size.width)),
          colors_(layoutColors(settings.layout.channels)),
          tilesPerBand_((size.width + tileColumns_ - 1) / tileColumns_),
          columns_(static_cast<std::size_t>(size.width)),
          shortcuts_(settings.render.shortcuts) {
        // A single column or row has the divisor 1, which puts it at the min bound.
        const int columnDivisor = std::max(size.width - 1, 1);
        const int rowDivisor = std::max(size.height - 1, 1);
        for (int x = 0; x < size.width; ++x) {
            columns_[static_cast<std::size_t>(x)] = gridCoordinate(view.pMin, view.pMax, x, columnDivisor);
        }
        std::vector<double> gridRows(static_cast<std::size_t>(size.height));
        for (int y = 0; y < size.height; ++y) {
            gridRows[static_cast<std::size_t>(y)] = gridCoordinate(view.qMin, view.qMax, y, rowDivisor);
        }
        path_ = pathForGrid(settings.render.path, columns_, gridRows);
        // The short cut of rows that repeat, as the vector kernels take it inside a band, taken across the picture:
        // where each row below the middle mirrors one above it exactly, it has that row's counts (FAST_RENDERING.md,
        // "Rows that repeat"), and only the top half and the middle row are drawn, each row handed out twice. The
        // drawn rows are all kept until their mirror images have gone out, so only where they fit in the budget.
        const int topHalf = (size.height + 1) / 2;
        const auto keptBytes = static_cast<std::size_t>(bandsOf(topHalf)) * gridSize * rowBytes_;
        mirrored_ = path_ != RenderPath::plain && has(shortcuts_, Shortcuts::repeatedRows) && keptBytes <= bandBudget &&
                    mirrorsItsTopHalf(gridRows);
        drawnRows_ = mirrored_ ? topHalf : size.height;
        bandCount_ = bandsOf(drawnRows_);
        rows_.assign(static_cast<std::size_t>(bandCount_) * rowStride, 0.0);
        for (int band = 0; band < bandCount_; ++band) {
            const std::span<double> rows(rows_.data() + static_cast<std::size_t>(band) * rowStride, gridSize);
            const auto first = gridRows.begin() + static_cast<std::ptrdiff_t>(band) * gridSize;
            const auto end = std::copy(first, first + bandRows(band), rows.begin());
            std::fill(end, rows.end(), paddingRow);
        }
    }

    [[nodiscard]] PictureSize size() const noexcept { return size_; }
    [[nodiscard]] const PixelLayout& layout() const noexcept { return layout_; }
    [[nodiscard]] const std::array<PixelBytes, iterationLimit + 1>& colors() const noexcept { return colors_; }
    [[nodiscard]] int bandCount() const noexcept { return bandCount_; }
    [[nodiscard]] int tilesPerBand() const noexcept { return tilesPerBand_; }
    [[nodiscard]] int tileCount() const noexcept { return bandCount_ * tilesPerBand_; }
    [[nodiscard]] int tileStart(int tile) const noexcept { return tile * tileColumns_; }
    [[nodiscard]] int tileWidth(int tile) const noexcept {
        return std::min(tileColumns_, size_.width - tile * tileColumns_);
    }
    [[nodiscard]] bool mirrored() const noexcept { return mirrored_; }
    [[nodiscard]] int bandRows(int band) const noexcept { return std::min(gridSize, drawnRows_ - band * gridSize); }
    // The band's first rows that have a mirror image below the middle, which takes their pixels.
    [[nodiscard]] int mirroredRows(int band) const noexcept {
        return mirrored_ ? std::clamp(size_.height / 2 - band * gridSize, 0, bandRows(band)) : 0;
    }
    // Whether a band's buffer holds its rows from the last: where the file stores them bottom up and each goes out
    // once.
    [[nodiscard]] bool rowsReversed() const noexcept { return !mirrored_ && layout_.rows == RowOrder::bottomUp; }
    [[nodiscard]] std::size_t rowBytes() const noexcept { return rowBytes_; }
    [[nodiscard]] std::size_t bandBytes(int band) const noexcept {
        return rowBytes_ * static_cast<std::size_t>(bandRows(band));
    }
    // The band drawn at that position: in the file's order, or from the top where the picture is mirrored.
    [[nodiscard]] int bandAt(int position) const noexcept {
        return rowsReversed() ? bandCount_ - 1 - position : position;
    }

    // The bands in the file's order. Mirrored, the rows that the file stores first are those of the drawn half
    // from the top (the mirror images of the bottom rows, bottom up, or the top rows themselves), and the rest
    // follow from the middle back to the top.
    [[nodiscard]] std::vector<HandOut> handOutOrder() const {
        std::vector<HandOut> order;
        if (!mirrored_) {
            for (int position = 0; position < bandCount_; ++position) {
                order.push_back(HandOut{position, bandRows(bandAt(position))});
            }
            return order;
        }
        const bool topDown = layout_.rows == RowOrder::topDown;
        const int forward = topDown ? drawnRows_ : size_.height / 2;
        const int backward = topDown ? size_.height / 2 : drawnRows_;
        for (int band = 0; band < bandCount_; ++band) {
            if (const int rows = std::min(bandRows(band), forward - band * gridSize); rows > 0) {
                order.push_back(HandOut{band, rows, false, false});
            }
        }
        for (int band = bandCount_ - 1; band >= 0; --band) {
            if (const int rows = std::min(bandRows(band), backward - band * gridSize); rows > 0) {
                order.push_back(HandOut{band, rows, true, false});
            }
        }
        return order;
    }

    // The escape counts of the tile's columns in the band's rows, into sink.
    void countTile(int band, int tile, ColumnSink& sink) const {
        const int first = tileStart(tile);
        const ColumnsInput input{columns_.data() + first, tileWidth(tile),
                                 rows_.data() + static_cast<std::size_t>(band) * rowStride, nullptr, shortcuts_};
        escapeColumns(path_, input, sink);
    }

private:
    [[nodiscard]] static int bandsOf(int rows) noexcept { return (rows + gridSize - 1) / gridSize; }

    PictureSize size_;
    int tileColumns_;
    PixelLayout layout_;
    std::size_t rowBytes_;
    std::array<PixelBytes, iterationLimit + 1> colors_;
    int tilesPerBand_;
    std::vector<double> columns_;
    Shortcuts shortcuts_;
    RenderPath path_ = RenderPath::plain;
    bool mirrored_ = false;
    // The rows drawn: all of them, or the top half and the middle row.
    int drawnRows_ = 0;
    int bandCount_ = 0;
    std::vector<double> rows_;
};

// One of the bands in flight: its pixels, in the file's layout, while its tiles are drawn and until it is handed
// out. The buffer stays with the slot for the bands that come after.
struct BandSlot {
    std::unique_ptr<std::uint8_t[]> pixels;
    // The band's position in the order of drawing, once its first tile is taken.
    int position = -1;
    int tilesLeft = 0;
};

struct Tile {
    // The band and the tile within it.
    int band = 0;
    int index = 0;
    BandSlot* slot = nullptr;
};

struct DrawnTile {
    Tile tile;
    std::int64_t iterations = 0;
};

// A tile's counts into its band's pixels, the padding rows left out. The counts of a strip of columns are gathered
// first and then written row by row: a column straight down the band's rows would touch a cache line and a page per
// pixel, which took half the time of the initial view's drawing.
class TilePixels final : public ColumnSink {
public:
    TilePixels(const BandGrid& grid, const Tile& tile)
        : colors_(grid.colors()),
          rows_(grid.bandRows(tile.band)),
          mirroredRows_(grid.mirroredRows(tile.band)),
          columns_(grid.tileWidth(tile.index)),
          rowStep_(grid.rowsReversed() ? -static_cast<std::ptrdiff_t>(grid.rowBytes())
                                       : static_cast<std::ptrdiff_t>(grid.rowBytes())),
          // The band's first row as the kernel counts it, which a buffer of rows bottom up holds last.
          first_(tile.slot->pixels.get() + (rowStep_ > 0 ? 0 : grid.rowBytes() * static_cast<std::size_t>(rows_ - 1)) +
                 static_cast<std::size_t>(grid.tileStart(tile.index)) * bytesPerPixel),
          // The tile that ends the rows writes their padding.
          padding_(tile.index == grid.tilesPerBand() - 1
                       ? grid.rowBytes() - static_cast<std::size_t>(grid.size().width) * bytesPerPixel
                       : 0) {}

    void takeColumn(int column, const int* counts) override {
        const int inStrip = column % stripColumns;
        std::copy_n(counts, rows_, strip_[static_cast<std::size_t>(inStrip)].begin());
        if (inStrip == stripColumns - 1 || column == columns_ - 1) {
            writeStrip(column - inStrip, inStrip + 1);
        }
    }

    // The counts of the tile's pixels, its rows' mirror images included.
    [[nodiscard]] std::int64_t iterations() const noexcept { return iterations_; }

private:
    void writeStrip(int firstColumn, int columns) {
        const bool ending = firstColumn + columns == columns_ && padding_ > 0;
        // Locals, not members: the byte stores below may alias any member, which would then be stored and loaded
        // again at every pixel (a third of the writing's time).
        const PixelBytes* const colors = colors_.data();
        std::int64_t iterations = 0;
        std::uint8_t* row = first_ + static_cast<std::size_t>(firstColumn) * bytesPerPixel;
        for (int y = 0; y < rows_; ++y, row += rowStep_) {
            std::uint8_t* pixel = row;
            std::int64_t rowIterations = 0;
            for (int x = 0; x < columns; ++x, pixel += bytesPerPixel) {
                const int count = strip_[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
                rowIterations += count;
                std::memcpy(pixel, colors[count].data(), bytesPerPixel);
            }
            iterations += y < mirroredRows_ ? 2 * rowIterations : rowIterations;
            if (ending) {
                std::memset(pixel, 0, padding_);
            }
        }
        iterations_ += iterations;
    }

    const std::array<PixelBytes, iterationLimit + 1>& colors_;
    int rows_;
    int mirroredRows_;
    int columns_;
    std::ptrdiff_t rowStep_;
    std::uint8_t* first_;
    std::size_t padding_;
    std::int64_t iterations_ = 0;
    std::array<std::array<int, gridSize>, stripColumns> strip_{};
};

// The tiles in the order of handing out and the bands in flight, shared by the drawing threads under one lock, taken
// once a tile. The bands' buffers are made here, on the calling thread, and kept until the drawing ends.
class BandQueue {
public:
    BandQueue(const BandGrid& grid, int threads) : grid_(grid), slots_(bandsInFlight(grid, threads)) {
        for (BandSlot& slot : slots_) {
            // The first band is the largest; left unset, as every byte is written before a band is handed out.
            slot.pixels = rtl::largeBuffer(grid_.bandBytes(0));
        }
    }

    // Counts the tile a helper drew, if any, and gives it the next, waiting for room for its band; none once the
    // drawing is over.
    [[nodiscard]] std::optional<Tile> nextTile(const std::optional<DrawnTile>& drawn) {
        bool bandDone = false;
        std::optional<Tile> next;
        {
            std::unique_lock lock(mutex_);
            if (drawn) {
                bandDone = countLocked(*drawn);
            }
            if (bandDone) {
                // Woken at once, so that the band goes out while this thread draws on.
                handingOut_.notify_one();
            }
            helpers_.wait(lock, [this] { return stopped_ || !hasTile() || mayTake(); });
            if (!stopped_ && hasTile()) {
                next = take();
            }
        }
        return next;
    }

    // The next tile, where one may be taken at once: for the calling thread while it waits for a band.
    [[nodiscard]] std::optional<Tile> tryTile() {
        const std::lock_guard lock(mutex_);
        if (stopped_ || !hasTile() || !mayTake()) {
            return std::nullopt;
        }
        return take();
    }

    void count(const DrawnTile& drawn) {
        const std::lock_guard lock(mutex_);
        static_cast<void>(countLocked(drawn));
    }

    void fail(std::exception_ptr failure) {
        {
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::move(failure);
            }
            stopped_ = true;
        }
        helpers_.notify_all();
        handingOut_.notify_one();
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        helpers_.notify_all();
    }

    // The band at that position once all its tiles are drawn, else none; a drawing thread's failure comes out here.
    [[nodiscard]] const BandSlot* finished(int position) {
        const std::lock_guard lock(mutex_);
        return finishedLocked(position);
    }

    // Waits, at most for the interval, until the band at that position is finished or a drawing thread fails.
    [[nodiscard]] const BandSlot* waitForBand(int position, std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        awaited_ = position;
        handingOut_.wait_for(lock, interval, [&] { return failure_ || finishedLocked(position) != nullptr; });
        return finishedLocked(position);
    }

    // Frees the slot of the band handed out last, which makes room for the next.
    void release() {
        {
            const std::lock_guard lock(mutex_);
            ++firstInFlight_;
        }
        helpers_.notify_all();
    }

    [[nodiscard]] std::int64_t drawnPixels() const noexcept { return drawnPixels_; }
    // The counts of every pixel drawn so far.
    [[nodiscard]] std::int64_t iterations() {
        const std::lock_guard lock(mutex_);
        return iterations_;
    }

private:
    [[nodiscard]] static std::size_t bandsInFlight(const BandGrid& grid, int threads) {
        // Mirrored, every band is kept until its rows have gone out twice.
        if (grid.mirrored()) {
            return static_cast<std::size_t>(grid.bandCount());
        }
        // Alone, the calling thread hands each band out before it draws the next.
        if (threads == 1) {
            return 1;
        }
        const int busy = (threads + grid.tilesPerBand() - 1) / grid.tilesPerBand() + spareBands;
        const std::size_t affordable = std::max<std::size_t>(bandBudget / grid.bandBytes(0), leastBandsInFlight);
        return std::min({static_cast<std::size_t>(std::max(busy, leastBandsInFlight)), affordable,
                         static_cast<std::size_t>(grid.bandCount())});
    }

    [[nodiscard]] BandSlot& slotOf(int position) noexcept {
        return slots_[static_cast<std::size_t>(position) % slots_.size()];
    }

    // Whether that completed the band the calling thread waits for.
    [[nodiscard]] bool countLocked(const DrawnTile& drawn) {
        BandSlot& slot = *drawn.tile.slot;
        --slot.tilesLeft;
        iterations_ += drawn.iterations;
        const int band = drawn.tile.band;
        drawnPixels_ += static_cast<std::int64_t>(grid_.tileWidth(drawn.tile.index)) *
                        (grid_.bandRows(band) + grid_.mirroredRows(band));
        return slot.tilesLeft == 0 && slot.position == awaited_;
    }

    [[nodiscard]] const BandSlot* finishedLocked(int position) {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        const BandSlot& slot = slotOf(position);
        return slot.position == position && slot.tilesLeft == 0 ? &slot : nullptr;
    }

    [[nodiscard]] bool hasTile() const noexcept { return nextTile_ < grid_.tileCount(); }

    // Whether the next tile's band is in flight already or has a free slot.
    [[nodiscard]] bool mayTake() const noexcept {
        return nextTile_ % grid_.tilesPerBand() != 0 ||
               nextTile_ / grid_.tilesPerBand() < firstInFlight_ + static_cast<int>(slots_.size());
    }

    [[nodiscard]] Tile take() {
        const int position = nextTile_ / grid_.tilesPerBand();
        const int index = nextTile_ % grid_.tilesPerBand();
        BandSlot& slot = slotOf(position);
        if (index == 0) {
            slot.position = position;
            slot.tilesLeft = grid_.tilesPerBand();
        }
        ++nextTile_;
        return Tile{grid_.bandAt(position), index, &slot};
    }

    const BandGrid& grid_;
    std::vector<BandSlot> slots_;
    std::mutex mutex_;
    // Helping threads wait for room or the end; the thread that hands out waits for the band it hands out next.
    std::condition_variable helpers_;
    std::condition_variable handingOut_;
    int nextTile_ = 0;
    // The band handed out next, or kept for its rows to go out again; it and the bands after it that have tiles
    // taken hold the slots.
    int firstInFlight_ = 0;
    // The band that the calling thread waits for.
    int awaited_ = 0;
    std::int64_t iterations_ = 0;
    bool stopped_ = false;
    std::exception_ptr failure_;
    // Written under the lock, read without it.
    std::atomic<std::int64_t> drawnPixels_ = 0;
};

DrawnTile drawTile(const BandGrid& grid, const Tile& tile) {
    TilePixels pixels(grid, tile);
    grid.countTile(tile.band, tile.index, pixels);
    return DrawnTile{tile, pixels.iterations()};
}

void help(const BandGrid& grid, BandQueue& queue) {
    try {
        std::optional<DrawnTile> drawn;
        while (const std::optional<Tile> tile = queue.nextTile(drawn)) {
            drawn = drawTile(grid, *tile);
        }
    } catch (...) {
        queue.fail(std::current_exception());
    }
}

// Stops the helping threads when the drawing ends, however it ends, before they are joined.
class StopOnExit {
public:
    explicit StopOnExit(BandQueue& queue) : queue_(queue) {}
    ~StopOnExit() { queue_.stop(); }
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;

private:
    BandQueue& queue_;
};

}  // namespace

std::size_t rowBytes(const PixelLayout& layout, int width) {
    const auto alignment = static_cast<std::size_t>(std::max(layout.rowAlignment, 1));
    return (static_cast<std::size_t>(width) * bytesPerPixel + alignment - 1) / alignment * alignment;
}

std::optional<int> squarePixelHeight(const ViewWindow& view, int width) {
    // In the grid's extended format, so that ranges near the double range stay finite and every machine gets the
    // same height. The format has no comparison: the double nearest to it, and what that left out, say where it lies.
    const Extended pRange = Extended(view.pMax) - Extended(view.pMin);
    const Extended qRange = Extended(view.qMax) - Extended(view.qMin);
    const Extended exact = Extended(width) * qRange / pRange;
    const auto nearest = static_cast<double>(exact);
    const double height = std::fabs(nearest);
    // Also false for NaN, where both ranges are zero.
    if (!(height < maxPictureSide + 0.5)) {
        return std::nullopt;
    }
    long rows = std::lround(height);
    // A double that lands on a half rounds up, though the extended value may lie below it.
    const auto leftOut = static_cast<double>(exact - Extended(nearest));
    if (static_cast<double>(rows) - height == 0.5 && (nearest < 0 ? -leftOut : leftOut) < 0) {
        --rows;
    }
    return std::max(1, static_cast<int>(rows));
}

std::optional<DrawStats> drawPicture(const ViewWindow& view, PictureSize size, const PictureSettings& settings,
                                     RowSink& sink, DrawingWatch& watch) {
    const BandGrid grid(view, size, settings);
    const int threads = std::min(std::max(settings.threads, 1), grid.tileCount());
    BandQueue queue(grid, threads);
    // Declared in this order so that the threads are told to stop, then joined, before the queue goes.
    std::vector<std::jthread> helpers;
    const StopOnExit stopOnExit(queue);
    // This thread hands each band out the moment it is done, and draws while it waits: a tile of 64 to 512 columns
    // holds the next band up for a few milliseconds at most, and the drawing starts before the helpers run.
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int helper = 1; helper < threads; ++helper) {
        try {
            helpers.emplace_back([&grid, &queue] { help(grid, queue); });
        } catch (const std::system_error&) {
            // Short of memory for another thread's stack: fewer threads draw the same picture.
            break;
        }
    }

    // Each pixel is drawn, then handed out.
    const double steps = 2.0 * static_cast<double>(size.width) * static_cast<double>(size.height);
    std::int64_t handedOut = 0;
    const auto done = [&] { return static_cast<double>(queue.drawnPixels() + handedOut) / steps; };
    for (const HandOut& handOut : grid.handOutOrder()) {
        const BandSlot* band = queue.finished(handOut.position);
        while (band == nullptr) {
            if (const std::optional<Tile> tile = queue.tryTile()) {
                queue.count(drawTile(grid, *tile));
                band = queue.finished(handOut.position);
            } else {
                band = queue.waitForBand(handOut.position, watchInterval);
            }
            if (!watch.keepDrawing(done())) {
                return std::nullopt;
            }
        }
        // Forward in runs of even length, backward row by row.
        const auto runs =
            static_cast<int>((grid.rowBytes() * static_cast<std::size_t>(handOut.rows) + runBytes - 1) / runBytes);
        const int runRows = handOut.backward ? 1 : (handOut.rows + runs - 1) / runs;
        for (int first = 0; first < handOut.rows; first += runRows) {
            const int count = std::min(runRows, handOut.rows - first);
            const int row = handOut.backward ? handOut.rows - 1 - first : first;
            sink.takeRows(band->pixels.get() + grid.rowBytes() * static_cast<std::size_t>(row), count);
            handedOut += static_cast<std::int64_t>(count) * size.width;
            if (!watch.keepDrawing(done())) {
                return std::nullopt;
            }
        }
        if (handOut.freesSlot) {
            queue.release();
        }
    }
    return DrawStats{queue.iterations()};
}

}  // namespace engine
