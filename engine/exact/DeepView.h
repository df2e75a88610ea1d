// Views deeper than double: every pixel's escape count exact, each as a difference from one reference orbit computed
// in MPFR, with a bound on its error, and redrawn in MPFR where the bound cannot decide the count (EXACT.md).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/BandRenderer.h"
#include "engine/RectangleCounter.h"
#include "engine/RenderPath.h"
#include "engine/exact/Differences.h"
#include "engine/exact/ExactView.h"
#include "engine/exact/FloatExp.h"

namespace engine::exact {

inline constexpr int maxIterations = 1'000'000'000;
// The reference orbit keeps per iteration its point as two doubles and their error bound as a FloatExp and a double,
// and its bilinear approximations, three per iteration in all (the aligned ones, two, and the long one), of 80 bytes
// each; it keeps at most referenceBudget bytes of them, and a pixel whose orbit outlives the kept reference goes on
// from its start again.
inline constexpr std::size_t skipBytes = 80;
inline constexpr std::size_t referenceBytesPerIteration = 3 * sizeof(double) + sizeof(FloatExp) + 3 * skipBytes;
inline constexpr std::size_t referenceBudget = std::size_t{512} << 20U;

struct ReferenceOrbit;

// How a deep view is drawn: on which path's lanes (the plain path has none), and with bilinear approximations that
// skip iterations or without.
struct DeepSettings {
    RenderPath path = fastestRenderPath();
    bool approximate = true;
};
// The bilinear approximations of the orbit's steps, two by two.
void buildSkips(ReferenceOrbit& orbit);

// A point of a pixel's orbit as the perturbation holds it: z_n = Z + delta within `bound`, where Z is the reference's
// point m in doubles; delta lies within differenceBound of z_n - the exact reference orbit's point m.
struct OrbitPoint {
    int n = 0;
    int m = 0;
    FloatExp differenceBound;
    double referenceX = 0.0;
    double referenceY = 0.0;
    FloatExp deltaX;
    FloatExp deltaY;
    FloatExp bound;
};

class DeepView final : public RectangleCounter {
public:
    // The grid of the bounds at that size, for a count of iterations from 1 to maxIterations, at a precision of
    // gridPrecision's.
    DeepView(const ExactBounds& bounds, PictureSize size, int iterations, int precision,
             const DeepSettings& settings = {});
    ~DeepView() override;
    DeepView(const DeepView&) = delete;
    DeepView& operator=(const DeepView&) = delete;
    DeepView(DeepView&&) = delete;
    DeepView& operator=(DeepView&&) = delete;

    [[nodiscard]] int iterations() const override { return iterations_; }
    void escapeCounts(int c0, int c1, int r0, int r1, std::span<int> counts) const override;

    // The bits of the grid and of the reference orbit.
    [[nodiscard]] int precision() const noexcept { return precision_; }
    // The reference orbit's kept length, in iterations.
    [[nodiscard]] std::int64_t referenceLength() const noexcept;
    // The pixels whose counts the bound left open, so far, which were redrawn in MPFR.
    [[nodiscard]] std::int64_t redrawnPixels() const noexcept { return redrawn_.load(); }

    // The count of one pixel by perturbation on the scalar code, or -1 where its bound cannot decide it; for the
    // tests.
    [[nodiscard]] int perturbedCount(int column, int row) const;
    // Hands each point of one pixel's perturbed orbit to `take`, up to its count or where the bound leaves it open;
    // for the tests of the bound.
    void traceOrbit(int column, int row, const std::function<void(const OrbitPoint&)>& take) const;
    // Hands to `take` the points where the lanes of the vector path hand a pixel back, in doubles and below them,
    // run up to 1024 counts from 1 to its own; none on the plain path. For the tests of the bound.
    void traceLanes(int column, int row, const std::function<void(const OrbitPoint&)>& take) const;
    // The reference orbit's c, exactly, as hexadecimal texts that MPFR reads (base 0).
    [[nodiscard]] std::array<std::string, 2> referenceCentre() const;
    // The count of one pixel iterated directly in MPFR, at twice the grid's precision and more until decided.
    [[nodiscard]] int directCount(int column, int row) const;

private:
    template <class Observer>
    [[nodiscard]] int perturbed(int column, int row, const Observer& observe) const;

    ExactBounds bounds_;
    PictureSize size_;
    int iterations_;
    int precision_;
    DifferenceKernels lanes_;
    std::unique_ptr<ReferenceOrbit> reference_;
    mutable std::atomic<std::int64_t> redrawn_ = 0;
};

}  // namespace engine::exact
