// The rows a column kernel counts, and the rows that repeat them up to sign.
#include "engine/RepeatedRows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace engine {

RepeatedRows::RepeatedRows(const double* q, const int* hint, bool fold) : hasHint_(hint != nullptr) {
    // Each row's first row with the same magnitude: sorted by the bits of |q| (which order like the values),
    // equal ones by row. A NaN equals nothing, so it repeats nothing; +0 and -0 have the same bits of |q|.
    std::array<int, gridSize> first{};
    std::iota(first.begin(), first.end(), 0);
    if (fold) {
        std::array<std::uint64_t, gridSize> magnitude{};
        for (int y = 0; y < gridSize; ++y) {
            magnitude[static_cast<std::size_t>(y)] = std::bit_cast<std::uint64_t>(std::fabs(q[y]));
        }
        std::array<int, gridSize> order{};
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&magnitude](int a, int b) {
            const std::uint64_t ma = magnitude[static_cast<std::size_t>(a)];
            const std::uint64_t mb = magnitude[static_cast<std::size_t>(b)];
            return ma < mb || (ma == mb && a < b);
        });
        for (std::size_t index = 1; index < order.size(); ++index) {
            const int row = order[index];
            const int before = order[index - 1];
            if (magnitude[static_cast<std::size_t>(row)] == magnitude[static_cast<std::size_t>(before)] &&
                !std::isnan(q[row])) {
                first[static_cast<std::size_t>(row)] = first[static_cast<std::size_t>(before)];
            }
        }
    }
    for (int y = 0; y < gridSize; ++y) {
        const int original = first[static_cast<std::size_t>(y)];
        if (original == y) {
            q_[count_] = q[y];
            hint_[count_] = hasHint_ ? hint[y] : 0;
            source_[y] = count_++;
        } else {
            source_[y] = source_[original];
        }
    }
}

}  // namespace engine
