// Pictures of any size: the grid cut into bands of the column kernel's row block, drawn on a pool of threads and
// handed out row by row, in order, as the bands finish.
#pragma once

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

// The height at which the view's pixels are square for that width: width · |Q max − Q min| / |P max − P min|,
// rounded, at least 1; none where that is no finite number up to maxPictureSide.
[[nodiscard]] std::optional<int> squarePixelHeight(const ViewWindow& view, int width);

// Takes a picture's rows, on the thread that called drawPicture.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The row's red, green and blue bytes, pixel by pixel from the left; they live only for the call.
    virtual void takeRow(const std::uint8_t* rgb) = 0;
};

// Hears how far a drawing has come, and may stop it; called on the thread that called drawPicture, after each row
// handed out and each tile that thread draws, and at least ten times a second while it waits for the others.
class DrawingWatch {
public:
    virtual ~DrawingWatch() = default;
    // done runs from 0 to 1: half for the pixels drawn, half for those handed out. False stops the drawing.
    [[nodiscard]] virtual bool keepDrawing(double done) = 0;
};

enum class RowOrder { topDown, bottomUp };

struct PictureSettings {
    RenderSettings render;
    // The threads that draw, the calling one among them.
    int threads = 1;
    RowOrder order = RowOrder::topDown;
};

// Draws the view at that size and hands every row to sink in the settings' order. Column i lies at
// gridCoordinate(P min, P max, i, width - 1), row j at gridCoordinate(Q min, Q max, j, height - 1) (a single column
// or row at the min bound); each pixel has the band colour of its escape count, the same on every path and for
// every number of threads. Returns the stats, or nothing when the watch stopped the drawing. An exception from the
// sink or from a drawing thread stops every thread and comes out here.
[[nodiscard]] std::optional<DrawStats> drawPicture(const ViewWindow& view, PictureSize size,
                                                   const PictureSettings& settings, RowSink& sink, DrawingWatch& watch);

}  // namespace engine
