// The escape-time renderer: the plain iteration, the band colours and the drawing loop of every path.
#include "engine/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/EscapeKernel.h"
#include "engine/EscapeStep.h"

namespace engine {

namespace {

// The plain loop's lane type: one double, with the arithmetic of the operators themselves.
struct OneDouble {
    using Vec = double;
    static double zero() { return 0.0; }
    static double add(double a, double b) { return a + b; }
    static double sub(double a, double b) { return a - b; }
    static double mul(double a, double b) { return a * b; }
};

}  // namespace

int escapeCount(double p, double q) {
    return escapeCount(p, q, iterationLimit);
}

int escapeCount(double p, double q, int limit) {
    using Step = EscapeStep<OneDouble>;
    Step::Point z = Step::origin();
    int k = 0;
    // Each exit its own test: GCC 12 then closes the loop with the escape test's branch, no extra move or jump.
    while (true) {
        ++k;
        z = Step::next(z, p, q);
        if (Step::squaredModulus(z) > escapeThreshold) {
            break;
        }
        if (k >= limit) {
            break;
        }
    }
    return k;
}

rtl::Color bandColor(int escapeCount) {
    return bandColor(escapeCount, iterationLimit);
}

rtl::Color bandColor(int escapeCount, int iterations) {
    if (escapeCount >= iterations) {
        return 0;
    }
    // The channels are the low bytes of the integer results, so they wrap below zero.
    const auto red = static_cast<rtl::Color>(2 - escapeCount / 4) & 0xFFU;
    const auto green = static_cast<rtl::Color>(6 - escapeCount / 8) & 0xFFU;
    const rtl::Color blue = 10;
    return red | (green << 8U) | (blue << 16U);
}

int progressPosition(int column) {
    return (column * 100 + gridSize / 2) / gridSize;
}

void PictureSurface::setColumn(int x, const rtl::Color* colors) {
    for (int y = 0; y < gridSize; ++y) {
        setPixel(x, y, colors[y]);
    }
}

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

RenderPath pathForGrid(RenderPath path, std::span<const double> columns, std::span<const double> rows) {
    const auto finite = [](double coordinate) { return std::isfinite(coordinate); };
    return std::all_of(columns.begin(), columns.end(), finite) && std::all_of(rows.begin(), rows.end(), finite)
               ? path
               : RenderPath::plain;
}

namespace {

// The drawing loop of every path: each column's counts into its pixels, then its progress, in column order.
class ColumnDrawing final : public ColumnSink {
public:
    ColumnDrawing(PictureSurface& surface, ProgressIndicator& progress) : surface_(surface), progress_(progress) {}

    void takeColumn(int column, const int* counts) override {
        const auto& table = bandColors();
        for (int y = 0; y < gridSize; ++y) {
            stats_.iterations += counts[y];
            colors_[static_cast<std::size_t>(y)] = table[static_cast<std::size_t>(counts[y])];
        }
        surface_.setColumn(column, colors_.data());
        progress_.setPosition(progressPosition(column));
    }

    [[nodiscard]] const DrawStats& stats() const { return stats_; }

private:
    PictureSurface& surface_;
    ProgressIndicator& progress_;
    DrawStats stats_;
    std::array<rtl::Color, gridSize> colors_{};
};

}  // namespace

DrawStats drawView(const ViewWindow& view, PictureSurface& surface, ProgressIndicator& progress,
                   const RenderSettings& settings) {
    std::array<double, gridSize + columnPadding> rows{};
    std::array<double, gridSize> columns{};
    for (int i = 0; i < gridSize; ++i) {
        rows[static_cast<std::size_t>(i)] = gridCoordinate(view.qMin, view.qMax, i, gridSize - 1);
        columns[static_cast<std::size_t>(i)] = gridCoordinate(view.pMin, view.pMax, i, gridSize - 1);
    }
    ColumnDrawing drawing(surface, progress);
    escapeColumns(pathForGrid(settings.path, columns, std::span(rows).first(gridSize)),
                  ColumnsInput{columns.data(), gridSize, rows.data(), nullptr, settings.shortcuts}, drawing);
    return drawing.stats();
}

}  // namespace engine
