// The rows a kernel counts: a row that equals an earlier row or its negation takes that row's counts.
#include "engine/RepeatedRows.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/Renderer.h"

namespace {

using Rows = std::array<double, engine::gridSize + engine::columnPadding>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

[[nodiscard]] Rows gridRows(double min, double max) {
    Rows rows{};
    for (int y = 0; y < engine::gridSize; ++y) {
        rows[static_cast<std::size_t>(y)] = engine::gridCoordinate(min, max, y, engine::gridSize - 1);
    }
    return rows;
}

// Rows y / 1000 for the first half, the second half their negations in mirror order, and `change` applied.
template <class Change>
[[nodiscard]] Rows mirrored(Change change) {
    Rows rows{};
    for (int y = 0; y < engine::gridSize / 2; ++y) {
        rows[static_cast<std::size_t>(y)] = 0.001 * (y + 1);
        rows[static_cast<std::size_t>(engine::gridSize - 1 - y)] = -0.001 * (y + 1);
    }
    change(rows);
    return rows;
}

struct RowsCase {
    const char* name;
    Rows q;
    // How many rows repeat an earlier one.
    int repeats;
};

const std::array rowsCases{
    // -1 + 2y / 499 against 1 - 2y / 499, formed in the x87 format and rounded: all but one of the 250 pairs
    // round to exact negations (with 113-bit significands all of them would).
    RowsCase{"InitialView", gridRows(-1.0, 1.0), 249},
    // Centred on row 249 instead of between 249 and 250: the mirror of row y is row 498 - y.
    RowsCase{"CentredOnARow", gridRows(-249.0 / 8, 250.0 / 8), 249},
    RowsCase{"Mirrored", mirrored([](Rows&) {}), 250},
    // One ulp off: -0.001 (y + 1) is no row's negation any more.
    RowsCase{"OneUlpOff", mirrored([](Rows& rows) { rows[300] = std::nextafter(rows[300], 0.0); }), 249},
    // One row off: the second half moved up by a row, so that the mirror of row y is row 497 - y; rows 249
    // and 499 have no partner.
    RowsCase{"OneRowOff", mirrored([](Rows& rows) {
                 for (std::size_t y = engine::gridSize / 2; y + 1 < engine::gridSize; ++y) {
                     rows[y] = rows[y + 1];
                 }
                 rows[engine::gridSize - 1] = -1.0;
             }),
             249},
    RowsCase{"SignedZeros", mirrored([](Rows& rows) {
                 rows[10] = 0.0;
                 rows[20] = -0.0;
                 rows[30] = 0.0;
             }),
             // Rows 20 and 30 repeat row 10; the zeros' old partners, 489, 479 and 469, repeat nothing.
             249},
    RowsCase{"NaNsRepeatNothing", mirrored([](Rows& rows) {
                 rows[3] = nan;
                 rows[496] = nan;
                 rows[100] = -nan;
                 rows[101] = nan;
             }),
             // The pairs of rows 3, 100 and 101 are broken.
             247},
    RowsCase{"Infinities", mirrored([](Rows& rows) {
                 rows[5] = infinity;
                 rows[6] = -infinity;
                 rows[7] = infinity;
             }),
             // Rows 6 and 7 repeat row 5; rows 493 and 492 lose their partners; 494 keeps its own.
             249},
    RowsCase{"AllEqual", gridRows(0.3, 0.3), engine::gridSize - 1},
    RowsCase{"NoneRepeat", gridRows(0.1, 0.2), 0},
    RowsCase{"LargestMagnitudes", gridRows(-1e308, 1e308), 250},
};

// For each row, the first row that equals it or its negation, scanned pair by pair: itself where none does.
[[nodiscard]] std::vector<int> firstOccurrences(const Rows& q) {
    std::vector<int> first;
    for (int y = 0; y < engine::gridSize; ++y) {
        int original = y;
        for (int s = 0; s < y; ++s) {
            if (q[static_cast<std::size_t>(s)] == q[static_cast<std::size_t>(y)] ||
                q[static_cast<std::size_t>(s)] == -q[static_cast<std::size_t>(y)]) {
                original = s;
                break;
            }
        }
        first.push_back(original);
    }
    return first;
}

[[nodiscard]] std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

class RepeatedRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RepeatedRowsTest, EachRowTakesTheCountsOfTheFirstRowThatEqualsItOrItsNegation) {
    const Rows& q = GetParam().q;
    std::vector<int> hint(engine::gridSize + engine::columnPadding);
    for (std::size_t y = 0; y < hint.size(); ++y) {
        hint[y] = static_cast<int>(1000 + y);
    }
    const auto rows = std::make_unique<engine::RepeatedRows>(q.data(), hint.data(), true);
    const std::vector<int> first = firstOccurrences(q);
    int counted = 0;
    for (int y = 0; y < engine::gridSize; ++y) {
        const auto row = static_cast<std::size_t>(y);
        if (first[row] == y) {
            // A counted row, in grid order, with its own coordinate and hint.
            ASSERT_EQ(rows->source()[y], counted) << "row " << y;
            EXPECT_EQ(bitsOf(rows->q()[counted]), bitsOf(q[row])) << "row " << y;
            EXPECT_EQ(rows->hint()[counted], 1000 + y) << "row " << y;
            ++counted;
        } else {
            EXPECT_EQ(rows->source()[y], rows->source()[first[row]]) << "row " << y;
        }
    }
    EXPECT_EQ(engine::gridSize - counted, GetParam().repeats);
    EXPECT_EQ(rows->count(), counted);
    EXPECT_EQ(rows->folded(), counted < engine::gridSize);
    // Whole vectors past the counted rows read zeros.
    for (int index = counted; index < engine::gridSize + engine::columnPadding; ++index) {
        EXPECT_EQ(bitsOf(rows->q()[index]), 0U) << "entry " << index;
    }
}

TEST_P(RepeatedRowsTest, SwitchedOffEveryRowIsCountedAsItIs) {
    const Rows& q = GetParam().q;
    const auto rows = std::make_unique<engine::RepeatedRows>(q.data(), nullptr, false);
    EXPECT_EQ(rows->count(), engine::gridSize);
    EXPECT_FALSE(rows->folded());
    EXPECT_EQ(rows->hint(), nullptr);
    for (int y = 0; y < engine::gridSize; ++y) {
        EXPECT_EQ(rows->source()[y], y);
        EXPECT_EQ(bitsOf(rows->q()[y]), bitsOf(q[static_cast<std::size_t>(y)])) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RepeatedRowsTest, ::testing::ValuesIn(rowsCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
