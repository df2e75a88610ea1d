// The column kernel's own constants, below the drawing that uses them: its block of rows, its count and the escape
// test's threshold.
#pragma once

namespace engine {

// The rows of a column that the kernel counts in one call: the window's grid, and the band of larger pictures.
inline constexpr int gridSize = 500;
// The count at which the double kernel gives up on a point: the window's 500 iterations.
inline constexpr int iterationLimit = 500;
// A point escapes once |z|^2 exceeds this.
inline constexpr double escapeThreshold = 100.0;

}  // namespace engine
