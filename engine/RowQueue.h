// The lane kernel's queue of rows past their first window, each with the orbit point it reached and its disc.
#pragma once

#include <bit>

#include "engine/EscapeKernel.h"
#include "engine/LaneSteps.h"
#include "engine/LaneTraps.h"

namespace engine {

// One column's rows at a time, the ones that took long in the last finished column first; lanes take them
// in order. Lanes is a lane type (see LaneKernel.h).
template <class Lanes>
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the queues are written before they are read.
class RowQueue {
public:
    using Vec = typename Lanes::Vec;
    using Flight = typename LaneSteps<Lanes>::Flight;
    using Trap = typename LaneTraps<Lanes>::Trap;

    // The fields of a row, each in its own block of fieldSize entries.
    enum Field { qField, pField, xField, yField, trapXField, trapYField, trapRadius2Field, rowField, fieldCount };
    // Room for a whole column and the whole vectors that expanding and compressing touch past its end.
    static constexpr int fieldSize = gridSize + columnPadding;
    static_assert(2 * Lanes::width - 1 <= columnPadding, "joining the late rows copies whole vectors past the column");

    RowQueue() = default;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    RowQueue(const RowQueue&) = delete;
    RowQueue& operator=(const RowQueue&) = delete;

    // Empties the queue for the next column; it must be used up.
    void clear() noexcept {
        head_ = 0;
        size_ = 0;
        lateSize_ = 0;
    }

    // Appends the lanes of vector v in `early` to the queue and those in `late` to the rows that go after
    // them, with the orbit point they reached, their disc and their row.
    void add(unsigned early, unsigned late, const Flight& flight, const Trap& trap, Vec rows, int v) {
        const unsigned withDisc = LaneTraps<Lanes>::withDisc(trap);
        size_ = append(queue_, size_, early, withDisc, flight, trap, rows, v);
        lateSize_ = append(lateQueue_, lateSize_, late, withDisc, flight, trap, rows, v);
        trapsQueued_ = trapsQueued_ || (withDisc & (early | late)) != 0U;
    }

    // Puts the late rows after the others, once the column's first window is done.
    void joinLate() {
        const int size = size_;
        const int lateSize = lateSize_;
        // The discs are only read once a row with one was queued.
        const int fields = trapsQueued_ ? fieldCount : trapXField;
        for (int field = 0; field < fieldCount; ++field) {
            if (field < fields || field == rowField) {
                for (int index = 0; index < lateSize + Lanes::width; index += Lanes::width) {
                    Lanes::store(queue_ + field * fieldSize + size + index,
                                 Lanes::load(lateQueue_ + field * fieldSize + index));
                }
            }
        }
        size_ = size + lateSize;
        lateSize_ = 0;
    }

    [[nodiscard]] int size() const noexcept { return size_; }
    [[nodiscard]] int remaining() const noexcept { return size_ - head_; }
    [[nodiscard]] bool usedUp() const noexcept { return head_ == size_; }
    // Whether any row queued since the kernel started had a disc; the lanes' discs are only kept up then.
    [[nodiscard]] bool trapsQueued() const noexcept { return trapsQueued_; }

    // The field of the next row to take, and of the ones after it.
    [[nodiscard]] const double* next(Field field) const noexcept { return queue_ + field * fieldSize + head_; }
    void take(int rows) noexcept { head_ += rows; }

private:
    // Appends the lanes in bits of vector v to a queue of `size` rows and returns its new size. The centre of
    // a lane's disc is only written where some lane has one: without a disc it is never read.
    static int append(double* queue, int size, unsigned bits, unsigned withDisc, const Flight& flight, const Trap& trap,
                      Vec rows, int v) {
        double* const at = queue + size;
        Lanes::compress(at + qField * fieldSize, bits, flight.q[v]);
        if constexpr (Lanes::overlapColumns) {
            Lanes::compress(at + pField * fieldSize, bits, flight.p[v]);
        }
        Lanes::compress(at + xField * fieldSize, bits, flight.x[v]);
        Lanes::compress(at + yField * fieldSize, bits, flight.y[v]);
        if ((withDisc & bits) != 0U) {
            Lanes::compress(at + trapXField * fieldSize, bits, trap.x);
            Lanes::compress(at + trapYField * fieldSize, bits, trap.y);
        }
        Lanes::compress(at + trapRadius2Field * fieldSize, bits, trap.radius2);
        Lanes::compress(at + rowField * fieldSize, bits, rows);
        return size + std::popcount(bits);
    }

    int head_ = 0;
    int size_ = 0;
    int lateSize_ = 0;
    bool trapsQueued_ = false;
    // Written before it is read; left uninitialised, as clearing it would cost a column's time.
    alignas(64) double queue_[fieldCount * fieldSize];
    // The late rows, gathered apart while the first window runs.
    alignas(64) double lateQueue_[fieldCount * fieldSize];
};

}  // namespace engine
