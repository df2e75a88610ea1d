// Pictures of any size: the grid cut into bands of the column kernel's row block, drawn on a pool of threads and
// handed out row by row, in order, as the bands finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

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
enum class ChannelOrder { rgb, bgr };

// How a file lays out its pixels, which the drawing threads write in directly, so that the rows reach the file as
// they are: the order of the rows and of a pixel's three bytes, and the multiple of bytes that each row is padded
// to with zeros.
struct PixelLayout {
    RowOrder rows = RowOrder::topDown;
    ChannelOrder channels = ChannelOrder::rgb;
    int rowAlignment = 1;
};

// The bytes of a row of that many pixels in the layout, its padding included.
[[nodiscard]] std::size_t rowBytes(const PixelLayout& layout, int width);

// Takes a picture's rows, on the thread that called drawPicture.
class RowSink {
public:
    virtual ~RowSink() = default;
    // `count` rows one after another, each rowBytes long, in the layout and the order of the settings; they live
    // only for the call.
    virtual void takeRows(const std::uint8_t* rows, int count) = 0;
};

// Hears how far a drawing has come, and may stop it; called on the thread that called drawPicture, after each run of
// rows handed out (a few megabytes at most) and each tile that thread draws, and at least ten times a second while
// it waits for the others.
class DrawingWatch {
public:
    virtual ~DrawingWatch() = default;
    // done runs from 0 to 1: half for the pixels drawn, half for those handed out. False stops the drawing.
    [[nodiscard]] virtual bool keepDrawing(double done) = 0;
};

struct PictureSettings {
    RenderSettings render;
    // The threads that draw, the calling one among them, which also hands the rows out.
    int threads = 1;
    PixelLayout layout{};
};

// Draws the view at that size and hands every row to sink in the settings' layout and order. Column i lies at
// gridCoordinate(P min, P max, i, width - 1), row j at gridCoordinate(Q min, Q max, j, height - 1) (a single column
// or row at the min bound); each pixel has the band colour of its escape count, the same on every path and for
// every number of threads. Returns the stats, or nothing when the watch stopped the drawing. An exception from the
// sink or from a drawing thread stops every thread and comes out here.
[[nodiscard]] std::optional<DrawStats> drawPicture(const ViewWindow& view, PictureSize size,
                                                   const PictureSettings& settings, RowSink& sink, DrawingWatch& watch);

}  // namespace engine
