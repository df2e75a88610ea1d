// The column kernel of the vector paths, written once over the lane type of an instruction set.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <variant>

#include "engine/ColumnBook.h"
#include "engine/EscapeKernel.h"
#include "engine/FinishedLanes.h"
#include "engine/LaneDiscs.h"
#include "engine/LaneSteps.h"
#include "engine/RepeatedRows.h"
#include "engine/RowQueue.h"

namespace engine {

// A lane type holds `width` doubles per vector and supplies (Sse2Lanes.h is one, FAST_RENDERING.md lists
// what each operation must do):
//   using Vec; static constexpr int width, vectors, window; static constexpr bool overlapColumns;
//   broadcast, zero, load, store, loadCounts, add, sub, mul, div, sqrt, min, abs,
//   lessBits, lessEqualBits, notLessEqualBits, equalBits (one bit per lane), select, expand, compress.
// Instantiate the kernel only with a lane type of internal linkage, so that every function of it stays
// compiled for that one instruction set and the linker never mixes copies of different sets.
//
// Limit is the count the kernel is compiled for, the window's, whose tests then take constants, or runTimeLimit for
// any count, the input's limit.
inline constexpr int runTimeLimit = 0;

template <class Lanes, int Limit>
class LaneKernel {
public:
    LaneKernel(const ColumnsInput& input, ColumnSink& sink, RowQueue<Lanes>& queue)
        : input_(input),
          limit_(fixedLimit ? Limit : input.limit),
          windowLimit_((static_cast<std::int64_t>(limit_) + window - 1) / window),
          discs_(has(input.shortcuts, Shortcuts::discs)),
          periodicity_(has(input.shortcuts, Shortcuts::periodicity)),
          book_(input_, rows_, sink),
          queue_(queue),
          rows_(input.q, input.hint, has(input.shortcuts, Shortcuts::repeatedRows)) {}
    LaneKernel(const LaneKernel&) = delete;
    LaneKernel& operator=(const LaneKernel&) = delete;

    void run();

private:
    using Vec = typename Lanes::Vec;
    using Steps = LaneSteps<Lanes>;
    using Point = typename Steps::Point;
    using Discs = LaneDiscs<Lanes>;
    using Disc = typename Discs::Disc;
    using Flight = typename Steps::Flight;
    using Finished = FinishedLanes<Lanes>;
    using Found = typename Finished::Found;
    using Queue = RowQueue<Lanes>;

    static constexpr int width = Lanes::width;
    static constexpr int vectors = Lanes::vectors;
    static constexpr int laneCount = width * vectors;
    static constexpr int window = Lanes::window;
    static constexpr bool overlap = Lanes::overlapColumns;
    static_assert(window == 8 || window == 16, "the periodicity intervals below count in whole windows");
    static constexpr bool fixedLimit = Limit != runTimeLimit;
    // Windows between two refreshes of the periodicity reference (128 steps), and between two comparisons
    // with it (16 steps).
    static constexpr int referenceInterval = 128 / window;
    static constexpr int periodicityInterval = 16 / window;
    static_assert(columnPadding >= laneCount, "the first window reads whole blocks of rows");
    static constexpr unsigned allLanes = (1U << width) - 1U;

    // The count at which a lane gives up on its point, and the windows after which it has passed it (504 or 512
    // steps for 500).
    [[nodiscard]] int limit() const noexcept { return fixedLimit ? Limit : limit_; }
    [[nodiscard]] std::int64_t windowLimit() const noexcept {
        return fixedLimit ? (std::int64_t{Limit} + window - 1) / window : windowLimit_;
    }

    // Whether idle lanes may take the next column: the queue is used up and the book allows it.
    [[nodiscard]] bool mayStartColumn() const { return book_.hasIdleLanes() && queue_.usedUp() && book_.mayStart(); }

    void startColumn(int column);
    // Runs windows, refilling lanes from the queue, until a column is done or lanes are left idle.
    void iterate();
    [[nodiscard]] unsigned atTheLimit(int v, std::int64_t windows, const Point& z, unsigned running) const;
    void countLanes(int v, const Found& found, const Finished& finished);
    void fillLanes(int v, std::int64_t windows, unsigned idle, Flight& flight);

