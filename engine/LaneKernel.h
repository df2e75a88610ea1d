// The column kernel of the vector paths, written once over the lane type of an instruction set.
#pragma once

#include <cstdint>

#include "engine/EscapeKernel.h"

namespace engine {

// Lanes supplies Vec, width, vectors, window and the operations below (see EscapeKernelSse2.cpp).
// Instantiate it only with a lane type of internal linkage, so that every function of it stays compiled
// for that one instruction set and the linker never mixes copies of different sets.
template <class Lanes>
class LaneKernel {
public:
    LaneKernel(const ColumnsInput& input, ColumnSink& sink) : input_(input), sink_(sink) {}
    LaneKernel(const LaneKernel&) = delete;
    LaneKernel& operator=(const LaneKernel&) = delete;

    void run();

    [[nodiscard]] static std::int64_t tightLoop(std::int64_t windows);

private:
    using Vec = typename Lanes::Vec;
    static constexpr int width = Lanes::width;
    static constexpr int vectors = Lanes::vectors;
    static constexpr int laneCount = width * vectors;
    // Steps between two escape tests; a lane that escapes inside runs on to the window's end.
    static constexpr int window = Lanes::window;
    // Whether idle lanes take the next column's rows, which then keep p per lane.
    static constexpr bool overlap = Lanes::overlapColumns;
    static_assert(window == 8 || window == 16, "the periodicity intervals below count in whole windows");
    // Windows after which a lane has passed the iteration limit (504 or 512 steps for 500).
    static constexpr int windowLimit = (iterationLimit + window - 1) / window;
    // Windows between two refreshes of the periodicity reference (128 steps), and between two comparisons
    // with it (16 steps).
    static constexpr int referenceInterval = 128 / window;
    static constexpr int periodicityInterval = 16 / window;
    // Room for a whole column and the whole vectors that expanding and compressing touch past its end.
    static constexpr int queueSize = gridSize + columnPadding;
    static_assert(columnPadding >= laneCount, "the first window reads whole blocks of rows");
    static constexpr unsigned allLanes = (1U << width) - 1U;
    // Counts of three columns: the one being finished, the next, and the last one finished, which orders
    // the work of a column started before its predecessor is done.
    static constexpr int countStride = gridSize + columnPadding;
    static constexpr int countBuffers = 3;

    // A disc that the iteration, rounding included, maps into itself (see FAST_RENDERING.md);
    // radius2 is negative where there is none.
    struct Trap {
        Vec x;
        Vec y;
        Vec radius2;
    };

    static constexpr double stepError = 1e-14;
    static constexpr double residualError = 1e-14;
    static constexpr double relativeSlack = 1e-15;
    static constexpr double radiusShrink = 1.0 - 1e-9;

    [[nodiscard]] static Vec squaredDistance(Vec x, Vec y, const Trap& trap) {
        const Vec dx = Lanes::sub(x, trap.x);
        const Vec dy = Lanes::sub(y, trap.y);
        return Lanes::add(Lanes::mul(dx, dx), Lanes::mul(dy, dy));
    }

    [[nodiscard]] static Vec squaredModulus(Vec x, Vec y) { return Lanes::add(Lanes::mul(x, x), Lanes::mul(y, y)); }

    // The principal square root of wr + i wi, real part first.
    static void complexSqrt(Vec wr, Vec wi, Vec& sr, Vec& si) {
        const Vec half = Lanes::broadcast(0.5);
        const Vec modulus = Lanes::sqrt(squaredModulus(wr, wi));
        sr = Lanes::sqrt(Lanes::mul(Lanes::add(modulus, wr), half));
        si = Lanes::div(wi, Lanes::add(sr, sr));
    }

    [[nodiscard]] static Vec upperBoundedTwiceModulus(Vec x, Vec y) {
        const Vec four = Lanes::broadcast(4.0);
        return Lanes::mul(Lanes::sqrt(Lanes::mul(squaredModulus(x, y), four)), Lanes::broadcast(1.0 + relativeSlack));
    }

