// The column kernels: the escape counts of a run of columns on each render path.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ColumnSink.h"
#include "engine/KernelConstants.h"
#include "engine/RenderPath.h"
#include "engine/exact/Differences.h"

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
    // The count at which a point is taken to stay, escapeCount's limit, 1 or more: the window's, or any other.
    int limit = iterationLimit;
};

// A path's kernel with its state, for one thread: made once and called for run after run of columns.
class ColumnCounter {
public:
    // Out of line, in RenderPath.cpp: the class's virtual table then lies there alone, never in a kernel's object
    // compiled for an instruction set, whose copy the linker could take for every path.
    virtual ~ColumnCounter();
    // As escapeColumns below.
    virtual void escapeColumns(const ColumnsInput& input, ColumnSink& sink) = 0;
};

// A path's entry points, defined in its EscapeKernel<Set>.cpp and compiled for its instruction set, so that
// they run only where the processor has it.
struct PathKernel {
    void (*escapeColumns)(const ColumnsInput& input, ColumnSink& sink) = nullptr;
    // The kernel's own step with every lane busy and nothing else, `windows` times its window of steps; the
    // lane-iterations done. The ceiling the benchmark holds the kernel to; none on the plain path.
    std::int64_t (*tightLoop)(std::int64_t windows) = nullptr;
    // The kernel with a state of its own, for a thread that counts many runs of columns.
    std::unique_ptr<ColumnCounter> (*makeCounter)() = nullptr;
    // The differences of deep views in lanes; none on the plain path.
    exact::DifferenceKernels differences;
};

// The entry points of a path; on a path of another machine than this build's, the plain path's.
[[nodiscard]] const PathKernel& kernelOf(RenderPath path);

// The escape count of p[x] + i q[y], exactly as escapeCount gives it, for every row y of every column x,
// handed to sink column by column in order; on a path that the processor has (isRenderPathAvailable).
// The vector paths start a column's rows in lanes left idle by the one before, one column ahead at most.
void escapeColumns(RenderPath path, const ColumnsInput& input, ColumnSink& sink);
// The path's kernel with a state of its own, on a path that the processor has.
[[nodiscard]] std::unique_ptr<ColumnCounter> makeColumnCounter(RenderPath path);

}  // namespace engine
