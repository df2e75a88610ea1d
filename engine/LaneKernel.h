// The column kernel of the vector paths, written once over the lane type of an instruction set.
#pragma once

#include <bit>
#include <memory>

#include "engine/ColumnBook.h"
#include "engine/EscapeKernel.h"
#include "engine/LaneSteps.h"
#include "engine/LaneTraps.h"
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
template <class Lanes>
class LaneKernel {
public:
    LaneKernel(const ColumnsInput& input, ColumnSink& sink)
        : input_(input),
          discs_(has(input.shortcuts, Shortcuts::discs)),
          book_(input_, rows_, sink),
          rows_(input.q, input.hint, has(input.shortcuts, Shortcuts::repeatedRows)) {}
    LaneKernel(const LaneKernel&) = delete;
    LaneKernel& operator=(const LaneKernel&) = delete;

    void run();

private:
    using Vec = typename Lanes::Vec;
    using Steps = LaneSteps<Lanes>;
    using Traps = LaneTraps<Lanes>;
    using Trap = typename Traps::Trap;
    using Flight = typename Steps::Flight;
    using Radii = typename Steps::Radii;
    using Queue = RowQueue<Lanes>;

    static constexpr int width = Lanes::width;
    static constexpr int vectors = Lanes::vectors;
    static constexpr int laneCount = width * vectors;
    static constexpr int window = Lanes::window;
    static constexpr bool overlap = Lanes::overlapColumns;
    static_assert(window == 8 || window == 16, "the periodicity intervals below count in whole windows");
    // Windows after which a lane has passed the iteration limit (504 or 512 steps for 500).
    static constexpr int windowLimit = (iterationLimit + window - 1) / window;
    // Windows between two refreshes of the periodicity reference (128 steps), and between two comparisons
    // with it (16 steps).
    static constexpr int referenceInterval = 128 / window;
    static constexpr int periodicityInterval = 16 / window;
    static_assert(columnPadding >= laneCount, "the first window reads whole blocks of rows");
    static constexpr unsigned allLanes = (1U << width) - 1U;

    // Whether idle lanes may take the next column: the queue is used up and the book allows it.
    [[nodiscard]] bool mayStartColumn() const {
        unsigned idle = 0;
        for (int v = 0; v < vectors; ++v) {
            idle |= allLanes & ~active_[v];
        }
        return idle != 0U && queue_.usedUp() && book_.mayStart();
    }

    void startColumn(int column);
    // Runs windows, refilling lanes from the queue, until a column is done or lanes are left idle.
    void iterate();
    void finishLanes(int v, int windows, unsigned done, unsigned escaped, const Radii& radii);
    void fillLanes(int v, int windows, unsigned freed, Flight& flight);

    ColumnsInput input_;
    bool discs_;
    ColumnBook<Lanes> book_;
    Queue queue_;
    // Windows run so far, over every column, and the vectors in flight between two runs of iterate.
    int windows_ = 0;
    Flight flight_ = Steps::start();
    // Per lane, vector after vector: its disc, its periodicity reference, the window count from which its
    // steps are counted, and its row.
    alignas(64) double trapX_[laneCount] = {};
    alignas(64) double trapY_[laneCount] = {};
    alignas(64) double trapRadius2_[laneCount] = {};
    alignas(64) double referenceX_[laneCount] = {};
    alignas(64) double referenceY_[laneCount] = {};
    alignas(64) double laneStart_[laneCount] = {};
    alignas(64) double laneRow_[laneCount] = {};
    // Per vector: the lanes with a point, with a disc, and without a periodicity reference yet.
    unsigned active_[vectors] = {};
    unsigned trapLanes_[vectors] = {};
    unsigned fresh_[vectors] = {};
    // Last, so that the members the loops use stay close together; the book only keeps a reference to it.
    RepeatedRows rows_;
};

// Every column of the input through the kernel of that lane type. Its state, some 80 KB with the queue,
// lives on the heap: a thread with a small stack can draw too.
template <class Lanes>
void runLaneKernel(const ColumnsInput& input, ColumnSink& sink) {
    std::make_unique<LaneKernel<Lanes>>(input, sink)->run();
}

template <class Lanes>
void LaneKernel<Lanes>::run() {
    while (!book_.handOver()) {
        if (mayStartColumn()) {
            startColumn(book_.start());
        } else {
            iterate();
        }
    }
}

