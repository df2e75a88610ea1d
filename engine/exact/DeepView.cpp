// The exact arithmetic of deep views: the reference orbit, each pixel's difference from it with its error bound, and
// the direct iteration in MPFR of the pixels that the bound leaves open. EXACT.md has the bound and its proof.
#include "engine/exact/DeepView.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/EscapeKernel.h"
#include "engine/KernelConstants.h"
#include "engine/exact/FloatExp.h"
#include "engine/exact/Mpfr.h"

namespace engine::exact {
namespace {

using namespace bound;
static_assert(escapeRadius * escapeRadius == escapeThreshold);

// |value| <= 2^-p: the unit of rounding to nearest at p bits, relative to the value.
FloatExp unitAt(long precision) {
    return FloatExp{0.5, 1 - precision};
}

FloatExp magnitudeOf(mpfr_srcptr value) {
    return abs(floatExpOf(value));
}

// The grid's coordinates along one axis as differences from the reference's, and the bound on their error beside
// the rounding of each to a FloatExp.
struct Axis {
    std::vector<FloatExp> offsets;
    FloatExp error;
};

// min + (max - min) · index / (points - 1) - centre, at `precision` bits; the first point alone where there is one.
Axis axisOf(mpfr_srcptr min, mpfr_srcptr max, mpfr_srcptr centre, int points, mpfr_prec_t precision) {
    Mpfr start(precision);
    Mpfr range(precision);
    mpfr_sub(start.get(), min, centre, MPFR_RNDN);
    mpfr_sub(range.get(), max, min, MPFR_RNDN);
    Axis axis;
    axis.offsets.reserve(static_cast<std::size_t>(points));
    constexpr mpfr_prec_t offsetPrecision = 128;
    Mpfr offset(offsetPrecision);
    const int divisor = std::max(points - 1, 1);
    for (int index = 0; index < points; ++index) {
        mpfr_mul_si(offset.get(), range.get(), index, MPFR_RNDN);
        mpfr_div_si(offset.get(), offset.get(), divisor, MPFR_RNDN);
        mpfr_add(offset.get(), offset.get(), start.get(), MPFR_RNDN);
        axis.offsets.push_back(floatExpOf(offset.get()));
    }
    // The bounds' reading, the difference and the range at `precision` bits, then three roundings at 128 bits.
    const FloatExp bounds = magnitudeOf(min) + magnitudeOf(max) + magnitudeOf(centre) + FloatExp::of(1.0);
    const FloatExp spans = magnitudeOf(start.get()) + magnitudeOf(range.get());
    axis.error =
        (FloatExp::of(8.0) * unitAt(precision) * bounds + FloatExp::of(4.0) * unitAt(offsetPrecision) * spans) *
        FloatExp::of(inflation);
    return axis;
}

}  // namespace

static_assert(sizeof(Skip) == skipBytes);

// The reference orbit Z_0 = 0, Z_1, ..., Z_M of the view's centre C, each point rounded to two doubles, with a bound
// eta_m on |Z_m - its doubles| for the exact orbit of C; and the grid's differences from C.
struct ReferenceOrbit {
    // The doubles, and eta rounded up to a double, which the escape test and the steps in doubles take at every step.
    std::vector<ReferencePoint> points;
    std::vector<FloatExp> eta;
    // levels[j][m >> j]: the skips of 2^j steps from every m that is a multiple of 2^j.
    std::vector<std::vector<Skip>> skips;
    // From every m, the longest skip that those make one after another; none from the last.
    std::vector<Skip> longSkips;
    Axis columns;
    Axis rows;
    std::array<std::string, 2> centre;

    [[nodiscard]] int last() const noexcept { return static_cast<int>(points.size()) - 1; }
};

namespace {

std::array<Mpfr, 4> boundsAt(const ExactBounds& bounds, mpfr_prec_t precision) {
    std::array<Mpfr, 4> values{Mpfr(precision), Mpfr(precision), Mpfr(precision), Mpfr(precision)};
    for (std::size_t index = 0; index < values.size(); ++index) {
        setDecimal(values[index].get(), bounds[index]);
    }
    return values;
}

// The middle of an axis, or its first point where it has one.
void centreOf(mpfr_ptr centre, mpfr_srcptr min, mpfr_srcptr max, int points) {
    if (points < 2) {
        mpfr_set(centre, min, MPFR_RNDN);
        return;
    }
    mpfr_add(centre, min, max, MPFR_RNDN);
    mpfr_div_2ui(centre, centre, 1, MPFR_RNDN);
}

// |x + iy| from MPFR's squares, as a FloatExp at least as large.
FloatExp modulusOf(mpfr_srcptr squares) {
    return sqrt(magnitudeOf(squares)) * FloatExp::of(inflation);
}

// One step z <- z^2 + c at the precision of z, with the bound on its rounding: 2^(1-p) (4|z|^2 + 2|z'|) (EXACT.md),
// or zero where every operation was exact. squares holds |z|^2 on the way in and |z'|^2 on the way out.
struct MpfrOrbit {
    Mpfr x;
    Mpfr y;
    Mpfr xx;
    Mpfr yy;
    Mpfr xy;
    Mpfr squares;
    mpfr_prec_t precision;

