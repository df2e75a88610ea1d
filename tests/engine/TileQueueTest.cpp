// The ordered hand-out of tiles and pieces: the order, the bands in flight, the pieces ahead, and many threads.
#include "engine/TileQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using engine::DrawingJob;
using engine::PieceJob;
using engine::TileJob;
using engine::TilePlan;

// A job as a text, "t2.1" for band 2's tile 1 and "p3" for piece 3, so that a sequence reads at a glance.
std::string name(const DrawingJob& job) {
    if (const auto* tile = std::get_if<TileJob>(&job)) {
        return "t" + std::to_string(tile->band) + "." + std::to_string(tile->tile);
    }
    return "p" + std::to_string(std::get<PieceJob>(job).piece);
}

// A plan of one piece per band.
TilePlan piecePerBand(int bands, int tiles, int slots, int ahead) {
    TilePlan plan{bands, tiles, slots, {}, ahead};
    for (int band = 0; band < bands; ++band) {
        plan.pieceBands.push_back({band});
    }
    return plan;
}

// What one thread gets from the queue, taking every job at once and doing it at once, and writing each piece the
// moment it may: the sequence of jobs and writes ("w0").
std::vector<std::string> alone(const TilePlan& plan) {
    engine::TileQueue queue(plan);
    std::vector<std::string> seen;
    int nextWritten = 0;
    const int pieces = static_cast<int>(plan.pieceBands.size());
    while (nextWritten < pieces) {
        if (queue.waitForPiece(nextWritten, std::chrono::milliseconds(0))) {
            queue.written(nextWritten);
            seen.push_back("w" + std::to_string(nextWritten++));
        } else if (const auto job = queue.tryNext(std::nullopt)) {
            seen.push_back(name(*job));
            queue.finish(*job);
        } else {
            seen.emplace_back("stuck");
            break;
        }
    }
    return seen;
}

struct OrderCase {
    std::string what;
    TilePlan plan;
    std::vector<std::string> expected;
};

// Test names and messages show the case's name, not its bytes.
void PrintTo(const OrderCase& order, std::ostream* out) {
    *out << order.what;
}

class TileQueueOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TileQueueOrderTest, HandsOutInOrderWithinTheSlotsAndThePiecesAhead) {
    EXPECT_EQ(alone(GetParam().plan), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, TileQueueOrderTest,
    ::testing::Values(
        // A piece goes before the next tile, as soon as its band is drawn.
        OrderCase{"oneSlot",
                  piecePerBand(3, 2, 1, 1),
                  {"t0.0", "t0.1", "p0", "w0", "t1.0", "t1.1", "p1", "w1", "t2.0", "t2.1", "p2", "w2"}},
        // Two slots: the third band waits for the first one's piece to be written.
        OrderCase{"twoSlots", piecePerBand(3, 1, 2, 2), {"t0.0", "p0", "w0", "t1.0", "p1", "w1", "t2.0", "p2", "w2"}},
        // Two pieces of one band, and one piece of two bands: each waits for all it reads.
        OrderCase{"piecesAcrossBands",
                  TilePlan{2, 2, 2, {{0}, {0, 1}, {1}}, 3},
                  {"t0.0", "t0.1", "p0", "w0", "t1.0", "t1.1", "p1", "w1", "p2", "w2"}},
        // Mirrored: every band kept, the pieces of the second half read the bands again, from the last.
        OrderCase{"mirrored",
                  TilePlan{2, 1, 2, {{0}, {1}, {1}, {0}}, 1},
                  {"t0.0", "p0", "w0", "t1.0", "p1", "w1", "p2", "w2", "p3", "w3"}},
        // Only one piece ahead of the one written: the second waits though its band is drawn.
        OrderCase{"oneAhead", TilePlan{1, 1, 1, {{0}, {0}}, 1}, {"t0.0", "p0", "w0", "p1", "w1"}}),
    [](const ::testing::TestParamInfo<OrderCase>& param) { return param.param.what; });

// Every job once, never more bands in flight than slots nor pieces ahead than allowed, the pieces written in order:
// many helpers and the writing thread, which also works while it waits, as the band renderer runs them.
TEST(TileQueueThreadsTest, EveryJobOnceWithinTheLimitsOnManyThreads) {
    for (const int helpers : {1, 3, 8}) {
        const TilePlan plan = piecePerBand(40, 7, 3, 3);
        engine::TileQueue queue(plan);
        std::mutex mutex;
        std::vector<int> tilesDone(40, 0);
        std::vector<int> piecesDone(40, 0);
        std::atomic<int> written = 0;
        std::atomic<int> violations = 0;
        const auto work = [&](const DrawingJob& job) {
            const std::lock_guard lock(mutex);
            if (const auto* tile = std::get_if<TileJob>(&job)) {
                // Band b may hold a slot only once band b - slots is written.
                if (tile->band >= written + plan.slots) {
                    ++violations;
                }
                ++tilesDone[static_cast<std::size_t>(tile->band)];
            } else {
                const int piece = std::get<PieceJob>(job).piece;
                if (piece >= written + plan.piecesAhead || tilesDone[static_cast<std::size_t>(piece)] != 7) {
                    ++violations;
                }
                ++piecesDone[static_cast<std::size_t>(piece)];
            }
        };
        std::vector<std::jthread> threads;
        threads.reserve(static_cast<std::size_t>(helpers));
        for (int helper = 0; helper < helpers; ++helper) {
            threads.emplace_back([&] {
                std::optional<DrawingJob> done;
                while (const auto job = queue.next(done)) {
                    work(*job);
                    done = job;
                }
            });
        }
        for (int piece = 0; piece < 40; ++piece) {
            while (!queue.waitForPiece(piece, std::chrono::milliseconds(0))) {
                if (const auto job = queue.tryNext(std::nullopt)) {
                    work(*job);
                    queue.finish(*job);
                } else {
                    static_cast<void>(queue.waitForPiece(piece, std::chrono::milliseconds(100)));
                }
            }
            written = piece + 1;
            queue.written(piece);
        }
        threads.clear();
        EXPECT_EQ(violations, 0) << helpers << " helpers";
        EXPECT_EQ(tilesDone, std::vector<int>(40, 7)) << helpers << " helpers";
        EXPECT_EQ(piecesDone, std::vector<int>(40, 1)) << helpers << " helpers";
    }
}

TEST(TileQueueThreadsTest, AFailureComesOutToTheWriterAndStopsTheHelpers) {
    engine::TileQueue queue(piecePerBand(4, 2, 1, 1));
    std::jthread helper([&] {
        std::optional<DrawingJob> done;
        while (const auto job = queue.next(done)) {
            queue.fail(std::make_exception_ptr(std::runtime_error("out of memory")));
            done = job;
        }
    });
    EXPECT_THROW(static_cast<void>(queue.waitForPiece(0, std::chrono::seconds(60))), std::runtime_error);
    helper.join();
    EXPECT_FALSE(queue.tryNext(std::nullopt).has_value());
}

TEST(TileQueueThreadsTest, AStopEndsTheHelpersThatWait) {
    // One slot, its band's piece never written: the helpers wait for room until the stop.
    engine::TileQueue queue(piecePerBand(4, 1, 1, 1));
    std::atomic<int> jobs = 0;
    std::vector<std::jthread> helpers;
    helpers.reserve(3);
    for (int helper = 0; helper < 3; ++helper) {
        helpers.emplace_back([&] {
            std::optional<DrawingJob> done;
            while (const auto job = queue.next(done)) {
                ++jobs;
                done = job;
            }
        });
    }
    while (!queue.waitForPiece(0, std::chrono::milliseconds(100))) {
    }
    queue.stop();
    helpers.clear();
    // Band 0's tile and its piece, and nothing of band 1.
    EXPECT_EQ(jobs, 2);
}

}  // namespace
