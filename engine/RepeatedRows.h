// The rows a column kernel counts: a row whose coordinate repeats an earlier row's, up to sign, takes its counts.
#pragma once

#include "engine/EscapeKernel.h"

namespace engine {

// Negating q negates y at every step of the iteration and changes neither x nor the squared modulus, rounding
// included, so such rows have equal counts (FAST_RENDERING.md). Which rows repeat is read from the coordinates.
class RepeatedRows {
public:
    // gridSize + columnPadding row coordinates and the hint of ColumnsInput (or none); with `fold` off every
    // row is counted.
    RepeatedRows(const double* q, const int* hint, bool fold);
    RepeatedRows(const RepeatedRows&) = delete;
    RepeatedRows& operator=(const RepeatedRows&) = delete;

    // The rows to count, in grid order of their first occurrence.
    [[nodiscard]] int count() const noexcept { return count_; }
    // Their coordinates, then zeros up to gridSize + columnPadding.
    [[nodiscard]] const double* q() const noexcept { return q_; }
    // The hint by counted row, padded as ColumnsInput's; none where the input had none.
    [[nodiscard]] const int* hint() const noexcept { return hasHint_ ? hint_ : nullptr; }
    // Whether any row repeats; if not, the counted rows are the grid's rows.
    [[nodiscard]] bool folded() const noexcept { return count_ < gridSize; }
    // For each grid row, the counted row whose count it takes.
    [[nodiscard]] const int* source() const noexcept { return source_; }

private:
    int count_ = 0;
    bool hasHint_ = false;
    alignas(64) double q_[gridSize + columnPadding] = {};
    alignas(64) int hint_[gridSize + columnPadding] = {};
    alignas(64) int source_[gridSize] = {};
};

}  // namespace engine
