// The plain double loop at any count.
#include "engine/RectangleCounter.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/KernelConstants.h"
#include "engine/Renderer.h"

namespace engine {
namespace {

std::vector<double> gridOf(double min, double max, int points) {
    std::vector<double> coordinates(static_cast<std::size_t>(points));
    const int divisor = std::max(points - 1, 1);
    for (int index = 0; index < points; ++index) {
        coordinates[static_cast<std::size_t>(index)] = gridCoordinate(min, max, index, divisor);
    }
    return coordinates;
}

// A tile's columns one by one, each a rectangle of one column.
class RectangleTiles final : public TileCounter {
public:
    explicit RectangleTiles(const RectangleCounter& counter) : counter_(counter) {}

    void countTile(const TileArea& tile, ColumnSink& sink) override {
        for (int column = 0; column < tile.columns; ++column) {
            const int x = tile.firstColumn + column;
            counter_.escapeCounts(x, x, tile.firstRow, tile.firstRow + tile.rows - 1,
                                  std::span(counts_).first(static_cast<std::size_t>(tile.rows)));
            sink.takeColumn(column, counts_.data());
        }
    }

private:
    const RectangleCounter& counter_;
    std::array<int, gridSize> counts_{};
};

}  // namespace

std::function<std::unique_ptr<TileCounter>()> tileCountersOf(const RectangleCounter& counter) {
    return [&counter] { return std::make_unique<RectangleTiles>(counter); };
}

DoubleRectangleCounter::DoubleRectangleCounter(const ViewWindow& view, int width, int height, int iterations)
    : iterations_(iterations),
      columns_(gridOf(view.pMin, view.pMax, width)),
      rows_(gridOf(view.qMin, view.qMax, height)) {}

void DoubleRectangleCounter::escapeCounts(int c0, int c1, int r0, int r1, std::span<int> counts) const {
    std::size_t index = 0;
    for (int x = c0; x <= c1; ++x) {
        for (int y = r0; y <= r1; ++y) {
            counts[index++] =
                escapeCount(columns_[static_cast<std::size_t>(x)], rows_[static_cast<std::size_t>(y)], iterations_);
        }
    }
}

}  // namespace engine
