// Pictures of any size: bands of gridSize rows, cut into tiles of columns for the column kernel, drawn by a pool of
// threads into bands of pixels that are handed out in order and freed.
#include "engine/BandRenderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/EscapeKernel.h"

namespace engine {
namespace {

constexpr int bytesPerPixel = 3;
// Columns per call of the kernel: enough that its set-up (the rows that repeat, its state) costs what it costs
// for the window's 500 columns, few enough that a band's tiles keep every thread busy.
constexpr int tileColumns = 512;
// The bands in flight: enough for a tile per thread, the band being handed out and one more, so that no thread
// waits for room while the bands come out at an even pace; no more than the budget of bytes holds, but two
// whatever their size, so that one is drawn while the other is handed out. A band of 20000 columns takes 30 MB,
// one of 65535 columns 98 MB.
constexpr std::size_t bandBudget = std::size_t{128} << 20U;
constexpr int spareBands = 2;
constexpr int leastBandsInFlight = 2;
// The rows that pad the last band lie far outside the set, where every point escapes at the first step.
constexpr double paddingRow = 1000.0;
constexpr auto watchInterval = std::chrono::milliseconds(100);

// The coordinates of the picture's columns and of each band's rows, padded as the kernel reads them.
class BandGrid {
public:
    static constexpr int rowStride = gridSize + columnPadding;

    BandGrid(const ViewWindow& view, PictureSize size, const RenderSettings& settings)
        : size_(size),
          bandCount_((size.height + gridSize - 1) / gridSize),
          tilesPerBand_((size.width + tileColumns - 1) / tileColumns),
          columns_(static_cast<std::size_t>(size.width)),
          rows_(static_cast<std::size_t>(bandCount_) * rowStride, 0.0),
          shortcuts_(settings.shortcuts) {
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
        for (int band = 0; band < bandCount_; ++band) {
            const std::span<double> rows(rows_.data() + static_cast<std::size_t>(band) * rowStride, gridSize);
            const auto first = gridRows.begin() + static_cast<std::ptrdiff_t>(band) * gridSize;
            const auto end = std::copy(first, first + bandRows(band), rows.begin());
            std::fill(end, rows.end(), paddingRow);
        }
        path_ = pathForGrid(settings.path, columns_, gridRows);
    }

    [[nodiscard]] PictureSize size() const noexcept { return size_; }
    [[nodiscard]] int bandCount() const noexcept { return bandCount_; }
    [[nodiscard]] int tilesPerBand() const noexcept { return tilesPerBand_; }
    [[nodiscard]] int tileCount() const noexcept { return bandCount_ * tilesPerBand_; }
    [[nodiscard]] int bandRows(int band) const noexcept { return std::min(gridSize, size_.height - band * gridSize); }
    [[nodiscard]] std::size_t rowBytes() const noexcept {
        return static_cast<std::size_t>(size_.width) * bytesPerPixel;
    }
    [[nodiscard]] std::size_t bandBytes(int band) const noexcept {
        return rowBytes() * static_cast<std::size_t>(bandRows(band));
    }

    // The escape counts of the tile's columns in the band's rows, into sink.
    void countTile(int band, int tile, ColumnSink& sink) const {
        const int first = tile * tileColumns;
        const ColumnsInput input{columns_.data() + first, std::min(tileColumns, size_.width - first),
                                 rows_.data() + static_cast<std::size_t>(band) * rowStride, nullptr, shortcuts_};
        escapeColumns(path_, input, sink);
    }

private:
    PictureSize size_;
    int bandCount_;
    int tilesPerBand_;
    std::vector<double> columns_;
    std::vector<double> rows_;
    Shortcuts shortcuts_;
    RenderPath path_ = RenderPath::plain;
};

// A band's pixels, row by row, while its tiles are drawn and until it is handed out.
struct Band {
    std::unique_ptr<std::uint8_t[]> pixels;
    int tilesLeft = 0;
    std::int64_t iterations = 0;
};

struct Tile {
    // The band and the tile within it.
    int band = 0;
    int index = 0;
    Band* target = nullptr;
};

// A tile's counts into its band's colours, the padding left out. The counts of a strip of columns are gathered
// first and then written row by row: a column straight down the band's rows would touch a cache line and a page
// per pixel, which took half the time of the initial view's drawing.
class TilePixels final : public ColumnSink {
public:
    TilePixels(const BandGrid& grid, const Tile& tile)
        : first_(tile.target->pixels.get() + static_cast<std::size_t>(tile.index) * tileColumns * bytesPerPixel),
          rowBytes_(grid.rowBytes()),
          rows_(grid.bandRows(tile.band)),
          columns_(std::min(tileColumns, grid.size().width - tile.index * tileColumns)) {}

    void takeColumn(int column, const int* counts) override {
        const int inStrip = column % stripColumns;
        std::copy_n(counts, rows_, strip_[static_cast<std::size_t>(inStrip)].begin());
        if (inStrip == stripColumns - 1 || column == columns_ - 1) {
            writeStrip(column - inStrip, inStrip + 1);
        }
    }

