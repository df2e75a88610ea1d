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

// Writes the escape count of p + i q[y] to counts[y] for every row y, exactly as escapeCount does;
// counts has gridSize + columnPadding entries, the ones past the column scratch.
void escapeColumn(RenderPath path, const ColumnInput& input, int* counts);

// The iteration alone with every lane busy on points that never escape, for `windows` windows of
// eight steps; returns the lane-iterations done (none on the plain path). The upper bound the column
// kernel is measured against.
[[nodiscard]] std::int64_t tightLoopIterations(RenderPath path, std::int64_t windows);

// The vector paths, each compiled for its own instruction set; only for a processor that has it.
void escapeColumnSse2(const ColumnInput& input, int* counts);
void escapeColumnAvx2(const ColumnInput& input, int* counts);
void escapeColumnAvx512(const ColumnInput& input, int* counts);
[[nodiscard]] std::int64_t tightLoopSse2(std::int64_t windows);
[[nodiscard]] std::int64_t tightLoopAvx2(std::int64_t windows);
[[nodiscard]] std::int64_t tightLoopAvx512(std::int64_t windows);

}  // namespace engine