// The first window of every row of a column, in lockstep: what escapes or is settled by the short cuts
// there is written at once; the rest is queued with its orbit point, rows that took long in the last
// finished column first, so that the column does not end on a few long lanes. The queue must be used up.
template <class Lanes>
void LaneKernel<Lanes>::startColumn(int column) {
    const Vec p = Lanes::broadcast(input_.p[column]);
    const int base = ColumnBook<Lanes>::countsOffset(column);
    const int* const hint = book_.lastFinishedCounts(column);
    const int rowCount = rows_.count();
    queue_.clear();
    const Vec longCount = Lanes::broadcast(0.5 * iterationLimit);
    const Vec settledCount = Lanes::broadcast(iterationLimit);
    alignas(64) double lanePosition[width];
    for (int lane = 0; lane < width; ++lane) {
        lanePosition[lane] = lane;
    }
    const Vec positions = Lanes::load(lanePosition);
    alignas(64) Radii radii;
    for (int first = 0; first < rowCount; first += laneCount) {
        Flight flight;
        Trap traps[vectors];
        unsigned live[vectors];
        unsigned settled[vectors];
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            const int row = first + v * width;
            const int rest = rowCount - row;
            live[v] = rest >= width ? allLanes : rest > 0 ? (1U << static_cast<unsigned>(rest)) - 1U : 0U;
            flight.x[v] = Lanes::zero();
            flight.y[v] = Lanes::zero();
            flight.xx[v] = Lanes::zero();
            flight.yy[v] = Lanes::zero();
            flight.q[v] = Lanes::load(rows_.q() + row);
            flight.p[v] = p;
            traps[v] = Traps::none();
            settled[v] = discs_ ? Traps::place(p, flight.q[v], traps[v]) & live[v] : 0U;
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
        Steps::runWindow(flight, radii, p);
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            const int row = first + v * width;
            const unsigned escaped = Steps::escaped(flight, v) & live[v] & ~settled[v];
            if (discs_) {
                settled[v] |= Traps::inside(flight.x[v], flight.y[v], traps[v]) & live[v] & ~escaped;
            }
            // Rows are counted from the start of the column's counts buffer.
            const Vec rows = Lanes::add(Lanes::broadcast(base + row), positions);
            if ((escaped | settled[v]) != 0U) {
                book_.record(escaped | settled[v], rows,
                             Lanes::select(escaped, Steps::firstEscapeStep(radii, v), settledCount));
            }
            const unsigned queued = live[v] & ~escaped & ~settled[v];
            const unsigned early =
                hint != nullptr ? Lanes::lessBits(longCount, Lanes::loadCounts(hint + row)) & queued : 0U;
            if (queued != 0U) {
                queue_.add(early, queued & ~early, flight, traps[v], rows, v);
            }
        }
    }
    queue_.joinLate();
    book_.queued(column, queue_.size());
}

template <class Lanes>
void LaneKernel<Lanes>::iterate() {
    // A local copy: with no call in the loop below, the vectors in flight stay in registers.
    Flight flight = flight_;
    // Every loop over the vectors in flight is unrolled, so that their state stays in registers.
    if (!queue_.usedUp()) {
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            if (active_[v] != allLanes) {
                fillLanes(v, windows_, allLanes & ~active_[v], flight);
            }
        }
    }
    // Without overlap every lane holds a row of the oldest column not handed over.
    const Vec columnP = Lanes::broadcast(overlap ? 0.0 : book_.oldestP());
    int windows = windows_;
    // Locals, not members: the compiler then knows that these stores leave the members alone. The squares of
    // this window and of the one before, for lanes counted a window late.
    alignas(64) Radii radii[2];
    // Per vector, the lanes found finished after the window before, and which of them escaped. They run one
    // more window in vain and are counted and refilled after it: the branch on them then depends on a test
    // long decided, and costs little when mispredicted (9 % off the boundary view, 3 % more on black ones).
    unsigned finished[vectors] = {};
    unsigned finishedEscaped[vectors] = {};
    // Until the oldest column is done or idle lanes may take the next one.
    while (!book_.oldestDone() && !mayStartColumn()) {
        Steps::runWindow(flight, radii[windows % 2], columnP);
        ++windows;
        // Lanes counted from this window on have passed the iteration limit.
        const Vec expiredStart = Lanes::broadcast(windows - windowLimit);
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            const unsigned running = active_[v] & ~finished[v];
            const unsigned escaped = Steps::escaped(flight, v) & running;
            unsigned done = escaped | Lanes::lessEqualBits(Lanes::load(laneStart_ + v * width), expiredStart);
            if ((trapLanes_[v] & active_[v]) != 0U) {
                const Trap trap{Lanes::load(trapX_ + v * width), Lanes::load(trapY_ + v * width),
                                Lanes::load(trapRadius2_ + v * width)};
                done |= Traps::inside(flight.x[v], flight.y[v], trap);
            }
            // Every sixteen steps, and y only where x is back: an exact return is rare until it happens.
            if (discs_ && windows % periodicityInterval == 0) {
                const unsigned sameX =
                    Lanes::equalBits(flight.x[v], Lanes::load(referenceX_ + v * width)) & running & ~fresh_[v];
                if (sameX != 0U) {
                    done |= sameX & Lanes::equalBits(flight.y[v], Lanes::load(referenceY_ + v * width));
                }
            }
            if (finished[v] != 0U) {
                finishLanes(v, windows - 1, finished[v], finishedEscaped[v], radii[windows % 2]);
                fillLanes(v, windows, finished[v], flight);
            }
            finished[v] = done & running;
            finishedEscaped[v] = escaped;
        }
        if (discs_ && windows % referenceInterval == 0) {
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                Lanes::store(referenceX_ + v * width, flight.x[v]);
                Lanes::store(referenceY_ + v * width, flight.y[v]);
                fresh_[v] = 0;
            }
        }
    }
    // The lanes found finished after the last window are counted now; they are refilled on the next call.
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) {
        if (finished[v] != 0U) {
            finishLanes(v, windows, finished[v], finishedEscaped[v], radii[(windows - 1) % 2]);
        }
    }
    windows_ = windows;
    flight_ = flight;
}

