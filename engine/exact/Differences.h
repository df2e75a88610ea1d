// What the lanes of a vector path read and give back when they draw the differences of deep views
// (DifferenceLanes.h), and the constants of the bound that they share with the scalar code of DeepView.cpp.
#pragma once

#include <span>

namespace engine::exact {

// A point of the reference orbit as the lanes read it: its doubles and the bound on their error rounded up to a
// double.
struct ReferencePoint {
    double x = 0.0;
    double y = 0.0;
    double etaBound = 0.0;
};

// A bilinear approximation of `steps` steps from a reference point m (EXACT.md): for a difference within `radius`
// (with its error), the difference `steps` steps on is A delta + B dc within alpha |delta| + beta |dc| + gamma ε_c
// of the exact one, where ε_c is the pixel's offset error; two differences within the radius move at most `spread`
// times further apart; and no point it skips can escape. None where steps is 0. All doubles, so that a lane reads
// any part of it alike.
struct Skip {
    double ax = 0.0;
    double ay = 0.0;
    double bx = 0.0;
    double by = 0.0;
    double alpha = 0.0;
    double beta = 0.0;
    double gamma = 0.0;
    double radius = 0.0;
    double spread = 0.0;
    double steps = 0.0;
};

// What a lane reads: the reference's points 0 to last, and the long skip from each point (a skip of no steps at the
// last), or none at all.
struct LaneReference {
    const ReferencePoint* points = nullptr;
    const Skip* longSkips = nullptr;
    int last = 0;
    int iterations = 0;
};

// How a run of a pixel's differences ended: with its count, open, with a difference for the other arithmetic, or (in
// the scaled lanes) handed back to the scalar code in FloatExp, where it rebases or leaves the lanes' range.
enum class Outcome { counted, open, otherArithmetic, handedBack };

// A pixel in doubles: its offset from the reference's c and the bound on the offset's error, and where it stands:
// its difference, bound, the modulus of its point, its n and m, on the way in where it starts, on the way out where
// it ended, with how; n is its count where counted, else the scalar code goes on from there. Below the doubles, in
// the scaled lanes, the offset, its error, the difference and its bound are those doubles times 2^scale, and unit is
// 2^(scale + unitShift), a normal double or a power of two among the subnormal ones.
struct LanePixel {
    double cx = 0.0;
    double cy = 0.0;
    double offsetError = 0.0;
    double scale = 0.0;
    double unit = 0.0;
    Outcome outcome = Outcome::counted;
    double x = 0.0;
    double y = 0.0;
    double error = 0.0;
    double modulus = 0.0;
    double n = 0.0;
    double m = 0.0;
};

// The constants of the bound, shared with the scalar code.
namespace bound {
// Each computed bound is raised by this factor, which covers the rounding of its own few operations.
inline constexpr double inflation = 1.0 + 0x1p-40;
// The rounding of one step of the difference, relative to the magnitudes it adds (EXACT.md): 16 units of 2^-53.
inline constexpr double stepRounding = 0x1p-49;
// In doubles, what the operations of one step may lose to underflow, each 2^-1074 at most.
inline constexpr double underflowSlack = 0x1p-1060;
// A difference moves to doubles above the first, and back to the wider exponent below the second.
inline constexpr double intoDoubles = 0x1p-400;
inline constexpr double outOfDoubles = 0x1p-450;
inline constexpr double escapeRadius = 10.0;
// |z| computed, rounded up: relative and absolute parts.
inline constexpr double modulusRounding = 0x1p-50;
inline constexpr double modulusFloor = 0x1p-530;
// The rounding of |z| against the escape radius, relative and absolute.
inline constexpr double radiusRounding = 0x1p-48;
inline constexpr double radiusFloor = 0x1p-1000;
// What a rebase adds for the rounding of the point that becomes the difference.
inline constexpr double rebaseRounding = 0x1p-51;
}  // namespace bound

// The scaled lanes hold a pixel while its unit lies within these.
namespace scaled {
inline constexpr int unitShift = 512;
// Below this unit (a scale below -1500) the pixel goes back to the scalar code.
inline constexpr double smallestUnit = 0x1p-988;
// Differences and bounds are brought back within 2^-step..2^step, by 2^step at a time.
inline constexpr int step = 256;
// An offset part, unless zero, stays above this in the scaled doubles, where every rescaling is exact and its error
// can be told; a pixel whose offset lies further below its difference goes back to the scalar code.
inline constexpr int offsetReach = 700;
inline constexpr double smallestOffset = 0x1p-700;
// A skip whose result could exceed this, in the scaled doubles, is not taken there.
inline constexpr double largestResult = 0x1p960;
}  // namespace scaled

// The kernel of one vector path: every pixel of `pixels`, in lanes.
using DifferenceLanesKernel = void (*)(const LaneReference& reference, std::span<LanePixel> pixels);
// Both kernels of a path: its differences in doubles, and below the doubles as scaled doubles.
struct DifferenceKernels {
    DifferenceLanesKernel doubles = nullptr;
    DifferenceLanesKernel scaled = nullptr;
};

}  // namespace engine::exact
