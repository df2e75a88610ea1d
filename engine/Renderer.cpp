// The escape-time renderer: the plain reference loop and the column-by-column drawing of the vector paths.
#include "engine/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/EscapeKernel.h"

namespace engine {

double gridCoordinate(double min, double max, int index) {
    // Formed in long double so that bounds near the double range do not overflow to infinity
    // on the way (max - min of -1E308 and 1E308), which would turn the product with 0 into NaN.
    const long double range = static_cast<long double>(max) - static_cast<long double>(min);
    return static_cast<double>(range * index / (gridSize - 1) + static_cast<long double>(min));
}

int escapeCount(double p, double q) {
    double x = 0.0;
    double y = 0.0;
    int k = 0;
    do {
        ++k;
        const double oldX = x;
        x = (x * x - y * y) + p;
        y = (2.0 * oldX) * y + q;
    } while (!(x * x + y * y > escapeThreshold) && k < iterationLimit);
    return k;
}

rtl::Color bandColor(int escapeCount) {
    if (escapeCount >= iterationLimit) {
        return 0;
    }
    // The channels are the low bytes of the integer results, so they wrap below zero.
    const auto red = static_cast<rtl::Color>(2 - escapeCount / 4) & 0xFFU;
    const auto green = static_cast<rtl::Color>(6 - escapeCount / 8) & 0xFFU;
    const rtl::Color blue = 10;
    return red | (green << 8U) | (blue << 16U);
}

int progressPosition(int column) { return (column * 100 + gridSize / 2) / gridSize; }

void PictureSurface::setColumn(int x, const rtl::Color* colors) {
    for (int y = 0; y < gridSize; ++y) {
        setPixel(x, y, colors[y]);
    }
}

namespace {

using ColumnColors = std::array<rtl::Color, gridSize>;

// bandColor of every count 0 to 500, so that a column's colours cost a load each.
const std::array<rtl::Color, iterationLimit + 1>& bandColors() {
    static const auto colors = [] {
        std::array<rtl::Color, iterationLimit + 1> table{};
        for (int k = 0; k <= iterationLimit; ++k) {
            table[static_cast<std::size_t>(k)] = bandColor(k);
        }
        return table;
    }();
    return colors;
}

DrawStats drawPlain(const ViewWindow& view, PictureSurface& surface, ProgressIndicator& progress) {
    DrawStats stats;
    ColumnColors colors{};
    for (int x = 0; x < gridSize; ++x) {
        const double p = gridCoordinate(view.pMin, view.pMax, x);
        for (int y = 0; y < gridSize; ++y) {
            const double q = gridCoordinate(view.qMin, view.qMax, y);
            const int k = escapeCount(p, q);
            stats.iterations += k;
            colors[static_cast<std::size_t>(y)] = bandColor(k);
        }
        surface.setColumn(x, colors.data());
        progress.setPosition(progressPosition(x));
    }
    return stats;
}

// Each column's counts come from the path's kernel first; pixels and progress follow in the plain order.
DrawStats drawByColumns(const ViewWindow& view, PictureSurface& surface, ProgressIndicator& progress,
                        const RenderSettings& settings) {
    std::array<double, gridSize + columnPadding> rows{};
    for (int y = 0; y < gridSize; ++y) {
        rows[static_cast<std::size_t>(y)] = gridCoordinate(view.qMin, view.qMax, y);
    }
    // The kernels assume finite coordinates; the grid of finite bounds always has them.
    const bool finiteRows =
        std::all_of(rows.begin(), rows.begin() + gridSize, [](double q) { return std::isfinite(q); });
    // This column's counts and the previous column's, which order the work of the next.
    std::array<std::array<int, gridSize + columnPadding>, 2> counts{};
    const auto& table = bandColors();
    ColumnColors colors{};
    DrawStats stats;
    for (int x = 0; x < gridSize; ++x) {
        const double p = gridCoordinate(view.pMin, view.pMax, x);
        const RenderPath path = finiteRows && std::isfinite(p) ? settings.path : RenderPath::plain;
        auto& column = counts[static_cast<std::size_t>(x % 2)];
        const int* hint = x > 0 ? counts[static_cast<std::size_t>(1 - x % 2)].data() : nullptr;
        escapeColumn(path, ColumnInput{p, rows.data(), hint, settings.shortcuts}, column.data());
        for (int y = 0; y < gridSize; ++y) {
            const int k = column[static_cast<std::size_t>(y)];
            stats.iterations += k;
            colors[static_cast<std::size_t>(y)] = table[static_cast<std::size_t>(k)];
        }
        surface.setColumn(x, colors.data());
        progress.setPosition(progressPosition(x));
    }
    return stats;
}

}  // namespace

DrawStats drawView(const ViewWindow& view, PictureSurface& surface, ProgressIndicator& progress) {
    return drawView(view, surface, progress, defaultRenderSettings());
}

DrawStats drawView(const ViewWindow& view, PictureSurface& surface, ProgressIndicator& progress,
                   const RenderSettings& settings) {
    if (settings.path == RenderPath::plain) {
        return drawPlain(view, surface, progress);
    }
    return drawByColumns(view, surface, progress, settings);
}

DrawStats drawMandelbrot(const BoundTexts& texts, PictureSurface& surface, ProgressIndicator& progress) {
    return drawView(readViewWindow(texts), surface, progress);
}

}  // namespace engine