    ColumnsInput input_;
    int limit_;
    std::int64_t windowLimit_;
    bool discs_;
    bool periodicity_;
    ColumnBook<Lanes> book_;
    Queue& queue_;
    // Windows run so far, over every column, and the vectors in flight between two runs of iterate.
    std::int64_t windows_ = 0;
    Flight flight_ = Steps::start();
    // Per lane, vector after vector: its disc, its periodicity reference, the window count from which its
    // steps are counted, and its row.
    alignas(64) double discX_[laneCount] = {};
    alignas(64) double discY_[laneCount] = {};
    alignas(64) double discSquaredRadius_[laneCount] = {};
    alignas(64) double referenceX_[laneCount] = {};
    alignas(64) double referenceY_[laneCount] = {};
    alignas(64) double laneStart_[laneCount] = {};
    alignas(64) double laneRow_[laneCount] = {};
    // Per vector: the lanes with a disc, and those without a periodicity reference yet.
    unsigned discLanes_[vectors] = {};
    unsigned fresh_[vectors] = {};
    // Last, so that the members the loops use stay close together; the book only keeps a reference to it.
    RepeatedRows rows_;
};

// The kernel of that lane type for one thread, kept from call to call: its queue, two thirds of its 103 to 106 KB,
// is made and cleared once, and the rest is set up anew in place for each call, compiled for the window's count
// or for any. It lives on the heap, so that a thread with a small stack can draw too, and is faulted in once rather
// than at every call.
template <class Lanes>
class LaneCounter final : public ColumnCounter {
public:
    void escapeColumns(const ColumnsInput& input, ColumnSink& sink) override {
        if (input.limit == iterationLimit) {
            kernel_.template emplace<WindowKernel>(input, sink, queue_).run();
        } else {
            kernel_.template emplace<AnyKernel>(input, sink, queue_).run();
        }
    }

private:
    using WindowKernel = LaneKernel<Lanes, iterationLimit>;
    using AnyKernel = LaneKernel<Lanes, runTimeLimit>;

    RowQueue<Lanes> queue_;
    std::variant<std::monostate, WindowKernel, AnyKernel> kernel_;
};

template <class Lanes>
std::unique_ptr<ColumnCounter> makeLaneCounter() {
    return std::make_unique<LaneCounter<Lanes>>();
}

// Every column of the input through the kernel of that lane type, with a state of its own.
template <class Lanes>
void runLaneKernel(const ColumnsInput& input, ColumnSink& sink) {
    makeLaneCounter<Lanes>()->escapeColumns(input, sink);
}

template <class Lanes, int Limit>
void LaneKernel<Lanes, Limit>::run() {
    while (!book_.handOver()) {
        if (mayStartColumn()) {
            startColumn(book_.start());
        } else {
            iterate();
        }
    }
}

// The first window of every row of a column, in lockstep: what escapes or is settled by the discs there is
// written at once; the rest is queued with its orbit point, rows that took long in the last finished column
// first, so that the column does not end on a few long lanes. The queue must be used up.
template <class Lanes, int Limit>
void LaneKernel<Lanes, Limit>::startColumn(int column) {
    const Vec p = Lanes::broadcast(input_.p[column]);
    const int base = ColumnBook<Lanes>::countsOffset(column);
    const int* const hint = book_.lastFinishedCounts(column);
    const int rowCount = rows_.count();
    queue_.clear();
    const Vec longCount = Lanes::broadcast(0.5 * limit());
    const Vec settledCount = Lanes::broadcast(limit());
    alignas(64) double lanePosition[width];
    for (int lane = 0; lane < width; ++lane) {
        lanePosition[lane] = lane;
    }
    const Vec positions = Lanes::load(lanePosition);
    alignas(64) typename Steps::SquaredModuli moduli;
    for (int first = 0; first < rowCount; first += laneCount) {
        // Zeroed, though every field is set below: GCC 12 for AArch64 cannot tell for a single lane in flight.
        Flight flight{};
        Disc discs[vectors];
        unsigned live[vectors];
        unsigned settled[vectors];
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            const int row = first + v * width;
            const int rest = rowCount - row;
            live[v] = rest >= width ? allLanes : rest > 0 ? (1U << static_cast<unsigned>(rest)) - 1U : 0U;
            flight.z[v] = Steps::Step::origin();
            flight.q[v] = Lanes::load(rows_.q() + row);
            flight.p[v] = p;
            discs[v] = Discs::none();
            settled[v] = discs_ ? Discs::place(p, flight.q[v], discs[v]) & live[v] : 0U;
        }
        unsigned open = 0;
        for (int v = 0; v < vectors; ++v) {
            open |= live[v] & ~settled[v];
        }
        if (open == 0U) {
            // Every row of the block is settled already (or past the column).
            for (int v = 0; v < vectors; ++v) {
                if (settled[v] != 0U) {
                    book_.record(settled[v], Lanes::add(Lanes::broadcast(base + first + v * width), positions),
                                 settledCount);
                }
            }
            continue;
        }
        Steps::runWindow(flight, moduli, p);
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            const int row = first + v * width;
            const unsigned escaped = Steps::escaped(flight, v) & live[v] & ~settled[v];
            if (discs_) {
                settled[v] |= Discs::inside(flight.z[v].x, flight.z[v].y, discs[v]) & live[v] & ~escaped;
            }
            // Rows are counted from the start of the column's counts buffer.
            const Vec rows = Lanes::add(Lanes::broadcast(base + row), positions);
            if ((escaped | settled[v]) != 0U) {
                // Below a window's count, the first window may escape past the limit; the rows it leaves are found
                // at the limit after the next.
                const Vec escapeStep = Steps::firstEscapeStep(moduli, v);
                book_.record(
                    escaped | settled[v], rows,
                    Lanes::select(escaped, limit() < window ? Lanes::min(escapeStep, settledCount) : escapeStep,
                                  settledCount));
            }
            const unsigned queued = live[v] & ~escaped & ~settled[v];
            const unsigned early =
                hint != nullptr ? Lanes::lessBits(longCount, Lanes::loadCounts(hint + row)) & queued : 0U;
            if (queued != 0U) {
                queue_.add(early, queued & ~early, flight, discs[v], rows, v);
            }
        }
    }
    queue_.joinLate();
    book_.queued(column, queue_.size());
}