    // Lanes where the centre and c are small enough for the step error bound to hold.
    [[nodiscard]] static unsigned boundedLanes(Vec p, Vec q, Vec cx, Vec cy) {
        return Lanes::lessBits(squaredModulus(cx, cy), Lanes::broadcast(2.25)) &
               Lanes::lessBits(squaredModulus(p, q), Lanes::broadcast(4.0));
    }

    [[nodiscard]] static Vec shrunkSquare(Vec radius) {
        const Vec shrunk = Lanes::mul(radius, Lanes::broadcast(radiusShrink));
        return Lanes::mul(shrunk, shrunk);
    }

    // The disc around the attracting fixed point (1 - sqrt(1 - 4c)) / 2 of the main cardioid.
    [[nodiscard]] static Trap cardioidTrap(Vec p, Vec q) {
        const Vec one = Lanes::broadcast(1.0);
        const Vec minusFour = Lanes::broadcast(-4.0);
        Vec sr;
        Vec si;
        complexSqrt(Lanes::add(Lanes::mul(p, minusFour), one), Lanes::mul(q, minusFour), sr, si);
        const Vec minusHalf = Lanes::broadcast(-0.5);
        Trap trap{Lanes::mul(Lanes::sub(sr, one), minusHalf), Lanes::mul(si, minusHalf), Lanes::zero()};
        // How far the computed centre is from being fixed, plus the error of that measurement and of a step.
        const Vec rx =
            Lanes::sub(Lanes::add(Lanes::sub(Lanes::mul(trap.x, trap.x), Lanes::mul(trap.y, trap.y)), p), trap.x);
        const Vec ry = Lanes::sub(Lanes::add(Lanes::mul(Lanes::add(trap.x, trap.x), trap.y), q), trap.y);
        const Vec drift =
            Lanes::add(Lanes::add(Lanes::abs(rx), Lanes::abs(ry)), Lanes::broadcast(residualError + stepError));
        const Vec slope = upperBoundedTwiceModulus(trap.x, trap.y);
        const Vec beta = Lanes::sub(Lanes::sub(one, slope), Lanes::broadcast(relativeSlack));
        // R = beta - 2 drift / beta satisfies drift + slope R + R^2 <= R when beta^2 >= 4 drift.
        const Vec radius = Lanes::sub(beta, Lanes::div(Lanes::add(drift, drift), beta));
        const unsigned valid = Lanes::lessBits(Lanes::mul(Lanes::broadcast(8.0), drift), Lanes::mul(beta, beta)) &
                               Lanes::lessBits(Lanes::zero(), beta) & boundedLanes(p, q, trap.x, trap.y);
        trap.radius2 = Lanes::select(valid, shrunkSquare(radius), Lanes::broadcast(-1.0));
        return trap;
    }