    explicit MpfrOrbit(mpfr_prec_t bits)
        : x(bits), y(bits), xx(bits), yy(bits), xy(bits), squares(2 * bits + 8), precision(bits) {
        mpfr_set_zero(x.get(), 1);
        mpfr_set_zero(y.get(), 1);
        mpfr_set_zero(squares.get(), 1);
    }

    // Returns the rounding bound; |z| and |z'| in `from` and `to`.
    FloatExp step(mpfr_srcptr cx, mpfr_srcptr cy, FloatExp& from, FloatExp& to) {
        from = modulusOf(squares.get());
        int inexact = mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
        inexact |= mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
        inexact |= mpfr_mul(xy.get(), x.get(), y.get(), MPFR_RNDN);
        inexact |= mpfr_sub(x.get(), xx.get(), yy.get(), MPFR_RNDN);
        inexact |= mpfr_add(x.get(), x.get(), cx, MPFR_RNDN);
        mpfr_mul_2ui(y.get(), xy.get(), 1, MPFR_RNDN);
        inexact |= mpfr_add(y.get(), y.get(), cy, MPFR_RNDN);
        inexact |= mpfr_sqr(squares.get(), x.get(), MPFR_RNDN);
        inexact |= mpfr_fma(squares.get(), y.get(), y.get(), squares.get(), MPFR_RNDN);
        to = modulusOf(squares.get());
        if (inexact == 0) {
            return {};
        }
        return FloatExp::of(2.0) * unitAt(precision) * (FloatExp::of(4.0) * from * from + FloatExp::of(2.0) * to);
    }
};

// The next error bound of an orbit whose points are known within `bound`: |z'^2 - z^2| <= bound (2|z| + bound).
FloatExp propagated(FloatExp bound, FloatExp modulus, FloatExp added) {
    return (bound * (FloatExp::of(2.0) * modulus + bound) + added) * FloatExp::of(inflation);
}

constexpr double raisedUp = inflation;

double modulusUp(double x, double y) {
    return std::sqrt(x * x + y * y) * (1.0 + modulusRounding) + modulusFloor;
}

// One step from m as an approximation: delta' = 2 Z delta + dc, off by |delta|^2 <= radius |delta| and by
// 2 eta |delta| for the reference's error, and by the offset's error.
Skip stepSkip(const ReferenceOrbit& orbit, std::size_t m) {
    const double eta = orbit.eta[m].upperDouble();
    const ReferencePoint& point = orbit.points[m];
    const double modulus = modulusUp(point.x, point.y);
    // Relative to the step's own product 2 Z delta, the approximation is off by radius / 2|Z|: 2^-46.
    const double radius = 0x1p-45 * std::sqrt(point.x * point.x + point.y * point.y);
    if (!(radius > 0x1p-1000)) {
        return {};
    }
    return Skip{2.0 * point.x,
                2.0 * point.y,
                1.0,
                0.0,
                (2.0 * eta + radius) * raisedUp,
                0.0,
                1.0,
                radius,
                (2.0 * modulus + 2.0 * eta + 2.0 * radius) * raisedUp,
                1};
}

// `first` then `second`, which starts where `first` ends, as one skip; none where the first's differences may
// leave the second's radius or the point between them may escape.
Skip merged(const ReferenceOrbit& orbit, std::size_t between, const Skip& first, const Skip& second, double reach,
            double offsetError) {
    if (first.steps == 0 || second.steps == 0) {
        return {};
    }
    const double firstA = std::fabs(first.ax) + std::fabs(first.ay);
    const double firstB = std::fabs(first.bx) + std::fabs(first.by);
    const double secondA = std::fabs(second.ax) + std::fabs(second.ay);
    // The largest difference whose image, error and all, lies within the second's radius; reach bounds |dc|.
    const double radius =
        std::min(first.radius, (second.radius - (firstB + first.beta) * reach - first.gamma * offsetError) /
                                   ((firstA + first.alpha) * raisedUp));
    const ReferencePoint& at = orbit.points[between];
    const double point = modulusUp(at.x, at.y) + at.etaBound;
    if (!(radius > 0.0) || !(point + second.radius < escapeRadius * (1.0 - 0x1p-30))) {
        return {};
    }
    Skip skip;
    skip.ax = second.ax * first.ax - second.ay * first.ay;
    skip.ay = second.ax * first.ay + second.ay * first.ax;
    skip.bx = second.ax * first.bx - second.ay * first.by + second.bx;
    skip.by = second.ax * first.by + second.ay * first.bx + second.by;
    // A's and B's own rounding, relative to what they sum, goes into alpha and beta.
    const double rounding = 0x1p-49;
    skip.alpha = (second.spread * first.alpha + second.alpha * firstA + rounding * secondA * firstA) * raisedUp;
    skip.beta = (second.spread * first.beta + second.alpha * firstB + second.beta +
                 rounding * (secondA * firstB + std::fabs(second.bx) + std::fabs(second.by))) *
                raisedUp;
    skip.gamma = (second.spread * first.gamma + second.gamma) * raisedUp;
    skip.radius = radius;
    skip.spread = second.spread * first.spread * raisedUp;
    skip.steps = first.steps + second.steps;
    // Kept in doubles, a skip must not overflow them, which a FloatExp would not notice: below 2^1000 every part.
    constexpr double largest = 0x1p1000;
    for (const double part : {skip.ax, skip.ay, skip.bx, skip.by, skip.alpha, skip.beta, skip.gamma, skip.spread}) {
        if (!(std::fabs(part) < largest)) {
            return {};
        }
    }
    return skip;
}

template <class Real>
Real realOf(double value) {
    if constexpr (std::is_same_v<Real, double>) {
        return value;
    } else {
        return FloatExp::of(value);
    }
}

// A bound in that arithmetic, rounded up.
template <class Real>
Real boundOf(FloatExp value) {
    if constexpr (std::is_same_v<Real, double>) {
        return value.upperDouble();
    } else {
        return value;
    }
}

double magnitude(double value) {
    return std::fabs(value);
}

double magnitude(FloatExp value) {
    return std::fabs(value.toDouble());
}

double upper(double value) {
    return value;
}

double upper(FloatExp value) {
    return value.upperDouble();
}

bool less(double a, double b) {
    return a < b;
}

bool less(FloatExp a, FloatExp b) {
    return smaller(a, b);
}

// A pixel's difference from the reference, delta = z - Z_m, its error bound, the modulus of its point z and where
// it stands: n steps from z_0 = 0, at the reference's point m.
template <class Real>
struct Difference {
    Real x{};
    Real y{};
    Real error{};
    Real modulus{};
    int n = 0;
    int m = 0;
};

template <class To, class From>
Difference<To> converted(const Difference<From>& from) {
    if constexpr (std::is_same_v<To, double>) {
        // A part below the doubles is lost, into the error.
        const double x = from.x.toDouble();
        const double y = from.y.toDouble();
        const FloatExp lost = abs(from.x - FloatExp::of(x)) + abs(from.y - FloatExp::of(y));
        return Difference<double>{
            x, y, upper((from.error + lost) * FloatExp::of(inflation)), upper(from.modulus), from.n, from.m};
    } else {
        return Difference<FloatExp>{FloatExp::of(from.x),
                                    FloatExp::of(from.y),
                                    FloatExp::of(from.error),
                                    FloatExp::of(from.modulus),
                                    from.n,
                                    from.m};
    }
}

// The pixel's offset from the reference's c in that arithmetic, and the bound on its error.
template <class Real>
struct Offset {
    Real x;
    Real y;
    Real error;
};

// Takes the longest skip from the difference's reference point that its difference and error lie within, if any.
// Whether a bound of that arithmetic lies within a double.
bool within(double value, double bound) {
    return value <= bound;
}

bool within(FloatExp value, double bound) {
    return !smaller(FloatExp::of(bound), value);
}

// Takes the longest skip from the difference's reference point that its difference and error lie within, if any.
template <class Real>
bool skipAhead(const ReferenceOrbit& reference, int iterations, const Offset<Real>& c, Difference<Real>& d) {
    constexpr bool inDoubles = std::is_same_v<Real, double>;
    using std::abs;
    const auto& levels = reference.skips;
    const auto m = static_cast<std::size_t>(d.m);
    // Every skip from m begins with the one step from m.
    if (levels.empty() || m >= levels[0].size() || levels[0][m].steps == 0) {
        return false;
    }
    const Real size = abs(d.x) + abs(d.y);
    const Real reach = size + d.error;
    // The long skip from m first, then the aligned ones from the longest that m is a multiple of.
    const std::size_t aligned =
        m == 0 ? levels.size() - 1 : std::min<std::size_t>(std::countr_zero(m), levels.size() - 1);
    for (std::size_t level = aligned + 2; level-- > 0;) {
        const bool isLong = level == aligned + 1;
        if (isLong ? m >= reference.longSkips.size() : (m >> level) >= levels[level].size()) {
            continue;
        }
        const Skip& skip = isLong ? reference.longSkips[m] : levels[level][m >> level];
        if (skip.steps == 0 || !within(reach, skip.radius) || d.n + skip.steps > iterations) {
            continue;
        }
        const Real ax = realOf<Real>(skip.ax);
        const Real ay = realOf<Real>(skip.ay);
        const Real bx = realOf<Real>(skip.bx);
        const Real by = realOf<Real>(skip.by);
        const Real offset = abs(c.x) + abs(c.y);
        const Real nx = ax * d.x - ay * d.y + (bx * c.x - by * c.y);
        const Real ny = ax * d.y + ay * d.x + (bx * c.y + by * c.x);
        const Real a = realOf<Real>(std::fabs(skip.ax) + std::fabs(skip.ay));
        const Real b = realOf<Real>(std::fabs(skip.bx) + std::fabs(skip.by));
        d.error = (realOf<Real>(skip.spread) * d.error + realOf<Real>(skip.alpha) * size +
                   realOf<Real>(skip.beta) * offset + realOf<Real>(skip.gamma) * c.error +
                   realOf<Real>(stepRounding) * (a * size + b * offset + abs(nx) + abs(ny))) *
                      realOf<Real>(inflation) +
                  realOf<Real>(inDoubles ? underflowSlack * skip.steps : 0.0);
        d.x = nx;
        d.y = ny;
        d.m += static_cast<int>(skip.steps);
        d.n += static_cast<int>(skip.steps);
        return true;
    }
    return false;
}

// One step of the difference, delta' = delta (2Z + delta) + dc, and of its bound.
template <class Real>
__attribute__((always_inline)) inline void step(const ReferenceOrbit& reference, const Offset<Real>& c,
                                                Difference<Real>& d) {
    constexpr bool inDoubles = std::is_same_v<Real, double>;
    const Real two = realOf<Real>(2.0);
    const Real rounding = realOf<Real>(stepRounding);
    const Real raised = realOf<Real>(inflation);
    const Real slack = realOf<Real>(inDoubles ? underflowSlack : 0.0);
    using std::abs;
    const auto m = static_cast<std::size_t>(d.m);
    const double zx = reference.points[m].x;
    const double zy = reference.points[m].y;
    Real eta{};
    if constexpr (inDoubles) {
        eta = reference.points[m].etaBound;
    } else {
        eta = reference.eta[m];
    }
    // delta' = delta (2Z + delta) + dc
    const Real ax = realOf<Real>(2.0 * zx) + d.x;
    const Real ay = realOf<Real>(2.0 * zy) + d.y;
    const Real nx = d.x * ax - d.y * ay + c.x;
    const Real ny = d.x * ay + d.y * ax + c.y;
    const Real size = abs(d.x) + abs(d.y);
    const Real factor = realOf<Real>(2.0 * (std::fabs(zx) + std::fabs(zy))) + size;
    const Real nextSize = abs(nx) + abs(ny);
    d.error = (d.error * (two * d.modulus + two * eta + d.error) + two * size * eta + c.error +
               rounding * (size * factor + nextSize)) *
                  raised +
              slack;
    d.x = nx;
    d.y = ny;
    ++d.m;
    ++d.n;
}

// Back to the reference's start where the point z = Z + delta, (px, py), is nearer to 0 than to the reference, or
// the reference ends.
template <class Real>
void rebaseWhereDue(const ReferenceOrbit& reference, Difference<Real>& d, Real px, Real py, Real squares) {
    constexpr bool inDoubles = std::is_same_v<Real, double>;
    using std::abs;
    if (d.m == reference.last() || less(squares, d.x * d.x + d.y * d.y)) {
        d.error = (d.error + boundOf<Real>(reference.eta[static_cast<std::size_t>(d.m)]) +
                   realOf<Real>(rebaseRounding) * (abs(px) + abs(py))) *
                      realOf<Real>(inflation) +
                  realOf<Real>(inDoubles ? underflowSlack : 0.0);
        d.x = px;
        d.y = py;
        d.m = 0;
    }
}

// Steps the difference until the count is known, the bound leaves it open, or the difference leaves the range of
// the arithmetic: below 2^-450 in doubles, above 2^-400 in FloatExp, or there where a part's exponent reaches
// leaveAtExponent. EXACT.md derives each term of the bound.
template <class Real, class Observer>
Outcome iterate(const ReferenceOrbit& reference, int iterations, const Offset<Real>& c, Difference<Real>& d, int& count,
                const Observer& observe, std::int64_t leaveAtExponent = exponentLimit) {
    constexpr bool inDoubles = std::is_same_v<Real, double>;
    using std::sqrt;
    while (true) {
        if (!skipAhead(reference, iterations, c, d)) {
            step(reference, c, d);
        }
        const auto next = static_cast<std::size_t>(d.m);
        const Real px = realOf<Real>(reference.points[next].x) + d.x;
        const Real py = realOf<Real>(reference.points[next].y) + d.y;
        const Real squares = px * px + py * py;
        d.modulus = sqrt(squares) * realOf<Real>(1.0 + modulusRounding) + realOf<Real>(inDoubles ? modulusFloor : 0.0);
        observe(d, reference.eta[next]);
        if (d.n >= iterations) {
            count = iterations;
            return Outcome::counted;
        }
        const double within = upper(d.error) + reference.points[next].etaBound;
        const double radius = magnitude(sqrt(squares));
        const double margin = within + radiusRounding * (radius + escapeRadius) + radiusFloor;
        if (radius > escapeRadius + margin) {
            count = d.n;
            return Outcome::counted;
        }
        if (!(radius < escapeRadius - margin)) {
            return Outcome::open;
        }
        rebaseWhereDue(reference, d, px, py, squares);
        const double reach = magnitude(d.x) + magnitude(d.y);
        if constexpr (inDoubles) {
            if (reach < outOfDoubles && reach != 0.0) {
                return Outcome::otherArithmetic;
            }
        } else {
            if (reach >= intoDoubles || std::max(d.x.e, d.y.e) >= leaveAtExponent) {
                return Outcome::otherArithmetic;
            }
        }
    }
}

}  // namespace

DeepView::DeepView(const ExactBounds& bounds, PictureSize size, int iterations, int precision,
                   const DeepSettings& settings)
    : bounds_(bounds),
      size_(size),
      iterations_(iterations),
      precision_(precision),
      lanes_(kernelOf(settings.path).differences),
      reference_(std::make_unique<ReferenceOrbit>()) {
    const auto values = boundsAt(bounds, precision);
    Mpfr cx(precision);
    Mpfr cy(precision);
    centreOf(cx.get(), values[0].get(), values[1].get(), size.width);
    centreOf(cy.get(), values[2].get(), values[3].get(), size.height);
    for (std::size_t axis = 0; axis < 2; ++axis) {
        char* text = nullptr;
        mpfr_asprintf(&text, "%Ra", axis == 0 ? cx.get() : cy.get());
        reference_->centre[axis] = text;
        mpfr_free_str(text);
    }
    reference_->columns = axisOf(values[0].get(), values[1].get(), cx.get(), size.width, precision);
    reference_->rows = axisOf(values[2].get(), values[3].get(), cy.get(), size.height, precision);

    const auto kept = static_cast<int>(
        std::min<std::size_t>(referenceBudget / referenceBytesPerIteration, static_cast<std::size_t>(iterations)));
    auto& orbit = *reference_;
    const auto reserved = static_cast<std::size_t>(std::min(kept, 1 << 20)) + 1;
    orbit.points.reserve(reserved);
    orbit.eta.reserve(reserved);
    orbit.points.emplace_back();
    orbit.eta.emplace_back();
    MpfrOrbit z(precision);
    FloatExp error;
    for (int n = 0; n < kept; ++n) {
        FloatExp from;
        FloatExp to;
        const FloatExp rounding = z.step(cx.get(), cy.get(), from, to);
        error = propagated(error, from, rounding);
        const double x = mpfr_get_d(z.x.get(), MPFR_RNDN);
        const double y = mpfr_get_d(z.y.get(), MPFR_RNDN);

        // The doubles' rounding: 2^-53 of each part, or all of a part below the doubles.
        const FloatExp wideX = floatExpOf(z.x.get());
        const FloatExp wideY = floatExpOf(z.y.get());
        const FloatExp rounded = abs(wideX - FloatExp::of(x)) + abs(wideY - FloatExp::of(y)) +
                                 FloatExp{0.5, -52} * (abs(wideX) + abs(wideY));
        orbit.eta.push_back((error + rounded) * FloatExp::of(inflation));
        orbit.points.push_back({x, y, orbit.eta.back().upperDouble()});
        if (mpfr_cmp_ui(z.squares.get(), 100) > 0) {
            break;
        }
    }
    if (settings.approximate) {
        buildSkips(orbit);
    }
}

namespace {

double largestOffset(const Axis& axis) {
    FloatExp largest;
    for (const FloatExp& offset : axis.offsets) {
        if (smaller(largest, offset)) {
            largest = abs(offset);
        }
    }
    return largest.upperDouble();
}

}  // namespace

void buildSkips(ReferenceOrbit& orbit) {
    // Every pixel's offset in doubles and its error lie within these.
    const double reach = (largestOffset(orbit.columns) + largestOffset(orbit.rows)) * inflation;
    const double offsetError =
        ((orbit.columns.error + orbit.rows.error).upperDouble() + 0x1p-52 * reach + (reach < 0x1p-1000 ? reach : 0.0)) *
        inflation * inflation;
    const auto last = static_cast<std::size_t>(orbit.last());
    std::vector<Skip> level(last);
    for (std::size_t m = 0; m < last; ++m) {
        level[m] = stepSkip(orbit, m);
    }
    for (std::size_t steps = 1; !level.empty(); steps *= 2) {
        std::vector<Skip> next;
        for (std::size_t index = 0; 2 * index + 1 < level.size(); ++index) {
            next.push_back(
                merged(orbit, (2 * index + 1) * steps, level[2 * index], level[2 * index + 1], reach, offsetError));
        }
        orbit.skips.push_back(std::move(level));
        level = std::move(next);
    }
    // A pixel at an m that is no multiple of a large power of two would climb back up through short skips, as after
    // every pass of the orbit near 0; the long skip from m takes it as far at once, where its difference allows.
    const auto& levels = orbit.skips;
    orbit.longSkips.assign(last + 1, Skip{});
    for (std::size_t m = 0; m < last; ++m) {
        Skip chain = levels[0][m];
        std::size_t position = m + 1;
        while (chain.steps != 0) {
            bool extended = false;
            for (std::size_t j = levels.size(); j-- > 0;) {
                if ((position & ((std::size_t{1} << j) - 1)) != 0 || (position >> j) >= levels[j].size()) {
                    continue;
                }
                const Skip longer = merged(orbit, position, chain, levels[j][position >> j], reach, offsetError);
                if (longer.steps != 0) {
                    chain = longer;
                    position += std::size_t{1} << j;
                    extended = true;
                    break;
                }
            }
            if (!extended) {
                break;
            }
        }
        if (chain.steps > 1) {
            orbit.longSkips[m] = chain;
        }
    }
}

DeepView::~DeepView() = default;

std::array<std::string, 2> DeepView::referenceCentre() const {
    return reference_->centre;
}

std::int64_t DeepView::referenceLength() const noexcept {
    return reference_->last();
}

int DeepView::perturbedCount(int column, int row) const {
    return perturbed(column, row, [](const auto&, FloatExp) {});
}

void DeepView::traceOrbit(int column, int row, const std::function<void(const OrbitPoint&)>& take) const {
    const auto observe = [&](const auto& d, FloatExp eta) {
        const auto wide = [](auto value) {
            if constexpr (std::is_same_v<decltype(value), double>) {
                return FloatExp::of(value);
            } else {
                return value;
            }
        };
        const auto m = static_cast<std::size_t>(d.m);
        take(OrbitPoint{d.n, d.m, wide(d.error), reference_->points[m].x, reference_->points[m].y, wide(d.x), wide(d.y),
                        wide(d.error) + eta});
    };
    static_cast<void>(perturbed(column, row, observe));
}

namespace {

// A pixel's offset from the reference's c in both arithmetics, and in which it starts.
struct PixelOffsets {
    Offset<FloatExp> wide;
    Offset<double> narrow;
    bool startsInDoubles = false;
};

PixelOffsets offsetsOf(const ReferenceOrbit& reference, int column, int row) {
    const Axis& columns = reference.columns;
    const Axis& rows = reference.rows;
    const FloatExp cx = columns.offsets[static_cast<std::size_t>(column)];
    const FloatExp cy = rows.offsets[static_cast<std::size_t>(row)];
    const FloatExp error =
        (columns.error + rows.error + FloatExp{0.5, -52} * (abs(cx) + abs(cy))) * FloatExp::of(inflation);
    // In doubles, the offset rounds once more, or is lost below the doubles; either goes into its error.
    const double dx = cx.toDouble();
    const double dy = cy.toDouble();
    const Offset<double> narrow{
        dx, dy, upper((error + abs(cx - FloatExp::of(dx)) + abs(cy - FloatExp::of(dy))) * FloatExp::of(inflation))};
    const double start = magnitude(cx) + magnitude(cy);
    return PixelOffsets{{cx, cy, error}, narrow, start >= intoDoubles || (cx.isZero() && cy.isZero())};
}

// The count of a pixel by perturbation from where it stands, in doubles or not; -1 where its bound leaves it open.
template <class Observer>
int perturbedFrom(const ReferenceOrbit& reference, int iterations, const PixelOffsets& offsets,
                  const Difference<FloatExp>& wideStart, const Difference<double>& narrowStart, bool inDoubles,
                  const Observer& observe) {
    Difference<FloatExp> wideDifference = wideStart;
    Difference<double> narrowDifference = narrowStart;
    int count = 0;
    while (true) {
        const Outcome outcome = inDoubles
                                    ? iterate(reference, iterations, offsets.narrow, narrowDifference, count, observe)
                                    : iterate(reference, iterations, offsets.wide, wideDifference, count, observe);
        if (outcome == Outcome::counted) {
            return count;
        }
        if (outcome == Outcome::open) {
            return -1;
        }
        if (inDoubles) {
            wideDifference = converted<FloatExp>(narrowDifference);
        } else {
            narrowDifference = converted<double>(wideDifference);
        }
        inDoubles = !inDoubles;
    }
}

// A value below the doubles as a double times 2^-scale, rounded to nearest; what it loses below the doubles, at
// most 2^-1074, is the caller's to bound.
double scaledDown(FloatExp value, std::int64_t scale) {
    return normalized(value.m, value.e - scale).toDouble();
}

// The same rounded up, for a bound.
double scaledUp(FloatExp value, std::int64_t scale) {
    return normalized(value.m, value.e - scale).upperDouble();
}

constexpr double scaledLoss = 0x1p-1073;

// A pixel below the doubles as the scaled lanes take it, at the scale of its difference or offset, whichever is
// larger; none where that scale is below the lanes' reach.
std::optional<LanePixel> scaledPixelOf(const PixelOffsets& pixel, const Difference<FloatExp>& d) {
    const Offset<FloatExp>& c = pixel.wide;
    std::int64_t scale = FloatExp::zeroExponent;
    for (const FloatExp part : {d.x, d.y, c.x, c.y}) {
        if (!part.isZero()) {
            scale = std::max(scale, part.e);
        }
    }
    const double unit = std::ldexp(1.0, static_cast<int>(std::max<std::int64_t>(scale, -4000)) + scaled::unitShift);
    if (!(unit >= scaled::smallestUnit)) {
        return std::nullopt;
    }
    // Each offset part exactly a double well above the subnormal ones, or zero.
    for (const FloatExp part : {c.x, c.y}) {
        if (!part.isZero() && part.e <= scale - scaled::offsetReach) {
            return std::nullopt;
        }
    }
    return LanePixel{scaledDown(c.x, scale),
                     scaledDown(c.y, scale),
                     scaledUp(c.error, scale) + scaledLoss,
                     static_cast<double>(scale),
                     unit,
                     Outcome::counted,
                     scaledDown(d.x, scale),
                     scaledDown(d.y, scale),
                     scaledUp(d.error, scale) + scaledLoss,
                     d.modulus.upperDouble(),
                     static_cast<double>(d.n),
                     static_cast<double>(d.m)};
}

// A pixel in doubles as the lanes take it.
LanePixel lanePixelOf(const PixelOffsets& pixel, const Difference<double>& d) {
    return LanePixel{pixel.narrow.x,
                     pixel.narrow.y,
                     pixel.narrow.error,
                     0.0,
                     0.0,
                     Outcome::counted,
                     d.x,
                     d.y,
                     d.error,
                     d.modulus,
                     static_cast<double>(d.n),
                     static_cast<double>(d.m)};
}

Difference<double> narrowOf(const LanePixel& lane) {
    return Difference<double>{
        lane.x, lane.y, lane.error, lane.modulus, static_cast<int>(lane.n), static_cast<int>(lane.m)};
}

// A pixel that the scaled lanes handed back, in FloatExp: exact.
Difference<FloatExp> wideOf(const LanePixel& lane) {
    const auto scale = static_cast<std::int64_t>(lane.scale);
    const auto part = [scale](double value) { return normalized(value, scale); };
    return Difference<FloatExp>{part(lane.x),
                                part(lane.y),
                                part(lane.error),
                                FloatExp::of(lane.modulus),
                                static_cast<int>(lane.n),
                                static_cast<int>(lane.m)};
}

LaneReference laneReferenceOf(const ReferenceOrbit& reference, int iterations) {
    return LaneReference{reference.points.data(), reference.longSkips.empty() ? nullptr : reference.longSkips.data(),
                         reference.last(), iterations};
}

// A pixel far below the doubles goes to the scaled lanes once its difference reaches 2^this, on the scalar code
// before, within their reach.
constexpr std::int64_t intoScaled = -1490;

// The counts of `pixels` into counts (-1 where open), in the lanes of `kernels` between runs on the scalar code:
// in doubles, and below them as scaled doubles; every point where the lanes hand a pixel back to `ended`, if any.
void countInLanes(const ReferenceOrbit& reference, int iterations, const DifferenceKernels& kernels,
                  std::span<const PixelOffsets> pixels, std::span<int> counts,
                  const std::function<void(const OrbitPoint&)>* ended) {
    const auto noObserver = [](const auto&, FloatExp) {};
    const LaneReference lanes = laneReferenceOf(reference, iterations);
    std::vector<LanePixel> inDoubles;
    std::vector<std::size_t> doubleIndex;
    std::vector<LanePixel> inScaled;
    std::vector<std::size_t> scaledIndex;
    // A pixel below the doubles goes to the scaled lanes where they reach it; else it goes on, on the scalar code,
    // until they do or until its difference reaches the doubles, and goes to their lanes.
    const auto belowDoubles = [&](std::size_t index, Difference<FloatExp> d) {
        const PixelOffsets& pixel = pixels[index];
        // Up to where the scaled lanes reach it, if they do: where its offset lies close enough below.
        const std::int64_t offset = std::max(pixel.wide.x.e, pixel.wide.y.e);
        std::int64_t leaveAt = offset + scaled::offsetReach > intoScaled ? intoScaled : exponentLimit;
        while (true) {
            if (auto lane = scaledPixelOf(pixel, d)) {
                inScaled.push_back(*lane);
                scaledIndex.push_back(index);
                return;
            }
            const Outcome outcome = iterate(reference, iterations, pixel.wide, d, counts[index], noObserver, leaveAt);
            if (outcome != Outcome::otherArithmetic) {
                counts[index] = outcome == Outcome::counted ? counts[index] : -1;
                return;
            }
            if (magnitude(d.x) + magnitude(d.y) >= intoDoubles) {
                inDoubles.push_back(lanePixelOf(pixel, converted<double>(d)));
                doubleIndex.push_back(index);
                return;
            }
            // Out of the scaled lanes' reach still (its offset too far below), on to the doubles.
            leaveAt = exponentLimit;
        }
    };
    const auto report = [&](const Difference<FloatExp>& d) {
        if (ended != nullptr) {
            const auto m = static_cast<std::size_t>(d.m);
            (*ended)(OrbitPoint{d.n, d.m, d.error, reference.points[m].x, reference.points[m].y, d.x, d.y,
                                d.error + reference.eta[m]});
        }
    };
    for (std::size_t index = 0; index < pixels.size(); ++index) {
        const PixelOffsets& pixel = pixels[index];
        if (pixel.startsInDoubles) {
            inDoubles.push_back(lanePixelOf(pixel, {}));
            doubleIndex.push_back(index);
            continue;
        }
        belowDoubles(index, {});
    }
    while (!inDoubles.empty() || !inScaled.empty()) {
        std::vector<LanePixel> scaledNow;
        std::vector<std::size_t> scaledNowIndex;
        scaledNow.swap(inScaled);
        scaledNowIndex.swap(scaledIndex);
        std::vector<LanePixel> doublesNow;
        std::vector<std::size_t> doublesNowIndex;
        doublesNow.swap(inDoubles);
        doublesNowIndex.swap(doubleIndex);
        if (!scaledNow.empty()) {
            kernels.scaled(lanes, scaledNow);
        }
        for (std::size_t lane = 0; lane < scaledNow.size(); ++lane) {
            const LanePixel& pixel = scaledNow[lane];
            const std::size_t index = scaledNowIndex[lane];
            Difference<FloatExp> wide = wideOf(pixel);
            report(wide);
            switch (pixel.outcome) {
            case Outcome::counted:
                counts[index] = static_cast<int>(pixel.n);
                break;
            case Outcome::open:
                counts[index] = -1;
                break;
            case Outcome::otherArithmetic:
                inDoubles.push_back(lanePixelOf(pixels[index], converted<double>(wide)));
                doubleIndex.push_back(index);
                break;
            case Outcome::handedBack: {
                const auto m = static_cast<std::size_t>(wide.m);
                const FloatExp px = FloatExp::of(reference.points[m].x) + wide.x;
                const FloatExp py = FloatExp::of(reference.points[m].y) + wide.y;
                rebaseWhereDue(reference, wide, px, py, px * px + py * py);
                counts[index] = perturbedFrom(reference, iterations, pixels[index], wide, {}, false, noObserver);
                break;
            }
            }
        }
        if (!doublesNow.empty()) {
            kernels.doubles(lanes, doublesNow);
        }
        for (std::size_t lane = 0; lane < doublesNow.size(); ++lane) {
            const LanePixel& pixel = doublesNow[lane];
            const std::size_t index = doublesNowIndex[lane];
            report(converted<FloatExp>(narrowOf(pixel)));
            switch (pixel.outcome) {
            case Outcome::counted:
                counts[index] = static_cast<int>(pixel.n);
                break;
            case Outcome::open:
            case Outcome::handedBack:
                counts[index] = -1;
                break;
            case Outcome::otherArithmetic:
                belowDoubles(index, converted<FloatExp>(narrowOf(pixel)));
                break;
            }
        }
    }
}

}  // namespace

template <class Observer>
int DeepView::perturbed(int column, int row, const Observer& observe) const {
    const PixelOffsets offsets = offsetsOf(*reference_, column, row);
    return perturbedFrom(*reference_, iterations_, offsets, {}, {}, offsets.startsInDoubles, observe);
}

void DeepView::traceLanes(int column, int row, const std::function<void(const OrbitPoint&)>& take) const {
    if (lanes_.doubles == nullptr) {
        return;
    }
    const std::array<PixelOffsets, 1> pixel{offsetsOf(*reference_, column, row)};
    const int limits = std::min(iterations_, 1024);
    for (int part = 1; part <= limits; ++part) {
        const int limit = std::max(1, static_cast<int>(std::int64_t{iterations_} * part / limits));
        std::array<int, 1> count{};
        countInLanes(*reference_, limit, lanes_, pixel, count, &take);
    }
}

int DeepView::directCount(int column, int row) const {
    for (long precision = 2L * precision_; precision <= 8L * precisionCap; precision *= 2) {
        const auto values = boundsAt(bounds_, precision);
        // The grid point, and whether it is exact.
        const auto coordinate = [&](mpfr_ptr out, mpfr_srcptr min, mpfr_srcptr max, int index, int points) {
            if (points < 2 || index == 0) {
                return mpfr_set(out, min, MPFR_RNDN) == 0;
            }
            bool exact = mpfr_sub(out, max, min, MPFR_RNDN) == 0;
            exact = mpfr_mul_si(out, out, index, MPFR_RNDN) == 0 && exact;
            exact = mpfr_div_si(out, out, points - 1, MPFR_RNDN) == 0 && exact;
            return mpfr_add(out, out, min, MPFR_RNDN) == 0 && exact;
        };
        bool exact = true;
        for (std::size_t index = 0; index < 4; ++index) {
            exact = setDecimal(Mpfr(precision).get(), bounds_[index]) && exact;
        }
        Mpfr cx(precision);
        Mpfr cy(precision);
        exact = coordinate(cx.get(), values[0].get(), values[1].get(), column, size_.width) && exact;
        exact = coordinate(cy.get(), values[2].get(), values[3].get(), row, size_.height) && exact;
        const FloatExp scale = magnitudeOf(values[0].get()) + magnitudeOf(values[1].get()) +
                               magnitudeOf(values[2].get()) + magnitudeOf(values[3].get()) + FloatExp::of(1.0);
        const FloatExp pointError = exact ? FloatExp{} : FloatExp::of(16.0) * unitAt(precision) * scale;

        MpfrOrbit z(precision);
        Mpfr excess(2 * precision + 8);
        FloatExp error;
        bool decided = true;
        int count = iterations_;
        for (int n = 1; n <= iterations_; ++n) {
            FloatExp from;
            FloatExp to;
            const FloatExp rounding = z.step(cx.get(), cy.get(), from, to);
            error = propagated(error, from, rounding + pointError);
            if (n == iterations_) {
                break;
            }
            // |z|^2 - 100, and how far the exact one may lie from it.
            const int inexact = mpfr_sub_ui(excess.get(), z.squares.get(), 100, MPFR_RNDN);
            FloatExp within = error * (FloatExp::of(2.0) * to + error) * FloatExp::of(inflation);
            if (inexact != 0 || !error.isZero()) {
                within = within + FloatExp::of(4.0) * unitAt(2 * precision) *
                                      (magnitudeOf(z.squares.get()) + FloatExp::of(100.0));
            }
            const FloatExp away = magnitudeOf(excess.get()) * FloatExp::of(1.0 - 0x1p-50);
            if (within.isZero() ? mpfr_sgn(excess.get()) > 0 : (mpfr_sgn(excess.get()) > 0 && smaller(within, away))) {
                count = n;
                break;
            }
            if (!within.isZero() && !smaller(within, away)) {
                decided = false;
                break;
            }
        }
        if (decided) {
            return count;
        }
    }
    throw std::runtime_error("the escape count of the grid point in column " + std::to_string(column) + ", row " +
                             std::to_string(row) + " is not decided at " + std::to_string(8L * precisionCap) + " bits");
}

void DeepView::escapeCounts(int c0, int c1, int r0, int r1, std::span<int> counts) const {
    std::vector<PixelOffsets> offsets;
    for (int column = c0; column <= c1; ++column) {
        for (int row = r0; row <= r1; ++row) {
            offsets.push_back(offsetsOf(*reference_, column, row));
        }
    }
    if (lanes_.doubles == nullptr) {
        for (std::size_t index = 0; index < offsets.size(); ++index) {
            counts[index] = perturbedFrom(*reference_, iterations_, offsets[index], {}, {},
                                          offsets[index].startsInDoubles, [](const auto&, FloatExp) {});
        }
    } else {
        countInLanes(*reference_, iterations_, lanes_, offsets, counts, nullptr);
    }
    std::size_t index = 0;
    for (int column = c0; column <= c1; ++column) {
        for (int row = r0; row <= r1; ++row) {
            if (counts[index] < 0) {
                redrawn_.fetch_add(1, std::memory_order_relaxed);
                counts[index] = directCount(column, row);
            }
            ++index;
        }
    }
}

}  // namespace engine::exact
