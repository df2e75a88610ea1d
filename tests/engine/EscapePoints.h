// Points of the plane with their escape counts, for the tests of the plain iteration and of the kernels.
#pragma once

#include <array>
#include <limits>

namespace enginetest {

struct PointCase {
    double p;
    double q;
    int escapeCount;
};

inline constexpr std::array escapePoints{
    PointCase{-1.5, -1.0, 4},
    PointCase{10.0, 0.0, 2},
    PointCase{11.0, 0.0, 1},
    PointCase{1e308, 1e308, 1},
    PointCase{-std::numeric_limits<double>::max(), 0.0, 1},
    // Both are sensitive to a fused multiply-add in the iteration.
    PointCase{0x1.999999999999cp-2, 0x1.4395810624dd2p-2, 372},
    PointCase{0x1.999999999999cp-2, -0x1.4395810624dd4p-2, 500},
    // Points whose double orbit comes back exactly to a value it held, or that sit on the edge of the set.
    PointCase{0.0, 0.0, 500},
    PointCase{-1.0, 0.0, 500},
    PointCase{-2.0, 0.0, 500},
    PointCase{0.0, 1.0, 500},
    PointCase{-1.7548776662466927, 0.0, 500},
    PointCase{-0.12256116687665362, 0.74486176661974424, 500},
    PointCase{-0.15652016683375508, 1.0322471089228318, 500},
    PointCase{0.25, 0.0, 500},
    PointCase{-0.75, 0.0, 500},
    PointCase{-1.25, 0.0, 500},
    // Just past the cusp at 1/4 on the real axis: the orbit escapes at step 497, 498, 499, 500, 501, 505 and
    // 512, around the iteration limit and the last windows of a lane.
    PointCase{0x1.000a70e4e6aaap-2, 0.0, 497},
    PointCase{0x1.000a662ff2f58p-2, 0.0, 498},
    PointCase{0x1.000a5b8b6ef95p-2, 0.0, 499},
    PointCase{0x1.000a50f73922bp-2, 0.0, 500},
    PointCase{0x1.000a46733033bp-2, 0.0, 500},
    PointCase{0x1.000a1d024028ep-2, 0.0, 500},
    PointCase{0x1.0009d6ce81695p-2, 0.0, 500},
};

}  // namespace enginetest
