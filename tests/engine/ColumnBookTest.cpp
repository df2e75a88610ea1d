// The book of columns in flight: when a column may start, which lanes hold whose rows, and the hand-over.
#include "engine/ColumnBook.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "PortableLanes.h"

namespace {

// Two vectors of two lanes: lanes 0b01 and 0b10 of vector 0 and of vector 1.
using Lanes = enginetest::PortableLanes<2, 2, 8, false>;
using OverlapLanes = enginetest::PortableLanes<2, 2, 8, true>;

// The columns handed over, each with the count of its first row, and every column's counts.
class HandOvers final : public engine::ColumnSink {
public:
    void takeColumn(int column, const int* counts) override {
        columns.emplace_back(column, counts[0]);
        all.emplace_back(counts, counts + engine::gridSize);
        last = all.back();
    }
    std::vector<std::pair<int, int>> columns;
    std::vector<std::vector<int>> all;
    std::vector<int> last;
};

// A vector of two lanes.
template <class L>
[[nodiscard]] typename L::Vec pair(double low, double high) {
    const double lanes[2] = {low, high};
    return L::load(lanes);
}

constexpr double columnsP[4] = {0.1, 0.2, 0.3, 0.4};

using Rows = std::array<double, engine::gridSize + engine::columnPadding>;

struct ColumnBookTest : public ::testing::Test {
    Rows q{};
    engine::ColumnsInput input{columnsP, 4, q.data(), nullptr};
    // Every row counted.
    engine::RepeatedRows rows{q.data(), nullptr, false};
    HandOvers sink;
};

TEST_F(ColumnBookTest, WithoutOverlapAColumnStartsOnlyOnceTheOneBeforeIsHandedOver) {
    engine::ColumnBook<Lanes> book(input, rows, sink);
    EXPECT_TRUE(book.mayStart());
    EXPECT_EQ(book.start(), 0);
    EXPECT_FALSE(book.mayStart());
    book.queued(0, 3);
    book.filled(0, 0b11U);
    book.filled(1, 0b01U);
    EXPECT_EQ(book.oldestP(), 0.1);
    book.record(0b01U, pair<Lanes>(engine::ColumnBook<Lanes>::countsOffset(0), -1.0), pair<Lanes>(7.0, -1.0));
    book.done(0, 0b10U);
    book.done(1, 0b01U);
    EXPECT_EQ(book.lanesWithRow(0), 0b01U);
    EXPECT_EQ(book.lanesWithRow(1), 0U);
    EXPECT_FALSE(book.oldestDone());
    EXPECT_FALSE(book.handOver());
    EXPECT_TRUE(sink.columns.empty());
    book.done(0, 0b01U);
    EXPECT_TRUE(book.oldestDone());
    EXPECT_FALSE(book.handOver());
    EXPECT_EQ(sink.columns, (std::vector<std::pair<int, int>>{{0, 7}}));
    EXPECT_TRUE(book.mayStart());
    EXPECT_EQ(book.start(), 1);
    EXPECT_EQ(book.oldestP(), 0.2);
}

// A lane holds a row from the moment it is filled until its row is counted, whichever column the row is of.
TEST_F(ColumnBookTest, KnowsWhichLanesHoldARow) {
    engine::ColumnBook<OverlapLanes> book(input, rows, sink);
    EXPECT_TRUE(book.hasIdleLanes());
    (void)book.start();
    book.queued(0, 4);
    book.filled(0, 0b11U);
    book.filled(1, 0b10U);
    EXPECT_EQ(book.lanesWithRow(0), 0b11U);
    EXPECT_EQ(book.lanesWithRow(1), 0b10U);
    EXPECT_TRUE(book.hasIdleLanes());
    book.filled(1, 0b01U);
    EXPECT_FALSE(book.hasIdleLanes());
    book.done(0, 0b01U);
    EXPECT_EQ(book.lanesWithRow(0), 0b10U);
    EXPECT_TRUE(book.hasIdleLanes());
    // Column 1's rows fill the idle lane; the book keeps them apart, not the lanes.
    (void)book.start();
    book.queued(1, 1);
    book.filled(0, 0b01U);
    EXPECT_FALSE(book.hasIdleLanes());
    book.done(0, 0b11U);
    book.done(1, 0b11U);
    EXPECT_EQ(book.lanesWithRow(0), 0U);
    EXPECT_EQ(book.lanesWithRow(1), 0U);
    EXPECT_TRUE(book.oldestDone());
}

TEST_F(ColumnBookTest, WithOverlapTheNextColumnFillsIdleLanesOneColumnAheadAtMost) {
    engine::ColumnBook<OverlapLanes> book(input, rows, sink);
    EXPECT_EQ(book.start(), 0);
    book.queued(0, 2);
    book.filled(0, 0b11U);
    // One column ahead, not two.
    EXPECT_TRUE(book.mayStart());
    EXPECT_EQ(book.start(), 1);
    EXPECT_FALSE(book.mayStart());
    book.queued(1, 3);
    // Column 0's first lane finishes and takes a row of column 1.
    book.done(0, 0b01U);
    book.filled(0, 0b01U);
    book.filled(1, 0b11U);
    // Rows of column 1 finishing do not finish column 0.
    book.done(0, 0b01U);
    book.done(1, 0b10U);
    EXPECT_FALSE(book.oldestDone());
    book.done(0, 0b10U);
    EXPECT_FALSE(book.handOver());
    EXPECT_EQ(sink.columns.size(), 1U);
    // Column 1 is the oldest now, with one row left.
    EXPECT_FALSE(book.oldestDone());
    EXPECT_TRUE(book.mayStart());
    book.done(1, 0b01U);
    EXPECT_TRUE(book.oldestDone());
    EXPECT_FALSE(book.handOver());
    EXPECT_EQ(sink.columns.size(), 2U);
    EXPECT_EQ(sink.columns.back().first, 1);
}

TEST_F(ColumnBookTest, TheLastFinishedColumnOrdersTheNextOnesWork) {
    const std::vector<int> hint(engine::gridSize + engine::columnPadding, 9);
    const engine::RepeatedRows hinted(q.data(), hint.data(), false);
    engine::ColumnBook<OverlapLanes> book(input, hinted, sink);
    using Book = engine::ColumnBook<OverlapLanes>;
    // Three buffers in turn.
    EXPECT_EQ(Book::countsOffset(0), 0);
    EXPECT_EQ(Book::countsOffset(1), Book::countStride);
    EXPECT_EQ(Book::countsOffset(2), 2 * Book::countStride);
    EXPECT_EQ(Book::countsOffset(3), 0);
    ASSERT_NE(book.lastFinishedCounts(0), nullptr);
    EXPECT_EQ(book.lastFinishedCounts(0)[0], 9);
    (void)book.start();
    book.queued(0, 1);
    book.filled(0, 0b01U);
    // Column 1 starts while column 0 still runs: nothing of this run is finished yet.
    EXPECT_EQ(book.lastFinishedCounts(1), hinted.hint());
    (void)book.start();
    book.queued(1, 1);
    book.record(0b11U, pair<OverlapLanes>(Book::countsOffset(0), Book::countsOffset(1) + 1),
                pair<OverlapLanes>(11.0, 22.0));
    book.done(0, 0b01U);
    EXPECT_FALSE(book.handOver());
    // Column 2 starts while column 1 runs: column 0 is the last one finished.
    EXPECT_EQ(book.lastFinishedCounts(2)[0], 11);
    book.filled(1, 0b01U);
    book.done(1, 0b01U);
    EXPECT_FALSE(book.handOver());
    // Column 2 starts after column 1 is handed over.
    EXPECT_EQ(book.lastFinishedCounts(2)[1], 22);
}

// Every row of both columns in flight is counted before the first is handed over: each count reaches its
// column and row.
TEST_F(ColumnBookTest, CountsOfBothColumnsInFlightReachTheirRows) {
    input.columnCount = 2;
    engine::ColumnBook<OverlapLanes> book(input, rows, sink);
    using Book = engine::ColumnBook<OverlapLanes>;
    (void)book.start();
    book.queued(0, 1);
    book.filled(0, 0b01U);
    (void)book.start();
    book.queued(1, 0);
    for (int column = 1; column >= 0; --column) {
        for (int row = 0; row < engine::gridSize; row += 2) {
            const double offset = Book::countsOffset(column);
            const double count = 1000.0 * column + row;
            book.record(0b11U, pair<OverlapLanes>(offset + row, offset + row + 1),
                        pair<OverlapLanes>(count, count + 1));
        }
    }
    book.done(0, 0b01U);
    EXPECT_TRUE(book.handOver());
    ASSERT_EQ(sink.all.size(), 2U);
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < engine::gridSize; ++row) {
            ASSERT_EQ(sink.all[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)], 1000 * column + row)
                << "column " << column << ", row " << row;
        }
    }
}

