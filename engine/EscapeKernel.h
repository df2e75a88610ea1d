// The column kernels: the escape counts of a run of columns on each render path.
#pragma once

#include "engine/RenderPath.h"
#include "engine/Renderer.h"

namespace engine {

// Rows are read in whole blocks of vectors, so the row coordinates, the counts and the previous counts
// carry this many unused entries at the end.
inline constexpr int columnPadding = 32;

// A run of columns over the same rows.
struct ColumnsInput {
    // columnCount column coordinates, all finite.
    const double* p = nullptr;
    int columnCount = 0;
    // gridSize + columnPadding row coordinates, the first gridSize of them finite.
    const double* q = nullptr;
    // The counts of the column before the first (gridSize + columnPadding entries), or none: only the
    // order of work follows them, never a result.
    const int* hint = nullptr;
    Shortcuts shortcuts = Shortcuts::all;
};

// Takes each column's counts as soon as they are all known, columns in order.
class ColumnSink {
public:
    virtual ~ColumnSink() = default;
    // counts holds gridSize entries and lives only for the call.
    virtual void takeColumn(int column, const int* counts) = 0;
};

// The escape count of p[x] + i q[y], exactly as escapeCount gives it, for every row y of every column x,
// handed to sink column by column in order; on a path that the processor has (isRenderPathAvailable).
// The vector paths start a column's rows in lanes left idle by the one before, one column ahead at most.
void escapeColumns(RenderPath path, const ColumnsInput& input, ColumnSink& sink);

// The kernel of each path; the vector ones are compiled for their instruction set and run only where the
// processor has it.
void escapeColumnsPlain(const ColumnsInput& input, ColumnSink& sink);
void escapeColumnsSse2(const ColumnsInput& input, ColumnSink& sink);
void escapeColumnsAvx2(const ColumnsInput& input, ColumnSink& sink);
void escapeColumnsAvx512(const ColumnsInput& input, ColumnSink& sink);
void escapeColumnsNeon(const ColumnsInput& input, ColumnSink& sink);

}  // namespace engine