    // The disc around the point (-1 + sqrt(-3 - 4c)) / 2 of the period-2 cycle, which the iterates of
    // even index approach, mapped into itself by two steps.
    [[nodiscard]] static Trap bulbTrap(Vec p, Vec q) {
        const Vec one = Lanes::broadcast(1.0);
        const Vec minusFour = Lanes::broadcast(-4.0);
        Vec sr;
        Vec si;
        complexSqrt(Lanes::add(Lanes::mul(p, minusFour), Lanes::broadcast(-3.0)), Lanes::mul(q, minusFour), sr, si);
        const Vec half = Lanes::broadcast(0.5);
        Trap trap{Lanes::mul(Lanes::sub(sr, one), half), Lanes::mul(si, half), Lanes::zero()};
        const Vec imageX = Lanes::add(Lanes::sub(Lanes::mul(trap.x, trap.x), Lanes::mul(trap.y, trap.y)), p);
        const Vec imageY = Lanes::add(Lanes::mul(Lanes::add(trap.x, trap.x), trap.y), q);
        const Vec rx =
            Lanes::sub(Lanes::add(Lanes::sub(Lanes::mul(imageX, imageX), Lanes::mul(imageY, imageY)), p), trap.x);
        const Vec ry = Lanes::sub(Lanes::add(Lanes::mul(Lanes::add(imageX, imageX), imageY), q), trap.y);
        const Vec slopeA = upperBoundedTwiceModulus(trap.x, trap.y);
        const Vec slopeB = upperBoundedTwiceModulus(imageX, imageY);
        // The first step's disc grows by the step error and the error of the computed image centre.
        const Vec imageError = Lanes::broadcast(stepError + residualError);
        const Vec slopeA1 = Lanes::add(slopeA, one);
        const Vec drift = Lanes::add(
            Lanes::add(Lanes::add(Lanes::abs(rx), Lanes::abs(ry)), Lanes::broadcast(residualError + stepError)),
            Lanes::add(Lanes::mul(Lanes::add(slopeB, Lanes::add(slopeA1, slopeA1)), imageError),
                       Lanes::mul(imageError, imageError)));
        const Vec curvature = Lanes::add(slopeB, Lanes::mul(slopeA1, slopeA1));
        const Vec beta = Lanes::sub(Lanes::sub(one, Lanes::mul(slopeA, slopeB)), Lanes::broadcast(relativeSlack));
        // R = beta / (2K) satisfies drift + AB R + K R^2 <= R when beta^2 >= 4 K drift.
        const Vec radius = Lanes::div(beta, Lanes::add(curvature, curvature));
        const unsigned valid =
            Lanes::lessBits(Lanes::mul(Lanes::mul(Lanes::broadcast(8.0), curvature), drift), Lanes::mul(beta, beta)) &
            Lanes::lessBits(Lanes::zero(), beta) & boundedLanes(p, q, trap.x, trap.y) &
            boundedLanes(p, q, imageX, imageY);
        trap.radius2 = Lanes::select(valid, shrunkSquare(radius), Lanes::broadcast(-1.0));
        return trap;
    }

    [[nodiscard]] static Trap selectTrap(unsigned bits, const Trap& ifSet, const Trap& ifClear) {
        return Trap{Lanes::select(bits, ifSet.x, ifClear.x), Lanes::select(bits, ifSet.y, ifClear.y),
                    Lanes::select(bits, ifSet.radius2, ifClear.radius2)};
    }

    // Picks the trap of each lane and returns the lanes already inside theirs at the start of the orbit,
    // checked at z0 = 0, z1 = c (fixed point only) and z2, computed as the iteration does.
    [[nodiscard]] static unsigned placeTraps(Vec p, Vec q, Trap& trap) {
        const Vec quarter = Lanes::broadcast(0.25);
        const Vec px = Lanes::sub(p, quarter);
        const Vec qq = Lanes::mul(q, q);
        const Vec distance2 = Lanes::add(Lanes::mul(px, px), qq);
        // The usual cardioid and disc formulas only choose the trap; whether it holds is the trap's test.
        const unsigned inCardioid =
            Lanes::lessBits(Lanes::mul(distance2, Lanes::add(distance2, px)), Lanes::mul(qq, quarter));
        const Vec p1 = Lanes::add(p, Lanes::broadcast(1.0));
        const unsigned inBulb =
            Lanes::lessBits(Lanes::add(Lanes::mul(p1, p1), qq), Lanes::broadcast(0.0625)) & ~inCardioid;
        const Vec x2 = Lanes::add(Lanes::sub(Lanes::mul(p, p), qq), p);
        const Vec y2 = Lanes::add(Lanes::mul(Lanes::add(p, p), q), q);
        const Vec zero = Lanes::zero();
        unsigned settled = 0;
        if (inCardioid != 0U) {
            const Trap fixedTrap = cardioidTrap(p, q);
            trap = selectTrap(inCardioid, fixedTrap, trap);
            settled |= inCardioid & (Lanes::lessBits(squaredDistance(zero, zero, fixedTrap), fixedTrap.radius2) |
                                     Lanes::lessBits(squaredDistance(p, q, fixedTrap), fixedTrap.radius2) |
                                     Lanes::lessBits(squaredDistance(x2, y2, fixedTrap), fixedTrap.radius2));
        }
        if (inBulb != 0U) {
            const Trap cycleTrap = bulbTrap(p, q);
            trap = selectTrap(inBulb, cycleTrap, trap);
            settled |= inBulb & (Lanes::lessBits(squaredDistance(zero, zero, cycleTrap), cycleTrap.radius2) |
                                 Lanes::lessBits(squaredDistance(x2, y2, cycleTrap), cycleTrap.radius2));
        }
        return settled;
    }