    [[nodiscard]] std::int64_t iterations() const noexcept { return iterations_; }

private:
    static constexpr int stripColumns = 32;

    void writeStrip(int firstColumn, int columns) {
        const auto& colors = bandColors();
        std::uint8_t* row = first_ + static_cast<std::size_t>(firstColumn) * bytesPerPixel;
        for (int y = 0; y < rows_; ++y, row += rowBytes_) {
            std::uint8_t* pixel = row;
            for (int x = 0; x < columns; ++x, pixel += bytesPerPixel) {
                const int count = strip_[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
                iterations_ += count;
                const rtl::Color color = colors[static_cast<std::size_t>(count)];
                pixel[0] = static_cast<std::uint8_t>(color);
                pixel[1] = static_cast<std::uint8_t>(color >> 8U);
                pixel[2] = static_cast<std::uint8_t>(color >> 16U);
            }
        }
    }

    std::uint8_t* first_;
    std::size_t rowBytes_;
    int rows_;
    int columns_;
    std::int64_t iterations_ = 0;
    std::array<std::array<int, gridSize>, stripColumns> strip_{};
};

// The tiles in the order of handing out and the bands in flight, shared by the drawing threads under one lock. A
// band is made when its first tile is taken, within the budget, and freed once handed out.
class BandQueue {
public:
    BandQueue(const BandGrid& grid, RowOrder order, int threads)
        : grid_(grid), order_(order), bandsInFlight_(bandsInFlight(grid, threads)) {}

    [[nodiscard]] int bandAt(int position) const noexcept {
        return order_ == RowOrder::topDown ? position : grid_.bandCount() - 1 - position;
    }

    // The next tile for a helping thread; waits for room for its band, and gives none once the drawing is over.
    [[nodiscard]] std::optional<Tile> waitForTile() {
        std::unique_lock lock(mutex_);
        helpers_.wait(lock, [this] { return stopped_ || !hasTile() || mayTake(); });
        if (stopped_ || !hasTile()) {
            return std::nullopt;
        }
        return take();
    }

    // The next tile, where one may be taken at once.
    [[nodiscard]] std::optional<Tile> tryTile() {
        const std::lock_guard lock(mutex_);
        if (stopped_ || !hasTile() || !mayTake()) {
            return std::nullopt;
        }
        return take();
    }

    void finish(const Tile& tile, std::int64_t iterations) {
        {
            const std::lock_guard lock(mutex_);
            tile.target->iterations += iterations;
            --tile.target->tilesLeft;
            drawnPixels_ += static_cast<std::int64_t>(tileWidth(tile.index)) * grid_.bandRows(tile.band);
        }
        handingOut_.notify_one();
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
    [[nodiscard]] const Band* finished(int position) {
        const std::lock_guard lock(mutex_);
        return finishedLocked(position);
    }

    // Waits, at most for the interval, until the band at that position is finished or a drawing thread fails.
    [[nodiscard]] const Band* waitForBand(int position, std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        handingOut_.wait_for(lock, interval, [&] { return failure_ || finishedLocked(position) != nullptr; });
        return finishedLocked(position);
    }

    // Frees the band handed out last, which makes room for the next.
    void release() {
        {
            const std::lock_guard lock(mutex_);
            // Kept for a later band: a buffer freed to the C library by one thread and made anew by another would
            // stay in both threads' arenas, and the memory would grow with the threads.
            spare_.push_back(std::move(inFlight_.front().pixels));
            inFlight_.pop_front();
            ++firstInFlight_;
        }
        helpers_.notify_all();
    }

    [[nodiscard]] std::int64_t drawnPixels() const noexcept { return drawnPixels_; }

private:
    [[nodiscard]] const Band* finishedLocked(int position) const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        const bool done = position == firstInFlight_ && !inFlight_.empty() && inFlight_.front().tilesLeft == 0;
        return done ? &inFlight_.front() : nullptr;
    }

    [[nodiscard]] static std::size_t bandsInFlight(const BandGrid& grid, int threads) {
        const int busy = (threads + grid.tilesPerBand() - 1) / grid.tilesPerBand() + spareBands;
        const std::size_t affordable = std::max<std::size_t>(bandBudget / grid.bandBytes(0), leastBandsInFlight);
        return std::min(static_cast<std::size_t>(std::max(busy, leastBandsInFlight)), affordable);
    }

    [[nodiscard]] std::unique_ptr<std::uint8_t[]> takeBuffer() {
        if (spare_.empty()) {
            // The first band is the largest; left unset, as every pixel is drawn before a band is handed out.
            return std::make_unique_for_overwrite<std::uint8_t[]>(grid_.bandBytes(0));
        }
        std::unique_ptr<std::uint8_t[]> buffer = std::move(spare_.back());
        spare_.pop_back();
        return buffer;
    }