// One window of the loop below: every lane takes `window` steps and keeps their squared moduli. Then, vector
// by vector, the lanes still running that escaped in it or are at the limit (past it, in their disc, back at
// their periodicity reference) are found finished, and run the next window in vain; the lanes found finished
// after the window before finish now, counted from that window's squared moduli, and take the queue's next
// rows. Every loop over the vectors in flight is unrolled, so that their state stays in registers.
template <class Lanes, int Limit>
void LaneKernel<Lanes, Limit>::iterate() {
    // A local copy: with no call in the loop below, the vectors in flight stay in registers.
    Flight flight = flight_;
    // The lanes counted after the last window of the call before take the queue's next rows.
    if (!queue_.usedUp()) {
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            if (book_.lanesWithRow(v) != allLanes) {
                fillLanes(v, windows_, allLanes & ~book_.lanesWithRow(v), flight);
            }
        }
    }
    // Without overlap every lane holds a row of the oldest column not handed over.
    const Vec columnP = Lanes::broadcast(overlap ? 0.0 : book_.oldestP());
    std::int64_t windows = windows_;
    Finished finished;
    // Until the oldest column is done or idle lanes may take the next one.
    while (!book_.oldestDone() && !mayStartColumn()) {
        Steps::runWindow(flight, finished.moduliOf(windows + 1), columnP);
        ++windows;
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            const unsigned running = book_.lanesWithRow(v) & ~finished.inVain(v);
            const unsigned escaped = Steps::escaped(flight, v) & running;
            const unsigned found = (escaped | atTheLimit(v, windows, flight.z[v], running)) & running;
            const Found before = finished.finishNow(v, windows, found, escaped);
            if (before.lanes != 0U) {
                countLanes(v, before, finished);
                fillLanes(v, windows, before.lanes, flight);
            }
        }
        if (periodicity_ && windows % referenceInterval == 0) {
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                Lanes::store(referenceX_ + v * width, flight.z[v].x);
                Lanes::store(referenceY_ + v * width, flight.z[v].y);
                fresh_[v] = 0;
            }
        }
    }
    // No window follows in this call: the lanes found finished after the last one finish now, and take rows
    // at the start of the next call.
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) {
        const Found last = finished.finishLast(v, windows);
        if (last.lanes != 0U) {
            countLanes(v, last, finished);
        }
    }
    windows_ = windows;
    flight_ = flight;
}