    using Radii = double[window][laneCount];

    // The vectors in flight, kept in registers as long as every index into them is a constant.
    struct Flight {
        Vec x[vectors];
        Vec y[vectors];
        Vec xx[vectors];
        Vec yy[vectors];
        Vec q[vectors];
        // Per lane: lanes may hold rows of two columns.
        Vec p[vectors];
    };

    // A window's steps on every lane, with the squared modulus after each step kept for the roll-back.
    // columnP is every lane's p when columns do not overlap.
    __attribute__((always_inline)) static void runWindow(Flight& flight, Radii& radii, Vec columnP) {
#pragma GCC unroll 16
        for (int step = 0; step < window; ++step) {
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                // The operations and their order are those of escapeCount.
                const Vec p = overlap ? flight.p[v] : columnP;
                const Vec nextX = Lanes::add(Lanes::sub(flight.xx[v], flight.yy[v]), p);
                flight.y[v] = Lanes::add(Lanes::mul(Lanes::add(flight.x[v], flight.x[v]), flight.y[v]), flight.q[v]);
                flight.x[v] = nextX;
                flight.xx[v] = Lanes::mul(flight.x[v], flight.x[v]);
                flight.yy[v] = Lanes::mul(flight.y[v], flight.y[v]);
                Lanes::store(radii[step] + v * width, Lanes::add(flight.xx[v], flight.yy[v]));
            }
        }
    }

    // Roll back: the lane's first step of the window whose squared modulus was not at most 100. Every
    // later step is past 100 too, so a lane that is past it at the window's end escaped at that step.
    [[nodiscard]] static Vec firstEscapeStep(const Radii& radii, int v) {
        const Vec limit = Lanes::broadcast(escapeThreshold);
        Vec first = Lanes::broadcast(window);
        for (int step = window - 1; step >= 0; --step) {
            first = Lanes::select(Lanes::notLessEqualBits(Lanes::load(radii[step] + v * width), limit),
                                  Lanes::broadcast(step + 1), first);
        }
        return first;
    }

    // Writes the counts of the lanes in bits to their rows; a lane type without masked stores writes the
    // other lanes to the spare entry past the column, so that no branch depends on which lanes finished.
    void storeCounts(unsigned bits, Vec counts, Vec rows) {
        Lanes::scatterCounts(counts_, bits, Lanes::select(bits, rows, Lanes::broadcast(gridSize)), counts);
    }