TEST_F(ColumnBookTest, AColumnWithNoRowsLeftIsHandedOverAtOnceAndTheRunEnds) {
    input.columnCount = 2;
    engine::ColumnBook<Lanes> book(input, rows, sink);
    EXPECT_FALSE(book.handOver());
    (void)book.start();
    book.queued(0, 0);
    EXPECT_FALSE(book.handOver());
    (void)book.start();
    book.queued(1, 0);
    EXPECT_TRUE(book.handOver());
    EXPECT_FALSE(book.mayStart());
    EXPECT_EQ(sink.columns.size(), 2U);
}

// Rows 2k and 2k + 1 of the grid are each other's negation: only the even ones are counted.
TEST_F(ColumnBookTest, ARepeatedRowIsHandedOverWithTheCountOfTheRowItRepeats) {
    for (int y = 0; y < engine::gridSize; ++y) {
        q[static_cast<std::size_t>(y)] = y % 2 == 0 ? 0.001 * y : -0.001 * (y - 1);
    }
    const engine::RepeatedRows mirrored(q.data(), nullptr, true);
    ASSERT_EQ(mirrored.count(), engine::gridSize / 2);
    input.columnCount = 1;
    engine::ColumnBook<Lanes> book(input, mirrored, sink);
    (void)book.start();
    book.queued(0, 0);
    for (int row = 0; row < mirrored.count(); row += 2) {
        book.record(0b11U, pair<Lanes>(row, row + 1), pair<Lanes>(100 + row, 101 + row));
    }
    EXPECT_TRUE(book.handOver());
    ASSERT_EQ(sink.last.size(), static_cast<std::size_t>(engine::gridSize));
    for (int y = 0; y < engine::gridSize; ++y) {
        EXPECT_EQ(sink.last[static_cast<std::size_t>(y)], 100 + y / 2) << "row " << y;
    }
}

}  // namespace
