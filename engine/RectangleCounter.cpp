// The band renderer's tiles of a rectangle counter.
#include "engine/RectangleCounter.h"

#include <array>
#include <cstddef>

#include "engine/KernelConstants.h"

namespace engine {
namespace {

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

}  // namespace engine