    // The first window of every row of a column, in lockstep: what escapes or is settled by the shortcuts
    // there is written at once; the rest is queued with its orbit point, rows that took long in the last
    // finished column first, so that the column does not end on a few long lanes. The queue must be empty.
    void startColumn(int column) {
        const Vec p = Lanes::broadcast(input_.p[column]);
        const int base = column % countBuffers * countStride;
        const int* const hint = lastFinishedCounts(column);
        queueHead_ = 0;
        queueSize_ = 0;
        const Vec longCount = Lanes::broadcast(iterationLimit / 2);
        const Vec limit = Lanes::broadcast(escapeThreshold);
        const Vec settledCount = Lanes::broadcast(iterationLimit);
        alignas(64) double lanePosition[width];
        for (int lane = 0; lane < width; ++lane) {
            lanePosition[lane] = lane;
        }
        const Vec positions = Lanes::load(lanePosition);
        alignas(64) Radii radii;
        int lateSize = 0;
        for (int first = 0; first < gridSize; first += laneCount) {
            Flight flight;
            Trap traps[vectors];
            unsigned live[vectors];
            unsigned settled[vectors];
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                const int row = first + v * width;
                const int rest = gridSize - row;
                live[v] = rest >= width ? allLanes : rest > 0 ? (1U << static_cast<unsigned>(rest)) - 1U : 0U;
                flight.x[v] = Lanes::zero();
                flight.y[v] = Lanes::zero();
                flight.xx[v] = Lanes::zero();
                flight.yy[v] = Lanes::zero();
                flight.q[v] = Lanes::load(input_.q + row);
                flight.p[v] = p;
                traps[v] = Trap{Lanes::zero(), Lanes::zero(), Lanes::broadcast(-1.0)};
                settled[v] = input_.shortcuts ? placeTraps(p, flight.q[v], traps[v]) & live[v] : 0U;
            }
            unsigned open = 0;
            for (int v = 0; v < vectors; ++v) {
                open |= live[v] & ~settled[v];
            }
            if (open == 0U) {
                // Every row of the block is settled already (or past the column).
                for (int v = 0; v < vectors; ++v) {
                    if (settled[v] != 0U) {
                        storeCounts(settled[v], settledCount,
                                    Lanes::add(Lanes::broadcast(base + first + v * width), positions));
                    }
                }
                continue;
            }
            runWindow(flight, radii, p);
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                const int row = first + v * width;
                const unsigned escaped =
                    Lanes::notLessEqualBits(Lanes::add(flight.xx[v], flight.yy[v]), limit) & live[v] & ~settled[v];
                if (input_.shortcuts) {
                    settled[v] |=
                        Lanes::lessBits(squaredDistance(flight.x[v], flight.y[v], traps[v]), traps[v].radius2) &
                        live[v] & ~escaped;
                }
                // Rows are counted from the start of the column's counts buffer.
                const Vec rows = Lanes::add(Lanes::broadcast(base + row), positions);
                if ((escaped | settled[v]) != 0U) {
                    storeCounts(escaped | settled[v], Lanes::select(escaped, firstEscapeStep(radii, v), settledCount),
                                rows);
                }
                const unsigned queued = live[v] & ~escaped & ~settled[v];
                const unsigned early =
                    hint != nullptr ? Lanes::lessBits(longCount, Lanes::loadCounts(hint + row)) & queued : 0U;
                if (queued != 0U) {
                    queueLanes(queue_, queueSize_, early, flight, traps[v], rows, v);
                    queueLanes(lateQueue_, lateSize, queued & ~early, flight, traps[v], rows, v);
                }
                trapsQueued_ = trapsQueued_ || (Lanes::lessBits(Lanes::zero(), traps[v].radius2) & queued) != 0U;
            }
        }
        for (int field = 0; field < fieldCount; ++field) {
            for (int index = 0; index < lateSize + width; index += width) {
                Lanes::store(queue_ + field * queueSize + queueSize_ + index,
                             Lanes::load(lateQueue_ + field * queueSize + index));
            }
        }
        queueSize_ += lateSize;
        if (column == emitted_) {
            pendingOldest_ = queueSize_;
            queueTag_ = 0U;
        } else {
            pendingNext_ = queueSize_;
            queueTag_ = allLanes;
        }
    }

    // Appends the lanes in bits of vector v to a queue, with the orbit point reached so far.
    static void queueLanes(double* queue, int& size, unsigned bits, const Flight& flight, const Trap& trap, Vec rows,
                           int v) {
        double* const at = queue + size;
        Lanes::compress(at + qField * queueSize, bits, flight.q[v]);
        if constexpr (overlap) {
            Lanes::compress(at + pField * queueSize, bits, flight.p[v]);
        }
        Lanes::compress(at + xField * queueSize, bits, flight.x[v]);
        Lanes::compress(at + yField * queueSize, bits, flight.y[v]);
        Lanes::compress(at + trapXField * queueSize, bits, trap.x);
        Lanes::compress(at + trapYField * queueSize, bits, trap.y);
        Lanes::compress(at + trapRadius2Field * queueSize, bits, trap.radius2);
        Lanes::compress(at + rowField * queueSize, bits, rows);
        size += __builtin_popcount(bits);
    }

    [[nodiscard]] const int* countsOf(int column) const {
        return counts_ + column % countBuffers * countStride;
    }

    // The counts of the last column finished before `column`: the one before it, or, while that one is
    // still running, the one before that; for the first columns the input's hint.
    [[nodiscard]] const int* lastFinishedCounts(int column) const {
        const int finished = emitted_ == column ? column - 1 : column - 2;
        return finished >= 0 ? countsOf(finished) : input_.hint;
    }

    [[nodiscard]] bool oldestDone() const {
        return emitted_ < started_ && pendingOldest_ == 0;
    }

    // Whether idle lanes may take the next column: this one's queue is used up, and it is at most one
    // column ahead of the oldest not handed over.
    [[nodiscard]] bool mayStartColumn() const {
        unsigned idle = 0;
        for (int v = 0; v < vectors; ++v) {
            idle |= allLanes & ~active_[v];
        }
        return idle != 0U && queueHead_ == queueSize_ && started_ < input_.columnCount &&
               started_ <= emitted_ + (overlap ? 1 : 0);
    }

    // Hands over the finished columns in order; true when every column is handed over.
    bool emitFinished() {
        while (oldestDone()) {
            sink_.takeColumn(emitted_, countsOf(emitted_));
            ++emitted_;
            // The next column, if started, is now the oldest.
            pendingOldest_ = pendingNext_;
            pendingNext_ = 0;
            queueTag_ = 0U;
            for (unsigned& lanes : nextLanes_) {
                lanes = 0U;
            }
        }
        return emitted_ == input_.columnCount;
    }

    // Runs windows, refilling lanes from the queue, until a column is done or lanes are left idle.
    void iterate();
    void finishLanes(int v, int windows, unsigned done, unsigned escaped, const Radii& radii);
    void fillLanes(int v, int windows, unsigned freed, Flight& flight);

    // The queue's fields, each in its own block of queueSize entries.
    enum Field { qField, pField, xField, yField, trapXField, trapYField, trapRadius2Field, rowField, fieldCount };

    ColumnsInput input_;
    ColumnSink& sink_;
    // Columns started so far, and handed over so far; started_ is at most emitted_ + 2.
    int started_ = 0;
    int emitted_ = 0;
    // The rows still queued or in a lane of the oldest column not handed over, and of the one after it.
    int pendingOldest_ = 0;
    int pendingNext_ = 0;
    // All lanes when the queue holds rows of the column after the oldest, else none.
    unsigned queueTag_ = 0U;
    alignas(64) int counts_[countBuffers * countStride] = {};
    // Windows run so far, over every column, and the vectors in flight between two runs of iterate.
    int windows_ = 0;
    Flight flight_;
    int queueSize_ = 0;
    int queueHead_ = 0;
    // Whether any queued row has a trap; the lanes' traps are only kept up when one has.
    bool trapsQueued_ = false;
    // The queue is written before it is read; left uninitialised, as clearing it would cost a column's time.
    alignas(64) double queue_[fieldCount * queueSize];
    // The rows that go after the others, gathered apart and appended at the end of the first window.
    alignas(64) double lateQueue_[fieldCount * queueSize];
    // Per lane, vector after vector.
    alignas(64) double trapX_[laneCount] = {};
    alignas(64) double trapY_[laneCount] = {};
    alignas(64) double trapRadius2_[laneCount] = {};
    alignas(64) double referenceX_[laneCount] = {};
    alignas(64) double referenceY_[laneCount] = {};
    // The window count from which the lane's steps are counted, and its row.
    alignas(64) double laneStart_[laneCount] = {};
    alignas(64) double laneRow_[laneCount] = {};
    // Per vector: the lanes with a point, with a trap, and without a periodicity reference yet.
    unsigned active_[vectors] = {};
    unsigned trapLanes_[vectors] = {};
    unsigned fresh_[vectors] = {};
    // Per vector: the lanes with a row of the column after the oldest.
    unsigned nextLanes_[vectors] = {};
};

