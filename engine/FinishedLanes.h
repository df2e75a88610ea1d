// The lanes the lane kernel found finished after a window, counted one window late.
#pragma once

#include <cstdint>

#include "engine/LaneSteps.h"

namespace engine {

// A lane found finished after a window (escaped, past the iteration limit, settled) runs the next window in
// vain and is counted after that one, from the squared moduli of the window that found it. The branch on "some
// lane of this vector finished" then rests on a test decided a whole window earlier, not on the last step of
// the window just issued, and a missed prediction throws little work away. Counting late is exact: a count
// comes from the window that found the lane, and what the lane computes in the window in vain is dropped.
//
// Windows are numbered as the kernel counts them, from 0 up, in 64 bits: at a count of a billion a call runs many
// more than 2^31. Two buffers of squared moduli take turns by the window's parity, so that a window's are kept while
// the window after it runs. Lanes is a lane type (see LaneKernel.h). Keep this a local of the loop that runs the
// windows: the compiler then knows that its stores leave the kernel's members alone.
template <class Lanes>
class FinishedLanes {
public:
    using SquaredModuli = typename LaneSteps<Lanes>::SquaredModuli;
    static constexpr int vectors = Lanes::vectors;

    // Lanes of one vector found finished after window `window`: which, and which of them escaped. Their
    // counts come from that window's squared moduli (moduliOf).
    struct Found {
        unsigned lanes;
        unsigned escaped;
        std::int64_t window;
    };

    // The squared moduli are left uninitialised: a window fills its own before any count reads them.
    FinishedLanes() = default;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    FinishedLanes(const FinishedLanes&) = delete;
    FinishedLanes& operator=(const FinishedLanes&) = delete;

    // Where window `window` keeps its squared moduli, until the window after the next one fills them again.
    [[nodiscard]] SquaredModuli& moduliOf(std::int64_t window) noexcept { return moduli_[window & 1]; }
    [[nodiscard]] const SquaredModuli& moduliOf(std::int64_t window) const noexcept { return moduli_[window & 1]; }

    // The lanes of vector v found finished after the window before the one just run, which ran it in vain.
    [[nodiscard]] unsigned inVain(int v) const noexcept { return lanes_[v]; }

    // After window `window`: vector v's lanes `lanes` are found finished, `escaped` of them by escaping. The
    // lanes found after the window before finish now, counted from that window: returned.
    [[nodiscard]] Found finishNow(int v, std::int64_t window, unsigned lanes, unsigned escaped) noexcept {
        const Found before{lanes_[v], escaped_[v], window - 1};
        lanes_[v] = lanes;
        escaped_[v] = escaped;
        return before;
    }

    // When no window follows window `window`: vector v's lanes found finished after it finish now, counted
    // from it.
    [[nodiscard]] Found finishLast(int v, std::int64_t window) const noexcept {
        return Found{lanes_[v], escaped_[v], window};
    }

private:
    alignas(64) SquaredModuli moduli_[2];
    unsigned lanes_[vectors] = {};
    unsigned escaped_[vectors] = {};
};

}  // namespace engine