// The lanes of vector v among `running` whose count is the iteration limit, whatever they do from here on:
// past the limit after `windows` windows, inside their disc, or, every sixteen steps, back exactly at the
// point they held at their periodicity reference (checked on y only where x is back: an exact return is rare
// until it happens).
template <class Lanes, int Limit>
__attribute__((always_inline)) inline unsigned LaneKernel<Lanes, Limit>::atTheLimit(int v, std::int64_t windows,
                                                                                    const Point& z,
                                                                                    unsigned running) const {
    const int offset = v * width;
    unsigned limit = Lanes::lessEqualBits(Lanes::load(laneStart_ + offset),
                                          Lanes::broadcast(static_cast<double>(windows - windowLimit())));
    if ((discLanes_[v] & running) != 0U) {
        const Disc disc{Lanes::load(discX_ + offset), Lanes::load(discY_ + offset),
                        Lanes::load(discSquaredRadius_ + offset)};
        limit |= Discs::inside(z.x, z.y, disc);
    }
    if (periodicity_ && windows % periodicityInterval == 0) {
        const unsigned sameX = Lanes::equalBits(z.x, Lanes::load(referenceX_ + offset)) & running & ~fresh_[v];
        if (sameX != 0U) {
            limit |= sameX & Lanes::equalBits(z.y, Lanes::load(referenceY_ + offset));
        }
    }
    return limit;
}

// Records the counts of the lanes found finished and frees them: an escaped lane's first escape step in the
// window that found it, after the steps of its windows before, the iteration limit at most; the limit for the rest.
template <class Lanes, int Limit>
__attribute__((always_inline)) inline void LaneKernel<Lanes, Limit>::countLanes(int v, const Found& found,
                                                                                const Finished& finished) {
    const int offset = v * width;
    const Vec limitCount = Lanes::broadcast(limit());
    const Vec stepsBefore = Lanes::mul(
        Lanes::sub(Lanes::broadcast(static_cast<double>(found.window - 1)), Lanes::load(laneStart_ + offset)),
        Lanes::broadcast(window));
    const Vec counts = Lanes::select(
        found.escaped,
        Lanes::min(Lanes::add(stepsBefore, Steps::firstEscapeStep(finished.moduliOf(found.window), v)), limitCount),
        limitCount);
    book_.record(found.lanes, Lanes::load(laneRow_ + offset), counts);
    book_.done(v, found.lanes);
}

// The idle lanes of vector v take the queue's next rows, as many as it has, after `windows` windows.
template <class Lanes, int Limit>
__attribute__((always_inline)) inline void LaneKernel<Lanes, Limit>::fillLanes(int v, std::int64_t windows,
                                                                               unsigned idle, Flight& flight) {
    const int offset = v * width;
    unsigned filled = idle;
    // Only the lowest idle lanes when the queue runs short.
    while (filled != 0U && std::popcount(filled) > queue_.remaining()) {
        filled &= ~(1U << static_cast<unsigned>(std::bit_width(filled) - 1));
    }
    Point& z = flight.z[v];
    if (filled != 0U) {
        flight.q[v] = Lanes::expand(flight.q[v], filled, queue_.next(Queue::qField));
        if constexpr (overlap) {
            flight.p[v] = Lanes::expand(flight.p[v], filled, queue_.next(Queue::pField));
        }
        z.x = Lanes::expand(z.x, filled, queue_.next(Queue::xField));
        z.y = Lanes::expand(z.y, filled, queue_.next(Queue::yField));
        Lanes::store(laneRow_ + offset,
                     Lanes::expand(Lanes::load(laneRow_ + offset), filled, queue_.next(Queue::rowField)));
        if (queue_.discsQueued()) {
            double* const discX = discX_ + offset;
            double* const discY = discY_ + offset;
            double* const discSquaredRadius = discSquaredRadius_ + offset;
            Lanes::store(discX, Lanes::expand(Lanes::load(discX), filled, queue_.next(Queue::discXField)));
            Lanes::store(discY, Lanes::expand(Lanes::load(discY), filled, queue_.next(Queue::discYField)));
            Lanes::store(discSquaredRadius, Lanes::expand(Lanes::load(discSquaredRadius), filled,
                                                          queue_.next(Queue::discSquaredRadiusField)));
        }
        queue_.take(std::popcount(filled));
        book_.filled(v, filled);
    }
    // The squares of the lanes that kept their point are the same again.
    z = Steps::Step::at(z.x, z.y);
    if (filled == 0U) {
        return;
    }
    // The first window was run when the row was queued.
    Lanes::store(laneStart_ + offset, Lanes::select(filled, Lanes::broadcast(static_cast<double>(windows - 1)),
                                                    Lanes::load(laneStart_ + offset)));
    fresh_[v] |= filled;
    if (queue_.discsQueued()) {
        discLanes_[v] = Lanes::lessBits(Lanes::zero(), Lanes::load(discSquaredRadius_ + offset));
    }
}

}  // namespace engine