template <class Lanes>
void LaneKernel<Lanes>::run() {
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) {
        flight_.x[v] = Lanes::zero();
        flight_.y[v] = Lanes::zero();
        flight_.xx[v] = Lanes::zero();
        flight_.yy[v] = Lanes::zero();
        flight_.q[v] = Lanes::zero();
        flight_.p[v] = Lanes::zero();
    }
    while (!emitFinished()) {
        if (mayStartColumn()) {
            startColumn(started_);
            ++started_;
        } else {
            iterate();
        }
    }
}

template <class Lanes>
void LaneKernel<Lanes>::iterate() {
    // A local copy: with no call in the loop below, the vectors in flight stay in registers.
    Flight flight = flight_;
    // Every loop over the vectors in flight is unrolled, so that their state stays in registers.
    if (queueHead_ < queueSize_) {
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            if (active_[v] != allLanes) {
                fillLanes(v, windows_, allLanes & ~active_[v], flight);
            }
        }
    }
    const Vec limit = Lanes::broadcast(escapeThreshold);
    // Without overlap every lane holds a row of the oldest column not handed over.
    const Vec columnP = Lanes::broadcast(input_.p[overlap ? 0 : emitted_]);
    int windows = windows_;
    // A local, not a member: the compiler then knows that these stores leave the members alone.
    alignas(64) Radii radii;
    // Until the oldest column is done or idle lanes may take the next one.
    while (!oldestDone() && !mayStartColumn()) {
        runWindow(flight, radii, columnP);
        ++windows;
        // Lanes counted from this window on have passed the iteration limit.
        const Vec expiredStart = Lanes::broadcast(windows - windowLimit);
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v) {
            // Not "r > 100": a lane that escaped early may have run on to infinity or NaN.
            const unsigned escaped =
                Lanes::notLessEqualBits(Lanes::add(flight.xx[v], flight.yy[v]), limit) & active_[v];
            unsigned done = escaped | Lanes::lessEqualBits(Lanes::load(laneStart_ + v * width), expiredStart);
            if ((trapLanes_[v] & active_[v]) != 0U) {
                const Trap trap{Lanes::load(trapX_ + v * width), Lanes::load(trapY_ + v * width),
                                Lanes::load(trapRadius2_ + v * width)};
                done |= Lanes::lessBits(squaredDistance(flight.x[v], flight.y[v], trap), trap.radius2);
            }
            // Every sixteen steps, and y only where x is back: an exact return is rare until it happens.
            if (input_.shortcuts && windows % periodicityInterval == 0) {
                const unsigned sameX =
                    Lanes::equalBits(flight.x[v], Lanes::load(referenceX_ + v * width)) & active_[v] & ~fresh_[v];
                if (sameX != 0U) {
                    done |= sameX & Lanes::equalBits(flight.y[v], Lanes::load(referenceY_ + v * width));
                }
            }
            done &= active_[v];
            if (done != 0U) {
                finishLanes(v, windows, done, escaped, radii);
                fillLanes(v, windows, done, flight);
            }
        }
        if (input_.shortcuts && windows % referenceInterval == 0) {
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                Lanes::store(referenceX_ + v * width, flight.x[v]);
                Lanes::store(referenceY_ + v * width, flight.y[v]);
                fresh_[v] = 0;
            }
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
    const Vec counts =
        Lanes::select(escaped, Lanes::min(Lanes::add(windowStart, firstEscapeStep(radii, v)), limitCount), limitCount);
    storeCounts(done, counts, Lanes::load(laneRow_ + offset));
    active_[v] &= ~done;
    // Every lane holds a row of the oldest column not handed over or of the one after it.
    const unsigned ofNext = done & nextLanes_[v];
    pendingNext_ -= __builtin_popcount(ofNext);
    pendingOldest_ -= __builtin_popcount(done & ~ofNext);
}

