// The column kernel of the plain path: escapeCount, point by point.
#include "engine/EscapeKernel.h"
#include "engine/Renderer.h"

namespace engine {
namespace {

void escapeColumnsPlain(const ColumnsInput& input, ColumnSink& sink) {
    int counts[gridSize];
    for (int column = 0; column < input.columnCount; ++column) {
        for (int y = 0; y < gridSize; ++y) {
            counts[y] = escapeCount(input.p[column], input.q[y], input.limit);
        }
        sink.takeColumn(column, counts);
    }
}

// The plain loop keeps nothing from call to call.
class PlainCounter final : public ColumnCounter {
public:
    void escapeColumns(const ColumnsInput& input, ColumnSink& sink) override { escapeColumnsPlain(input, sink); }
};

std::unique_ptr<ColumnCounter> makePlainCounter() {
    return std::make_unique<PlainCounter>();
}

}  // namespace

// Declared beside the table of paths in RenderPath.cpp.
extern constinit const PathKernel plainKernel{&escapeColumnsPlain, nullptr, &makePlainCounter, {}};

}  // namespace engine
