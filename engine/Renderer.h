// The escape-time renderer: escape counts, band colours and the drawing loop with its progress.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/Extended.h"
#include "engine/KernelConstants.h"
#include "engine/RenderPath.h"
#include "engine/ViewWindow.h"
#include "rtl/Bitmap.h"

namespace engine {

// Where the drawing puts its pixels.
class PictureSurface {
public:
    virtual ~PictureSurface() = default;
    virtual void setPixel(int x, int y, rtl::Color color) = 0;
    // Column x's gridSize colours, top to bottom; by default one setPixel per row, in row order.
    virtual void setColumn(int x, const rtl::Color* colors);
};

// What the drawing moves after each column, 0 to 100.
class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;
    virtual void setPosition(int position) = 0;
};

struct DrawStats {
    // The sum of the escape counts of all points drawn.
    std::int64_t iterations = 0;
};

// The coordinate of grid column or row `index` between min (index 0) and max (index `divisor`), formed in
// Real and stored as a double; every path uses this one function, in the one arithmetic of every machine,
// Extended (a test may choose another).
template <class Real = Extended>
[[nodiscard]] double gridCoordinate(double min, double max, int index, int divisor = gridSize - 1) {
    // Formed in the extended format so that bounds near the double range do not overflow to infinity
    // on the way (max - min of -1E308 and 1E308), which would turn the product with 0 into NaN.
    const Real range = static_cast<Real>(max) - static_cast<Real>(min);
    return static_cast<double>(range * static_cast<Real>(index) / static_cast<Real>(divisor) + static_cast<Real>(min));
}
// The escape count k of c = p + iq, 1 to 500, in plain double arithmetic.
[[nodiscard]] int escapeCount(double p, double q);
// The same loop's count with another limit, 1 to limit.
[[nodiscard]] int escapeCount(double p, double q, int limit);
[[nodiscard]] rtl::Color bandColor(int escapeCount);
// The band colour of a count of a drawing of that many iterations: black at that count.
[[nodiscard]] rtl::Color bandColor(int escapeCount, int iterations);
// bandColor of every count 0 to iterationLimit, so that a pixel's colour costs a load.
[[nodiscard]] const std::array<rtl::Color, iterationLimit + 1>& bandColors();
// The progress position after column `column`: round(column * 100 / 500).
[[nodiscard]] int progressPosition(int column);

// The path to draw a grid of these coordinates on: the vector kernels assume finite ones, which the grid of
// finite bounds always has; any other grid goes to the plain path.
[[nodiscard]] RenderPath pathForGrid(RenderPath path, std::span<const double> columns, std::span<const double> rows);

// Draws column by column, each column's pixels and then its progress, on the given path, one the processor
// has (isRenderPathAvailable); every path gives the same picture, progress and stats.
DrawStats drawView(const ViewWindow& view, PictureSurface& surface, ProgressIndicator& progress,
                   const RenderSettings& settings);

}  // namespace engine
