// The lane kernel's book of columns in flight: which are started, which lanes hold their rows, and their counts.
#pragma once

#include <bit>

#include "engine/EscapeKernel.h"
#include "engine/RepeatedRows.h"

namespace engine {

// At most two columns are in flight: the oldest not yet handed over and, where the lane type overlaps
// columns, the next one, whose rows fill lanes that the oldest's last rows leave idle. Every lane with a row
// holds one of theirs. Lanes is a lane type (see LaneKernel.h).
template <class Lanes>
class ColumnBook {
public:
    using Vec = typename Lanes::Vec;
    static constexpr int vectors = Lanes::vectors;
    static constexpr unsigned allLanes = (1U << Lanes::width) - 1U;
    // Counts of three columns: the one being finished, the next, and the last one finished, which orders
    // the work of a column started before its predecessor is done.
    static constexpr int countStride = gridSize + columnPadding;
    static constexpr int countBuffers = 3;

    // Counts the rows of `rows` and hands over every grid row's.
    ColumnBook(const ColumnsInput& input, const RepeatedRows& rows, ColumnSink& sink)
        : p_(input.p), columnCount_(input.columnCount), rows_(rows), sink_(sink) {}
    ColumnBook(const ColumnBook&) = delete;
    ColumnBook& operator=(const ColumnBook&) = delete;

    // Where a column's rows start in the buffers of counts.
    [[nodiscard]] static int countsOffset(int column) noexcept { return column % countBuffers * countStride; }

    // The counts of the lanes in bits, for their rows counted from the start of the buffers. They wait in a
    // log, two compressed stores where writing each to its row would take a scatter, until their column is
    // handed over.
    void record(unsigned bits, Vec rows, Vec counts) noexcept {
        Lanes::compress(loggedRows_ + logged_, bits, rows);
        Lanes::compress(loggedCounts_ + logged_, bits, counts);
        logged_ += std::popcount(bits);
    }

    // Whether idle lanes may take the next column's rows once the queue is used up: at most one column
    // ahead of the oldest not handed over, and none ahead without overlap.
    [[nodiscard]] bool mayStart() const noexcept {
        return started_ < columnCount_ && started_ <= emitted_ + (Lanes::overlapColumns ? 1 : 0);
    }

    // Starts the next column and returns it; its rows go out with queued().
    int start() noexcept { return started_++; }

    // The counts of the last column finished before `column`: the one before it, or, while that one is
    // still running, the one before that; for the first columns the input's hint.
    [[nodiscard]] const int* lastFinishedCounts(int column) const noexcept {
        const int finished = emitted_ == column ? column - 1 : column - 2;
        return finished >= 0 ? counts_ + countsOffset(finished) : rows_.hint();
    }

    // The rows of `column` that its first window left: they wait in the queue, then in lanes.
    void queued(int column, int rows) noexcept {
        if (column == emitted_) {
            pendingOldest_ = rows;
            queueTag_ = 0U;
        } else {
            pendingNext_ = rows;
            queueTag_ = allLanes;
        }
    }

    // The lanes in `filled` of vector v, idle until now, took the queue's next rows.
    void filled(int v, unsigned filled) noexcept {
        lanesWithRow_[v] |= filled;
        nextLanes_[v] = (nextLanes_[v] & ~filled) | (filled & queueTag_);
    }

    // The lanes in `done` of vector v have counted their rows and fall idle.
    void done(int v, unsigned done) noexcept {
        const unsigned ofNext = done & nextLanes_[v];
        pendingNext_ -= std::popcount(ofNext);
        pendingOldest_ -= std::popcount(done & ~ofNext);
        lanesWithRow_[v] &= ~done;
    }

    // The lanes of vector v that hold a row.
    [[nodiscard]] unsigned lanesWithRow(int v) const noexcept { return lanesWithRow_[v]; }

    // Whether some lane holds no row.
    [[nodiscard]] bool hasIdleLanes() const noexcept {
        unsigned idle = 0U;
        for (const unsigned lanes : lanesWithRow_) {
            idle |= allLanes & ~lanes;
        }
        return idle != 0U;
    }

    [[nodiscard]] bool oldestDone() const noexcept { return emitted_ < started_ && pendingOldest_ == 0; }

    // The oldest column's p, for lane types without overlap, all of whose lanes hold its rows.
    [[nodiscard]] double oldestP() const noexcept { return p_[emitted_]; }

    // Hands the finished columns over in order; true when every column is handed over.
    bool handOver() {
        if (oldestDone()) {
            for (int entry = 0; entry < logged_; ++entry) {
                counts_[static_cast<int>(loggedRows_[entry])] = static_cast<int>(loggedCounts_[entry]);
            }
            logged_ = 0;
        }
        while (oldestDone()) {
            const int* const counts = counts_ + countsOffset(emitted_);
            if (rows_.folded()) {
                const int* const source = rows_.source();
                for (int y = 0; y < gridSize; ++y) {
                    gridCounts_[y] = counts[source[y]];
                }
                sink_.takeColumn(emitted_, gridCounts_);
            } else {
                sink_.takeColumn(emitted_, counts);
            }
            ++emitted_;
            // The next column, if started, is now the oldest.
            pendingOldest_ = pendingNext_;
            pendingNext_ = 0;
            queueTag_ = 0U;
            for (unsigned& lanes : nextLanes_) {
                lanes = 0U;
            }
        }
        return emitted_ == columnCount_;
    }

private:
    const double* p_;
    int columnCount_;
    const RepeatedRows& rows_;
    ColumnSink& sink_;
    // Columns started so far, and handed over so far; started_ is at most emitted_ + 2.
    int started_ = 0;
    int emitted_ = 0;
    // The rows still queued or in a lane of the oldest column not handed over, and of the one after it.
    int pendingOldest_ = 0;
    int pendingNext_ = 0;
    // All lanes when the queue holds rows of the column after the oldest, else none.
    unsigned queueTag_ = 0U;
    // Per vector: the lanes with a row, and those of them with a row of the column after the oldest.
    unsigned lanesWithRow_[vectors] = {};
    unsigned nextLanes_[vectors] = {};
    alignas(64) int counts_[countBuffers * countStride] = {};
    // The recorded counts not yet in their buffers: rows of the two columns in flight at most, and the whole
    // vector that the last one's compressed store writes.
    int logged_ = 0;
    alignas(64) double loggedRows_[2 * countStride] = {};
    alignas(64) double loggedCounts_[2 * countStride] = {};
    // A column's counts by grid row, where rows repeat.
    alignas(64) int gridCounts_[gridSize] = {};
};

}  // namespace engine
