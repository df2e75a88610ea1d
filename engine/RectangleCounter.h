// The escape counts of a picture's grid pixels for the drawings that the double column kernel does not make: the exact
// arithmetic of views deeper than double.
#pragma once

#include <functional>
#include <memory>
#include <span>

#include "engine/BandRenderer.h"

namespace engine {

class RectangleCounter {
public:
    virtual ~RectangleCounter() = default;
    // The count at which a point is taken to stay: black.
    [[nodiscard]] virtual int iterations() const = 0;
    // The counts of the grid pixels in columns c0 to c1 and rows r0 to r1, both included, column by column:
    // counts[(x - c0) * (r1 - r0 + 1) + (y - r0)]. Safe to call from many threads at once.
    virtual void escapeCounts(int c0, int c1, int r0, int r1, std::span<int> counts) const = 0;
};

// The band renderer's tile counters (PictureSettings::tileCounters) of a rectangle counter, which outlives the
// drawing.
[[nodiscard]] std::function<std::unique_ptr<TileCounter>()> tileCountersOf(const RectangleCounter& counter);

}  // namespace engine
