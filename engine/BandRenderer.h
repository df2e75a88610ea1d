// Pictures of any size: the grid cut into bands of the column kernel's row block, drawn on a pool of threads into
// escape counts (or a format's own value for each), and handed out in pieces, in order, that a file format encodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/ColumnSink.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"
#include "engine/ViewWindow.h"

namespace engine {

inline constexpr int maxPictureSide = 65535;

struct PictureSize {
    int width = gridSize;
    int height = gridSize;
};

// The height at which the view's pixels are square for that width: width · |Q max − Q min| / |P max − P min| in the
// grid's extended format (engine/Extended.h), rounded to the nearest whole number (a half up), at least 1;
// none where that is no finite number up to maxPictureSide. The same on every machine.
[[nodiscard]] std::optional<int> squarePixelHeight(const ViewWindow& view, int width);

enum class RowOrder { topDown, bottomUp };

// The rows of one piece of the picture, in the order the file stores them: each row's pixels from the left, one
// value each, of valueBytes bytes: the format's own value of the pixel's escape count (one byte), or the count
// itself (a std::uint32_t) where the format gives no values.
struct PixelRows {
    std::span<const std::uint8_t* const> rows;
    int width = 0;
    int valueBytes = 1;
    // The piece's place among the pieces, and whether it is the last.
    int piece = 0;
    bool last = false;
};

// A piece as the format encoded it, to be written in order.
struct EncodedRows {
    std::vector<std::uint8_t> bytes;
    // What the format notes of the piece for the whole file: a checksum of the bytes before they were encoded, and
    // their number.
    std::uint32_t checksum = 0;
    std::size_t length = 0;
};

// Turns the picture's pieces into the file's bytes. The pieces are fixed by the picture's size and the order of its
// rows alone (a band of gridSize rows each), so that the file is the same for every number of threads and path.
class RowSink {
public:
    virtual ~RowSink() = default;
    // On any drawing thread, several pieces at once; the rows live only for the call.
    virtual void encodeRows(const PixelRows& rows, EncodedRows& encoded) const = 0;
    // On the thread that called drawPicture, every piece in order.
    virtual void writeRows(const EncodedRows& encoded) = 0;
};

// Hears how far a drawing has come, and may stop it; called on the thread that called drawPicture, after each piece
// written and each tile or piece that thread works on, and at least ten times a second while it waits for the others.
class DrawingWatch {
public:
    virtual ~DrawingWatch() = default;
    // done runs from 0 to 1: half for the pixels drawn, half for those written. False stops the drawing.
    [[nodiscard]] virtual bool keepDrawing(double done) = 0;
};

// A tile of the picture: its columns from firstColumn on, and its rows from firstRow on, no more than gridSize.
struct TileArea {
    int firstColumn = 0;
    int columns = 0;
    int firstRow = 0;
    int rows = 0;
};

// Counts the tiles of a drawing, one per drawing thread, kept from tile to tile.
class TileCounter {
public:
    virtual ~TileCounter() = default;
    // The escape count of every pixel of the tile, into sink column by column from column 0 of the tile: each
    // column's counts for the tile's rows from the top, then any values up to gridSize entries.
    virtual void countTile(const TileArea& tile, ColumnSink& sink) = 0;
};

struct PictureSettings {
    RenderSettings render;
    // The threads that draw, the calling one among them, which also writes the pieces.
    int threads = 1;
    RowOrder rows = RowOrder::topDown;
    // The value that each escape count 0 to the iteration limit is stored as, where the format has its own; empty,
    // the counts themselves.
    std::vector<std::uint8_t> countValues;
    // Makes a counter for a drawing thread; empty, the render path's kernel on the grid of doubles, at `iterations`.
    std::function<std::unique_ptr<TileCounter>()> tileCounters;
    // Whether the counters count in exact arithmetic, not on the grid of doubles: each pixel then costs a hundred
    // times the kernel's or more, so that the picture is drawn on every thread asked for (up to one a column), in
    // tiles as narrow as sharing out evenly takes, and never by mirrored halves, which the doubles' rows cannot prove.
    bool exactPixels = false;
    // The count at which the kernel on the grid of doubles takes a point to stay, 1 or more (tile counters keep
    // their own).
    int iterations = iterationLimit;
};

// Draws the view at that size and hands every row to sink, in pieces in the settings' order. Column i lies at
// gridCoordinate(P min, P max, i, width - 1), row j at gridCoordinate(Q min, Q max, j, height - 1) (a single column
// or row at the min bound); each pixel has its escape count, or the settings' value of it, the same on every path
// and for every number of threads. Returns the stats, or nothing when the watch stopped the drawing. An exception
// from the sink or from a drawing thread stops every thread and comes out here.
[[nodiscard]] std::optional<DrawStats> drawPicture(const ViewWindow& view, PictureSize size,
                                                   const PictureSettings& settings, RowSink& sink, DrawingWatch& watch);

}  // namespace engine
