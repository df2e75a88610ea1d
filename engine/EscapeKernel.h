// The column kernels: one column's escape counts on each instruction-set path.
#pragma once

#include <cstdint>

#include "engine/RenderPath.h"
#include "engine/Renderer.h"

namespace engine {

// Rows are read in whole blocks of vectors, so the row coordinates, the counts and the previous counts
// carry this many unused entries at the end.
inline constexpr int columnPadding = 32;

struct ColumnInput {
    double p = 0.0;
    // gridSize + columnPadding row coordinates; p and the first gridSize of them finite.
    const double* q = nullptr;
    // The previous column's counts (gridSize + columnPadding entries) or none: only the order of work
    // follows them, never a result.
    const int* hint = nullptr;
    bool shortcuts = true;
};

// A run of columns over the same rows.
struct ColumnsInput {
    // columnCount column coordinates, all finite.
    const double* p = nullptr;
    int columnCount = 0;
    // As in ColumnInput: gridSize + columnPadding row coordinates, the first gridSize of them finite.
    const double* q = nullptr;
    // The counts of the column before the first, or none; they order the work only.
    const int* hint = nullptr;
    bool shortcuts = true;
};

// Takes each column's counts as soon as they are all known, columns in order.
class ColumnSink {
public:
    virtual ~ColumnSink() = default;
    // counts holds gridSize entries and lives only for the call.
    virtual void takeColumn(int column, const int* counts) = 0;
};

// Writes the escape count of p + i q[y] to counts[y] for every row y, exactly as escapeCount does;
// counts has gridSize + columnPadding entries, the ones past the column scratch.
void escapeColumn(RenderPath path, const ColumnInput& input, int* counts);
// The counts of every column, handed to sink column by column in order, exactly as escapeColumn gives
// them. The vector paths start a column's rows in lanes left idle by the one before, one column ahead
// at most.
void escapeColumns(RenderPath path, const ColumnsInput& input, ColumnSink& sink);

// The iteration alone with every lane busy on points that never escape, for `windows` of the kernel's
// windows of steps; returns the lane-iterations done (none on the plain path). The upper bound the
// column kernel is measured against.
[[nodiscard]] std::int64_t tightLoopIterations(RenderPath path, std::int64_t windows);

// The vector paths, each compiled for its own instruction set; only for a processor that has it.
void escapeColumnsSse2(const ColumnsInput& input, ColumnSink& sink);
void escapeColumnsAvx2(const ColumnsInput& input, ColumnSink& sink);
void escapeColumnsAvx512(const ColumnsInput& input, ColumnSink& sink);
[[nodiscard]] std::int64_t tightLoopSse2(std::int64_t windows);
[[nodiscard]] std::int64_t tightLoopAvx2(std::int64_t windows);
[[nodiscard]] std::int64_t tightLoopAvx512(std::int64_t windows);
void escapeColumnsNeon(const ColumnsInput& input, ColumnSink& sink);
[[nodiscard]] std::int64_t tightLoopNeon(std::int64_t windows);

}  // namespace engine