template <class Lanes>
__attribute__((always_inline)) inline void LaneKernel<Lanes>::finishLanes(int v, int windows, unsigned done,
                                                                          unsigned escaped, const Radii& radii) {
    const int offset = v * width;
    const Vec limitCount = Lanes::broadcast(iterationLimit);
    const Vec windowStart = Lanes::mul(Lanes::sub(Lanes::broadcast(windows - 1), Lanes::load(laneStart_ + offset)),
                                       Lanes::broadcast(window));
    const Vec counts = Lanes::select(
        escaped, Lanes::min(Lanes::add(windowStart, Steps::firstEscapeStep(radii, v)), limitCount), limitCount);
    book_.record(done, Lanes::load(laneRow_ + offset), counts);
    active_[v] &= ~done;
    book_.done(v, done);
}

template <class Lanes>
__attribute__((always_inline)) inline void LaneKernel<Lanes>::fillLanes(int v, int windows, unsigned freed,
                                                                        Flight& flight) {
    const int offset = v * width;
    unsigned filled = freed;
    // Only the lowest free lanes when the queue runs short.
    while (filled != 0U && std::popcount(filled) > queue_.remaining()) {
        filled &= ~(1U << static_cast<unsigned>(std::bit_width(filled) - 1));
    }
    if (filled != 0U) {
        flight.q[v] = Lanes::expand(flight.q[v], filled, queue_.next(Queue::qField));
        if constexpr (overlap) {
            flight.p[v] = Lanes::expand(flight.p[v], filled, queue_.next(Queue::pField));
        }
        flight.x[v] = Lanes::expand(flight.x[v], filled, queue_.next(Queue::xField));
        flight.y[v] = Lanes::expand(flight.y[v], filled, queue_.next(Queue::yField));
        Lanes::store(laneRow_ + offset,
                     Lanes::expand(Lanes::load(laneRow_ + offset), filled, queue_.next(Queue::rowField)));
        if (queue_.trapsQueued()) {
            double* const trapX = trapX_ + offset;
            double* const trapY = trapY_ + offset;
            double* const trapRadius2 = trapRadius2_ + offset;
            Lanes::store(trapX, Lanes::expand(Lanes::load(trapX), filled, queue_.next(Queue::trapXField)));
            Lanes::store(trapY, Lanes::expand(Lanes::load(trapY), filled, queue_.next(Queue::trapYField)));
            Lanes::store(trapRadius2,
                         Lanes::expand(Lanes::load(trapRadius2), filled, queue_.next(Queue::trapRadius2Field)));
        }
        queue_.take(std::popcount(filled));
        book_.filled(v, filled);
    }
    // The squares of the lanes that kept their point are the same again.
    flight.xx[v] = Lanes::mul(flight.x[v], flight.x[v]);
    flight.yy[v] = Lanes::mul(flight.y[v], flight.y[v]);
    if (filled == 0U) {
        return;
    }
    // The first window was run when the row was queued.
    Lanes::store(laneStart_ + offset,
                 Lanes::select(filled, Lanes::broadcast(windows - 1), Lanes::load(laneStart_ + offset)));
    active_[v] |= filled;
    fresh_[v] |= filled;
    if (queue_.trapsQueued()) {
        trapLanes_[v] = Lanes::lessBits(Lanes::zero(), Lanes::load(trapRadius2_ + offset));
    }
}

}  // namespace engine