    [[nodiscard]] bool hasTile() const noexcept { return nextTile_ < grid_.tileCount(); }

    [[nodiscard]] int tileWidth(int index) const noexcept {
        return std::min(tileColumns, grid_.size().width - index * tileColumns);
    }

    // Whether the next tile's band is in flight already or there is room for it.
    [[nodiscard]] bool mayTake() const noexcept {
        return nextTile_ % grid_.tilesPerBand() != 0 || inFlight_.size() < bandsInFlight_;
    }

    [[nodiscard]] Tile take() {
        const int band = bandAt(nextTile_ / grid_.tilesPerBand());
        const int index = nextTile_ % grid_.tilesPerBand();
        if (index == 0) {
            inFlight_.push_back(Band{takeBuffer(), grid_.tilesPerBand()});
        }
        ++nextTile_;
        return Tile{band, index, &inFlight_.back()};
    }

    const BandGrid& grid_;
    const RowOrder order_;
    const std::size_t bandsInFlight_;
    std::mutex mutex_;
    // Helping threads wait for room or the end; the thread that hands out waits for finished tiles.
    std::condition_variable helpers_;
    std::condition_variable handingOut_;
    int nextTile_ = 0;
    // The bands from position firstInFlight_ on that have tiles taken; a deque keeps them in place as it grows.
    std::deque<Band> inFlight_;
    int firstInFlight_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> spare_;
    bool stopped_ = false;
    std::exception_ptr failure_;
    // Written under the lock, read without it.
    std::atomic<std::int64_t> drawnPixels_ = 0;
};

void drawTile(const BandGrid& grid, BandQueue& queue, const Tile& tile) {
    TilePixels pixels(grid, tile);
    grid.countTile(tile.band, tile.index, pixels);
    queue.finish(tile, pixels.iterations());
}

void help(const BandGrid& grid, BandQueue& queue) {
    try {
        while (const std::optional<Tile> tile = queue.waitForTile()) {
            drawTile(grid, queue, *tile);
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

std::optional<int> squarePixelHeight(const ViewWindow& view, int width) {
    // In long double, like the grid, so that ranges near the double range stay finite.
    const long double pRange = std::fabs(static_cast<long double>(view.pMax) - static_cast<long double>(view.pMin));
    const long double qRange = std::fabs(static_cast<long double>(view.qMax) - static_cast<long double>(view.qMin));
    const long double height = static_cast<long double>(width) * qRange / pRange;
    // Also false for NaN, where both ranges are zero.
    if (!(height < static_cast<long double>(maxPictureSide) + 0.5L)) {
        return std::nullopt;
    }
    return std::max(1, static_cast<int>(std::lround(height)));
}

std::optional<DrawStats> drawPicture(const ViewWindow& view, PictureSize size, const PictureSettings& settings,
                                     RowSink& sink, DrawingWatch& watch) {
    const BandGrid grid(view, size, settings.render);
    const int threads = std::min(std::max(settings.threads, 1), grid.tileCount());
    BandQueue queue(grid, settings.order, threads);
    // Declared in this order so that the threads are told to stop, then joined, before the queue goes.
    std::vector<std::jthread> helpers;
    const StopOnExit stopOnExit(queue);
    // Alone, this thread draws; else the helpers draw, and this thread hands each band out the moment it is done,
    // so that the helpers never wait for room behind a band that is finished.
    const int helperCount = threads > 1 ? threads : 0;
    helpers.reserve(static_cast<std::size_t>(helperCount));
    for (int helper = 0; helper < helperCount; ++helper) {
        helpers.emplace_back([&grid, &queue] { help(grid, queue); });
    }

    // Each pixel is drawn, then handed out.
    const double steps = 2.0 * static_cast<double>(size.width) * static_cast<double>(size.height);
    std::int64_t handedOut = 0;
    const auto done = [&] { return static_cast<double>(queue.drawnPixels() + handedOut) / steps; };
    DrawStats stats;
    for (int position = 0; position < grid.bandCount(); ++position) {
        const Band* band = queue.finished(position);
        while (band == nullptr) {
            if (const std::optional<Tile> tile = helpers.empty() ? queue.tryTile() : std::nullopt) {
                drawTile(grid, queue, *tile);
                band = queue.finished(position);
            } else {
                band = queue.waitForBand(position, watchInterval);
            }
            if (!watch.keepDrawing(done())) {
                return std::nullopt;
            }
        }
        const int rows = grid.bandRows(queue.bandAt(position));
        for (int row = 0; row < rows; ++row) {
            const int y = settings.order == RowOrder::topDown ? row : rows - 1 - row;
            sink.takeRow(band->pixels.get() + grid.rowBytes() * static_cast<std::size_t>(y));
            handedOut += size.width;
            if (!watch.keepDrawing(done())) {
                return std::nullopt;
            }
        }
        stats.iterations += band->iterations;
        queue.release();
    }
    return stats;
}

}  // namespace engine