template <class Lanes>
__attribute__((always_inline)) inline void LaneKernel<Lanes>::fillLanes(int v, int windows, unsigned freed,
                                                                        Flight& flight) {
    const int offset = v * width;
    unsigned filled = freed;
    // Only the lowest free lanes when the queue runs short.
    for (int extra = __builtin_popcount(freed) - (queueSize_ - queueHead_); extra > 0; --extra) {
        filled &= ~(1U << static_cast<unsigned>(31 - __builtin_clz(filled)));
    }
    if (filled != 0U) {
        const double* const from = queue_ + queueHead_;
        flight.q[v] = Lanes::expand(flight.q[v], filled, from + qField * queueSize);
        if constexpr (overlap) {
            flight.p[v] = Lanes::expand(flight.p[v], filled, from + pField * queueSize);
        }
        flight.x[v] = Lanes::expand(flight.x[v], filled, from + xField * queueSize);
        flight.y[v] = Lanes::expand(flight.y[v], filled, from + yField * queueSize);
        Lanes::store(laneRow_ + offset,
                     Lanes::expand(Lanes::load(laneRow_ + offset), filled, from + rowField * queueSize));
        if (trapsQueued_) {
            double* const trapX = trapX_ + offset;
            double* const trapY = trapY_ + offset;
            double* const trapRadius2 = trapRadius2_ + offset;
            Lanes::store(trapX, Lanes::expand(Lanes::load(trapX), filled, from + trapXField * queueSize));
            Lanes::store(trapY, Lanes::expand(Lanes::load(trapY), filled, from + trapYField * queueSize));
            Lanes::store(trapRadius2,
                         Lanes::expand(Lanes::load(trapRadius2), filled, from + trapRadius2Field * queueSize));
        }
        queueHead_ += __builtin_popcount(filled);
        nextLanes_[v] = (nextLanes_[v] & ~filled) | (filled & queueTag_);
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
    if (trapsQueued_) {
        trapLanes_[v] = Lanes::lessBits(Lanes::zero(), Lanes::load(trapRadius2_ + offset));
    }
}

template <class Lanes>
std::int64_t LaneKernel<Lanes>::tightLoop(std::int64_t windows) {
    Flight flight;
    // Points near the centre of the main cardioid: their orbits settle and never escape.
    const Vec p = Lanes::broadcast(-0.1);
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) {
        flight.x[v] = Lanes::zero();
        flight.y[v] = Lanes::zero();
        flight.xx[v] = Lanes::zero();
        flight.yy[v] = Lanes::zero();
        flight.q[v] = Lanes::broadcast(0.01 * v);
    }
    for (std::int64_t round = 0; round < windows; ++round) {
#pragma GCC unroll 16
        for (int step = 0; step < window; ++step) {
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v) {
                const Vec nextX = Lanes::add(Lanes::sub(flight.xx[v], flight.yy[v]), p);
                flight.y[v] = Lanes::add(Lanes::mul(Lanes::add(flight.x[v], flight.x[v]), flight.y[v]), flight.q[v]);
                flight.x[v] = nextX;
                flight.xx[v] = Lanes::mul(flight.x[v], flight.x[v]);
                flight.yy[v] = Lanes::mul(flight.y[v], flight.y[v]);
                Lanes::keep(Lanes::add(flight.xx[v], flight.yy[v]));
            }
        }
    }
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) {
        Lanes::keep(flight.x[v]);
        Lanes::keep(flight.y[v]);
    }
    return windows * window * laneCount;
}

}  // namespace engine
