// The lane kernel's queue of rows past their first window, each with the orbit point it reached and its disc.
#pragma once

#include <bit>

#include "engine/EscapeKernel.h"
#include "engine/LaneDiscs.h"
#include "engine/LaneSteps.h"

namespace engine {

// One column's rows at a time, the ones that took long in the last finished column first; lanes take them
// in order. Lanes is a lane type (see LaneKernel.h).
template <class Lanes>
class RowQueue {
public:
    using Vec = typename Lanes::Vec;
    using Flight = typename LaneSteps<Lanes>::Flight;
    using Disc = typename LaneDiscs<Lanes>::Disc;

    // The fields of a row, each in its own block of fieldSize entries.
    enum Field { qField, pField, xField, yField, discXField, discYField, discSquaredRadiusField, rowField, fieldCount };
    // Room for a whole column and the whole vectors that expanding and compressing touch past its end.
    static constexpr int fieldSize = gridSize + columnPadding;
    static_assert(2 * Lanes::width - 1 <= columnPadding, "joining the late rows copies whole vectors past the column");

    RowQueue() = default;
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
    void add(unsigned early, unsigned late, const Flight& flight, const Disc& disc, Vec rows, int v) {
        const unsigned withDisc = LaneDiscs<Lanes>::withDisc(disc);
        size_ = append(queue_, size_, early, withDisc, flight, disc, rows, v);
        lateSize_ = append(lateQueue_, lateSize_, late, withDisc, flight, disc, rows, v);
        discsQueued_ = discsQueued_ || (withDisc & (early | late)) != 0U;
    }

    // Puts the late rows after the others, once the column's first window is done. It copies whole vectors, up
    // to 2 width - 1 entries past the late rows' end; those land past the queue's end, where no lane takes them.
    void joinLate() {
        const int size = size_;
        const int lateSize = lateSize_;
        // The discs are only read once a row with one was queued.
        const int fields = discsQueued_ ? fieldCount : discXField;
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
    [[nodiscard]] bool discsQueued() const noexcept { return discsQueued_; }

    // The field of the next row to take, and of the ones after it; a lane type's expand may read a whole
    // vector from there, past the queue's end.
    [[nodiscard]] const double* next(Field field) const noexcept { return queue_ + field * fieldSize + head_; }
    void take(int rows) noexcept { head_ += rows; }

private:
    // Appends the lanes in bits of vector v to a queue of `size` rows and returns its new size. The centre of
    // a lane's disc is only written where some lane has one: without a disc it is never used.
    static int append(double* queue, int size, unsigned bits, unsigned withDisc, const Flight& flight, const Disc& disc,
                      Vec rows, int v) {
        double* const at = queue + size;
        Lanes::compress(at + qField * fieldSize, bits, flight.q[v]);
        if constexpr (Lanes::overlapColumns) {
            Lanes::compress(at + pField * fieldSize, bits, flight.p[v]);
        }
        Lanes::compress(at + xField * fieldSize, bits, flight.z[v].x);
        Lanes::compress(at + yField * fieldSize, bits, flight.z[v].y);
        if ((withDisc & bits) != 0U) {
            Lanes::compress(at + discXField * fieldSize, bits, disc.x);
            Lanes::compress(at + discYField * fieldSize, bits, disc.y);
        }
        Lanes::compress(at + discSquaredRadiusField * fieldSize, bits, disc.squaredRadius);
        Lanes::compress(at + rowField * fieldSize, bits, rows);
        return size + std::popcount(bits);
    }

    int head_ = 0;
    int size_ = 0;
    int lateSize_ = 0;
    bool discsQueued_ = false;
    // Whole vectors are read and copied past the rows written (joinLate, expand), but no value from there is
    // ever taken into a lane; cleared once a drawing, so that those reads find numbers all the same.
    alignas(64) double queue_[fieldCount * fieldSize] = {};
    // The late rows, gathered apart while the first window runs.
    alignas(64) double lateQueue_[fieldCount * fieldSize] = {};
};

}  // namespace engine
