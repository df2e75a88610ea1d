// Pictures of any size: bands of gridSize rows, cut into tiles of columns for the column kernel, drawn by a pool of
// threads into the values of their escape counts, and encoded and written in pieces, in order.
#include "engine/BandRenderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/EscapeKernel.h"
#include "engine/TileQueue.h"
#include "rtl/LargeBuffer.h"

namespace engine {
namespace {

// A tile's counts are gathered this many columns at a time before they are written.
constexpr int stripColumns = 32;
// Columns per call of the kernel: a band holds at least tilesPerThread tiles for each thread, so that the threads
// share it out evenly and its slowest tile holds up little, in tiles of whole strips between these bounds
// (LARGE_PICTURES.md).
constexpr int tilesPerThread = 4;
constexpr int leastTileColumns = 64;
constexpr int mostTileColumns = 512;
// The pixels a thread draws at least: fewer threads draw a smaller picture, since each thread's start, its kernel's
// state and its share of the bands' first touch cost more than its part of the drawing saves (LARGE_PICTURES.md).
constexpr std::int64_t leastPixelsPerThread = std::int64_t{1} << 16U;
// The bands in flight: enough for a tile per thread, the band being written and one more, so that no thread waits
// for room behind a slow tile; no more than the budget of bytes holds, but two whatever their size, so that one is
// drawn while the other is written. A picture whose bottom half mirrors its top is drawn by halves only where the
// drawn half fits in the budget.
constexpr std::size_t bandBudget = std::size_t{128} << 20U;
constexpr int spareBands = 2;
constexpr int leastBandsInFlight = 2;
// The rows of the file encoded as one piece: a fifth of a band, so that a band's pieces are encoded on several
// threads at once and the last one holds the end of the drawing up little.
constexpr int rowsPerPiece = gridSize / 5;
static_assert(gridSize % rowsPerPiece == 0, "a piece lies inside a band");
// What a format makes of a value at most (three bytes of RGB for a palette's index, padding aside), and the pieces
// encoded ahead of the one written next, whatever their size.
constexpr std::size_t encodedBytesPerValue = 4;
constexpr std::size_t leastPiecesAhead = 2;
// The rows that pad the last band lie far outside the set, where every point escapes at the first step.
constexpr double paddingRow = 1000.0;
constexpr auto watchInterval = std::chrono::milliseconds(100);

// The columns of a tile for a picture of that width on that many threads; counted in exact arithmetic, whose pixels
// need no call amortised, as narrow as sharing out evenly takes.
int tileColumnsFor(int width, int threads, bool counted) {
    const int share = width / (tilesPerThread * std::max(threads, 1));
    if (counted) {
        return std::clamp(share, 1, mostTileColumns);
    }
    return std::clamp(share / stripColumns * stripColumns, leastTileColumns, mostTileColumns);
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

int bandsOf(int rows) noexcept {
    return (rows + gridSize - 1) / gridSize;
}

// The coordinates of the picture's columns and of each drawn band's rows, padded as the kernel reads them; whether
// only the top half is drawn; the tiles; the order the bands are drawn in and the pieces the file is written in.
class BandGrid {
public:
    static constexpr int rowStride = gridSize + columnPadding;

    BandGrid(const ViewWindow& view, PictureSize size, const PictureSettings& settings)
        : size_(size),
          order_(settings.rows),
          valueBytes_(settings.countValues.empty() ? static_cast<int>(sizeof(std::uint32_t)) : 1),
          columns_(static_cast<std::size_t>(size.width)),
          shortcuts_(settings.render.shortcuts),
          iterations_(settings.iterations),
          counted_(settings.exactPixels) {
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
        // "Rows that repeat"), and only the top half and the middle row are drawn, each row written twice. The drawn
        // rows are all kept until their mirror images have gone out, so only where they fit in the budget.
        const int topHalf = (size.height + 1) / 2;
        const auto keptBytes = static_cast<std::size_t>(bandsOf(topHalf)) * gridSize * rowBytes();
        mirrored_ = !counted_ && path_ != RenderPath::plain && has(shortcuts_, Shortcuts::repeatedRows) &&
                    keptBytes <= bandBudget && mirrorsItsTopHalf(gridRows);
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
    [[nodiscard]] int valueBytes() const noexcept { return valueBytes_; }
    [[nodiscard]] std::size_t rowBytes() const noexcept {
        return static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(valueBytes_);
    }
    [[nodiscard]] std::size_t bandBytes() const noexcept { return rowBytes() * gridSize; }
    [[nodiscard]] int bandCount() const noexcept { return bandCount_; }
    [[nodiscard]] bool mirrored() const noexcept { return mirrored_; }
    [[nodiscard]] bool counted() const noexcept { return counted_; }
    [[nodiscard]] int drawnRows() const noexcept { return drawnRows_; }
    [[nodiscard]] int bandRows(int band) const noexcept { return std::min(gridSize, drawnRows_ - band * gridSize); }
    // The band drawn at that place in the order of drawing: from the bottom where the file stores its rows so and
    // writes each once, else from the top.
    [[nodiscard]] int bandAt(int position) const noexcept {
        return fromBottom() ? bandCount_ - 1 - position : position;
    }
    [[nodiscard]] int positionOf(int band) const noexcept { return bandAt(band); }

    // The pieces of the file, in its order: runs of rowsPerPiece rows of the picture from the top, each inside a band,
    // from the top or, with their rows reversed, from the bottom; whether the picture is drawn by halves or not, so
    // that the pieces are the same.
    [[nodiscard]] int pieceCount() const noexcept { return (size_.height + rowsPerPiece - 1) / rowsPerPiece; }
    // The picture's rows of a piece, in the file's order.
    [[nodiscard]] std::vector<int> pieceRows(int piece) const {
        const bool topDown = order_ == RowOrder::topDown;
        const int first = (topDown ? piece : pieceCount() - 1 - piece) * rowsPerPiece;
        const int rows = std::min(rowsPerPiece, size_.height - first);
        std::vector<int> pictureRows(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            pictureRows[static_cast<std::size_t>(row)] = topDown ? first + row : first + rows - 1 - row;
        }
        return pictureRows;
    }
    // The drawn row that holds a row of the picture: the row itself, or its mirror image above the middle.
    [[nodiscard]] int drawnRow(int pictureRow) const noexcept {
        return pictureRow < drawnRows_ ? pictureRow : size_.height - 1 - pictureRow;
    }

    // The drawn bands' positions that a piece reads.
    [[nodiscard]] std::vector<int> pieceBands(int piece) const {
        std::vector<int> positions;
        for (const int row : pieceRows(piece)) {
            const int position = positionOf(drawnRow(row) / gridSize);
            if (std::find(positions.begin(), positions.end(), position) == positions.end()) {
                positions.push_back(position);
            }
        }
        return positions;
    }

    [[nodiscard]] RenderPath path() const noexcept { return path_; }
    [[nodiscard]] Shortcuts shortcuts() const noexcept { return shortcuts_; }
    [[nodiscard]] int iterations() const noexcept { return iterations_; }
    [[nodiscard]] const double* columns() const noexcept { return columns_.data(); }
    [[nodiscard]] const double* bandRowCoordinates(int band) const noexcept {
        return rows_.data() + static_cast<std::size_t>(band) * rowStride;
    }

private:
    [[nodiscard]] bool fromBottom() const noexcept { return !mirrored_ && order_ == RowOrder::bottomUp; }

    PictureSize size_;
    RowOrder order_;
    int valueBytes_;
    std::vector<double> columns_;
    Shortcuts shortcuts_;
    int iterations_;
    RenderPath path_ = RenderPath::plain;
    bool counted_;
    bool mirrored_ = false;
    // The rows drawn: all of them, or the top half and the middle row.
    int drawnRows_ = 0;
    int bandCount_ = 0;
    std::vector<double> rows_;
};

// The render path's kernel on the grid of doubles, its state kept from tile to tile.
class GridCounter final : public TileCounter {
public:
    explicit GridCounter(const BandGrid& grid) : grid_(grid), counter_(makeColumnCounter(grid.path())) {}

    void countTile(const TileArea& tile, ColumnSink& sink) override {
        const ColumnsInput input{grid_.columns() + tile.firstColumn,
                                 tile.columns,
                                 grid_.bandRowCoordinates(tile.firstRow / gridSize),
                                 nullptr,
                                 grid_.shortcuts(),
                                 grid_.iterations()};
        counter_->escapeColumns(input, sink);
    }

private:
    const BandGrid& grid_;
    std::unique_ptr<ColumnCounter> counter_;
};

// The shape of the work: tiles, bands in flight, the pieces and what each reads.
class DrawingPlan {
public:
    DrawingPlan(const BandGrid& grid, int threads)
        : threads_(threadsFor(grid, threads)),
          tileColumns_(tileColumnsFor(grid.size().width, threads_, grid.counted())) {
        plan_.bands = grid.bandCount();
        plan_.tilesPerBand = (grid.size().width + tileColumns_ - 1) / tileColumns_;
        const int busy = (threads_ + plan_.tilesPerBand - 1) / plan_.tilesPerBand + spareBands;
        const auto affordable =
            static_cast<int>(std::max<std::size_t>(bandBudget / grid.bandBytes(), leastBandsInFlight));
        const int inFlight = threads_ == 1 ? 1 : std::max(std::min(busy, affordable), leastBandsInFlight);
        // Drawn by halves, every band is kept until its rows have gone out twice.
        plan_.slots = grid.mirrored() ? grid.bandCount() : std::min(inFlight, grid.bandCount());
        // A piece for each thread to encode, within the budget for what the format makes of them, at most
        // encodedBytesPerValue bytes of a value each.
        const std::size_t pieceBytes = grid.rowBytes() * rowsPerPiece * encodedBytesPerValue;
        plan_.piecesAhead =
            static_cast<int>(std::clamp<std::size_t>(bandBudget / pieceBytes, leastPiecesAhead, threads_));
        for (int piece = 0; piece < grid.pieceCount(); ++piece) {
            plan_.pieceBands.push_back(grid.pieceBands(piece));
        }
    }

    [[nodiscard]] int threads() const noexcept { return threads_; }
    [[nodiscard]] int tileColumns() const noexcept { return tileColumns_; }
    [[nodiscard]] const TilePlan& plan() const noexcept { return plan_; }

private:
    [[nodiscard]] static int threadsFor(const BandGrid& grid, int threads) {
        if (grid.counted()) {
            return std::clamp(threads, 1, std::max(grid.size().width, 1));
        }
        const std::int64_t pixels = static_cast<std::int64_t>(grid.size().width) * grid.drawnRows();
        const auto enough = static_cast<int>(std::max<std::int64_t>(pixels / leastPixelsPerThread, 1));
        return std::clamp(threads, 1, enough);
    }

    int threads_;
    int tileColumns_;
    TilePlan plan_;
};

// The bands in flight, each a buffer of its rows' values from the top, made and faulted in once on the calling
// thread and reused from band to band; and the pieces encoded ahead of the one written next.
class BandBuffers {
public:
    BandBuffers(const BandGrid& grid, const TilePlan& plan)
        : rowBytes_(grid.rowBytes()), encoded_(static_cast<std::size_t>(plan.piecesAhead)) {
        for (int slot = 0; slot < plan.slots; ++slot) {
            slots_.push_back(rtl::largeBuffer(grid.bandBytes()));
        }
    }

    [[nodiscard]] std::uint8_t* row(int position, int rowInBand) const noexcept {
        return slots_[static_cast<std::size_t>(position) % slots_.size()].get() +
               rowBytes_ * static_cast<std::size_t>(rowInBand);
    }
    [[nodiscard]] EncodedRows& encoded(int piece) noexcept {
        return encoded_[static_cast<std::size_t>(piece) % encoded_.size()];
    }

private:
    std::size_t rowBytes_;
    std::vector<std::unique_ptr<std::uint8_t[]>> slots_;
    std::vector<EncodedRows> encoded_;
};

// The values of a tile's counts into its band's buffer. The counts of a strip of columns are gathered first and then
// written row by row: a column straight down the band's rows would touch a cache line per pixel.
template <class Value>
class TileValues final : public ColumnSink {
public:
    TileValues(const std::uint8_t* values, std::uint8_t* first, std::size_t rowBytes, int rows, int mirroredRows,
               int columns)
        : values_(values),
          first_(first),
          rowBytes_(rowBytes),
          rows_(rows),
          mirroredRows_(mirroredRows),
          columns_(columns) {}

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
        // Locals, not members: the stores below may alias any member, which would then be stored and loaded again
        // at every pixel.
        const std::uint8_t* const values = values_;
        std::int64_t iterations = 0;
        std::uint8_t* row = first_ + static_cast<std::size_t>(firstColumn) * sizeof(Value);
        for (int y = 0; y < rows_; ++y, row += rowBytes_) {
            auto* pixel = reinterpret_cast<Value*>(row);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
            std::int64_t rowIterations = 0;
            for (int x = 0; x < columns; ++x) {
                const int count = strip_[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
                rowIterations += count;
                if constexpr (sizeof(Value) == 1) {
                    pixel[x] = values[count];
                } else {
                    pixel[x] = static_cast<Value>(count);
                }
            }
            iterations += y < mirroredRows_ ? 2 * rowIterations : rowIterations;
        }
        iterations_ += iterations;
    }

    const std::uint8_t* values_;
    std::uint8_t* first_;
    std::size_t rowBytes_;
    int rows_;
    int mirroredRows_;
    int columns_;
    std::int64_t iterations_ = 0;
    std::array<std::array<int, gridSize>, stripColumns> strip_{};
};

// One drawing: the grid, its plan, the buffers, the queue, and what every thread does with a job.
class Drawing {
public:
    Drawing(const ViewWindow& view, PictureSize size, const PictureSettings& settings, RowSink& sink)
        : settings_(settings),
          sink_(sink),
          grid_(view, size, settings),
          plan_(grid_, settings.threads),
          queue_(plan_.plan()),
          buffers_(grid_, plan_.plan()) {}

    [[nodiscard]] int threads() const noexcept { return plan_.threads(); }
    [[nodiscard]] TileQueue& queue() noexcept { return queue_; }
    [[nodiscard]] const BandGrid& grid() const noexcept { return grid_; }
    [[nodiscard]] EncodedRows& encoded(int piece) noexcept { return buffers_.encoded(piece); }
    [[nodiscard]] std::int64_t drawnPixels() const noexcept { return drawnPixels_; }
    [[nodiscard]] std::int64_t iterations() const noexcept { return iterations_; }

    [[nodiscard]] std::unique_ptr<TileCounter> makeCounter() const {
        return settings_.tileCounters ? settings_.tileCounters() : std::make_unique<GridCounter>(grid_);
    }

    void run(const DrawingJob& job, TileCounter& counter) {
        if (const auto* tile = std::get_if<TileJob>(&job)) {
            draw(*tile, counter);
        } else {
            encode(std::get<PieceJob>(job).piece);
        }
    }

private:
    void draw(const TileJob& job, TileCounter& counter) {
        const int band = grid_.bandAt(job.band);
        const int rows = grid_.bandRows(band);
        // The band's first rows that have a mirror image below the middle, which takes their pixels.
        const int mirroredRows = grid_.mirrored() ? std::clamp(grid_.size().height / 2 - band * gridSize, 0, rows) : 0;
        const TileArea area{job.tile * plan_.tileColumns(),
                            std::min(plan_.tileColumns(), grid_.size().width - job.tile * plan_.tileColumns()),
                            band * gridSize, rows};
        std::uint8_t* const first =
            buffers_.row(job.band, 0) + static_cast<std::size_t>(area.firstColumn) * grid_.valueBytes();
        std::int64_t iterations = 0;
        if (grid_.valueBytes() == 1) {
            TileValues<std::uint8_t> values(settings_.countValues.data(), first, grid_.rowBytes(), rows, mirroredRows,
                                            area.columns);
            counter.countTile(area, values);
            iterations = values.iterations();
        } else {
            TileValues<std::uint32_t> values(nullptr, first, grid_.rowBytes(), rows, mirroredRows, area.columns);
            counter.countTile(area, values);
            iterations = values.iterations();
        }
        iterations_ += iterations;
        drawnPixels_ += static_cast<std::int64_t>(area.columns) * (rows + mirroredRows);
    }

    void encode(int piece) {
        const std::vector<int> pictureRows = grid_.pieceRows(piece);
        std::vector<const std::uint8_t*> rows;
        rows.reserve(pictureRows.size());
        for (const int row : pictureRows) {
            const int drawn = grid_.drawnRow(row);
            rows.push_back(buffers_.row(grid_.positionOf(drawn / gridSize), drawn % gridSize));
        }
        const PixelRows pixels{rows, grid_.size().width, grid_.valueBytes(), piece, piece + 1 == grid_.pieceCount()};
        sink_.encodeRows(pixels, buffers_.encoded(piece));
    }

    const PictureSettings& settings_;
    const RowSink& sink_;
    BandGrid grid_;
    DrawingPlan plan_;
    TileQueue queue_;
    BandBuffers buffers_;
    std::atomic<std::int64_t> drawnPixels_ = 0;
    std::atomic<std::int64_t> iterations_ = 0;
};

void help(Drawing& drawing) {
    try {
        const std::unique_ptr<TileCounter> counter = drawing.makeCounter();
        std::optional<DrawingJob> done;
        while (const std::optional<DrawingJob> job = drawing.queue().next(done)) {
            drawing.run(*job, *counter);
            done = job;
        }
    } catch (...) {
        drawing.queue().fail(std::current_exception());
    }
}

// Stops the helping threads when the drawing ends, however it ends, before they are joined.
class StopOnExit {
public:
    explicit StopOnExit(TileQueue& queue) : queue_(queue) {}
    ~StopOnExit() { queue_.stop(); }
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;

private:
    TileQueue& queue_;
};

}  // namespace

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
    Drawing drawing(view, size, settings, sink);
    TileQueue& queue = drawing.queue();
    // Declared in this order so that the threads are told to stop, then joined, before the drawing goes.
    std::vector<std::jthread> helpers;
    const StopOnExit stopOnExit(queue);
    helpers.reserve(static_cast<std::size_t>(drawing.threads() - 1));
    for (int helper = 1; helper < drawing.threads(); ++helper) {
        try {
            helpers.emplace_back([&drawing] { help(drawing); });
        } catch (const std::system_error&) {
            // Short of memory for another thread's stack: fewer threads draw the same picture.
            break;
        }
    }

    // This thread writes each piece the moment it is encoded, and works while it waits: a tile of 64 to 512 columns
    // holds the next piece up for a few milliseconds at most, and the drawing starts before the helpers run.
    const std::unique_ptr<TileCounter> counter = drawing.makeCounter();
    const double steps = 2.0 * static_cast<double>(size.width) * static_cast<double>(size.height);
    std::int64_t written = 0;
    const auto done = [&] { return static_cast<double>(drawing.drawnPixels() + written) / steps; };
    for (int piece = 0; piece < drawing.grid().pieceCount(); ++piece) {
        while (!queue.waitForPiece(piece, std::chrono::milliseconds(0))) {
            if (const std::optional<DrawingJob> job = queue.tryNext(std::nullopt)) {
                drawing.run(*job, *counter);
                queue.finish(*job);
            } else {
                static_cast<void>(queue.waitForPiece(piece, watchInterval));
            }
            if (!watch.keepDrawing(done())) {
                return std::nullopt;
            }
        }
        sink.writeRows(drawing.encoded(piece));
        queue.written(piece);
        written += static_cast<std::int64_t>(drawing.grid().pieceRows(piece).size()) * size.width;
        if (!watch.keepDrawing(done())) {
            return std::nullopt;
        }
    }
    return DrawStats{drawing.iterations()};
}

}  // namespace engine
