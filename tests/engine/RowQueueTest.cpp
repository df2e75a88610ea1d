// The queue of rows past their first window: early rows first, then the late ones, each with its point.
#include "engine/RowQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PortableLanes.h"

namespace {

using Lanes = enginetest::PortableLanes<4, 2, 8, true>;
using Queue = engine::RowQueue<Lanes>;
using Steps = engine::LaneSteps<Lanes>;
using Discs = engine::LaneDiscs<Lanes>;

// Vector v's lane i holds row 10 v + i, with its orbit point and its p made from the row.
[[nodiscard]] Steps::Flight flightOfRows() {
    Steps::Flight flight = Steps::start();
    for (int v = 0; v < Steps::vectors; ++v) {
        for (int lane = 0; lane < Steps::width; ++lane) {
            const double row = 10.0 * v + lane;
            flight.q[v].lane[lane] = row;
            flight.p[v].lane[lane] = -row;
            flight.z[v].x.lane[lane] = row + 0.25;
            flight.z[v].y.lane[lane] = row + 0.5;
        }
    }
    return flight;
}

[[nodiscard]] Lanes::Vec rowsOf(const Steps::Flight& flight, int v) {
    return flight.q[v];
}

[[nodiscard]] std::vector<double> field(const Queue& queue, Queue::Field which) {
    const double* const first = queue.next(which);
    return std::vector<double>(first, first + queue.remaining());
}

TEST(RowQueueTest, LateRowsGoAfterTheEarlyOnesEachWithItsPoint) {
    const auto queue = std::make_unique<Queue>();
    queue->clear();
    const Steps::Flight flight = flightOfRows();
    queue->add(0b0101U, 0b1010U, flight, Discs::none(), rowsOf(flight, 0), 0);
    queue->add(0b0011U, 0b0100U, flight, Discs::none(), rowsOf(flight, 1), 1);
    // The late rows are gathered apart until the first window of the column is done.
    EXPECT_EQ(queue->size(), 4);
    queue->joinLate();
    EXPECT_EQ(queue->size(), 7);
    EXPECT_FALSE(queue->usedUp());
    EXPECT_EQ(field(*queue, Queue::rowField), (std::vector<double>{0, 2, 10, 11, 1, 3, 12}));
    EXPECT_EQ(field(*queue, Queue::pField), (std::vector<double>{0, -2, -10, -11, -1, -3, -12}));
    EXPECT_EQ(field(*queue, Queue::xField), (std::vector<double>{0.25, 2.25, 10.25, 11.25, 1.25, 3.25, 12.25}));
    EXPECT_EQ(field(*queue, Queue::yField), (std::vector<double>{0.5, 2.5, 10.5, 11.5, 1.5, 3.5, 12.5}));
    queue->take(3);
    EXPECT_EQ(queue->remaining(), 4);
    EXPECT_EQ(field(*queue, Queue::qField), (std::vector<double>{11, 1, 3, 12}));
    queue->take(4);
    EXPECT_TRUE(queue->usedUp());
}

TEST(RowQueueTest, EachColumnStartsAnEmptyQueue) {
    const auto queue = std::make_unique<Queue>();
    queue->clear();
    const Steps::Flight flight = flightOfRows();
    queue->add(0b0001U, 0b0010U, flight, Discs::none(), rowsOf(flight, 0), 0);
    queue->joinLate();
    queue->take(2);
    queue->clear();
    queue->add(0b1000U, 0U, flight, Discs::none(), rowsOf(flight, 1), 1);
    queue->joinLate();
    EXPECT_EQ(field(*queue, Queue::rowField), (std::vector<double>{13}));
}

TEST(RowQueueTest, KeepsTheDiscsUpOnceARowWithOneIsQueued) {
    const auto queue = std::make_unique<Queue>();
    queue->clear();
    const Steps::Flight flight = flightOfRows();
    Discs::Disc disc = Discs::none();
    disc.squaredRadius.lane[2] = 0.5;
    disc.x.lane[2] = 0.125;
    // Lane 2 has a disc but is not queued.
    queue->add(0b0011U, 0U, flight, disc, rowsOf(flight, 0), 0);
    EXPECT_FALSE(queue->discsQueued());
    queue->add(0U, 0b0100U, flight, disc, rowsOf(flight, 0), 0);
    EXPECT_TRUE(queue->discsQueued());
    queue->joinLate();
    EXPECT_EQ(field(*queue, Queue::discSquaredRadiusField), (std::vector<double>{-1.0, -1.0, 0.5}));
    EXPECT_EQ(field(*queue, Queue::discXField), (std::vector<double>{0.0, 0.0, 0.125}));
    queue->take(3);
    queue->clear();
    EXPECT_TRUE(queue->discsQueued());
}

}  // namespace
