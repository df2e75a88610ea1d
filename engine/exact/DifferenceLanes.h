// The differences of deep views in doubles on a vector path: a pixel in each lane, each lane at its own point of the
// reference orbit, taking the long skip from there where its difference lies within the skip's radius and a step
// where not, with the same bound and tests as the scalar code of DeepView.cpp (EXACT.md). A lane whose difference
// leaves the doubles, or whose bound cannot decide, hands its pixel back to the scalar code. Included only by the
// kernel file of each path, with its lane type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/exact/Differences.h"

namespace engine::exact {
// Unnamed on purpose, as the lane types are: each path's file gets its own copy, compiled for its instruction set.
namespace {

// The lanes' kernel for a lane type of engine/*Lanes.h with its gather, for differences in doubles or (scaledDoubles)
// below them as doubles times a power of two of each lane's own; instantiated in each path's kernel file.
template <class Lanes, bool scaledDoubles>
class DifferenceLanes {
    using Vec = typename Lanes::Vec;
    // Several vectors go through each operation together, so that the long dependent chain of one (a skip, the
    // point it lands on, its square root, the tests) overlaps the others'.
    static constexpr int vectors = 2;
    static constexpr int lanes = vectors * Lanes::width;
    static_assert(lanes <= 64);
    using Bits = std::uint64_t;
    static constexpr Bits allLanes = lanes == 64 ? ~Bits{0} : (Bits{1} << static_cast<unsigned>(lanes)) - 1U;
    static constexpr std::ptrdiff_t pointStride = sizeof(ReferencePoint) / sizeof(double);
    static constexpr std::ptrdiff_t skipStride = sizeof(Skip) / sizeof(double);

    // A value in every lane of the vectors, kept in registers as long as every index into them is a constant.
    struct Wide {
        Vec v[vectors]{};

        static Wide of(double value) {
            Wide wide;
            for (Vec& each : wide.v) {
                each = Lanes::broadcast(value);
            }
            return wide;
        }
        template <class Operation>
        friend Wide lanewise(const Wide& a, const Wide& b, Operation operation) {
            Wide result;
            for (std::size_t index = 0; index < vectors; ++index) {
                result.v[index] = operation(a.v[index], b.v[index]);
            }
            return result;
        }
        friend Wide operator+(const Wide& a, const Wide& b) {
            return lanewise(a, b, [](Vec p, Vec q) { return Lanes::add(p, q); });
        }
        friend Wide operator-(const Wide& a, const Wide& b) {
            return lanewise(a, b, [](Vec p, Vec q) { return Lanes::sub(p, q); });
        }
        friend Wide operator*(const Wide& a, const Wide& b) {
            return lanewise(a, b, [](Vec p, Vec q) { return Lanes::mul(p, q); });
        }
        friend Wide abs(const Wide& a) {
            return lanewise(a, a, [](Vec value, Vec /*same*/) { return Lanes::abs(value); });
        }
        friend Wide max(const Wide& a, const Wide& b) { return select(a < b, b, a); }
        friend Wide sqrt(const Wide& a) {
            return lanewise(a, a, [](Vec value, Vec /*same*/) { return Lanes::sqrt(value); });
        }
        template <class Compare>
        friend Bits bitsOf(const Wide& a, const Wide& b, Compare compare) {
            Bits bits = 0;
            for (std::size_t index = 0; index < vectors; ++index) {
                bits |= Bits{compare(a.v[index], b.v[index])} << (index * Lanes::width);
            }
            return bits;
        }
        // False where either side is NaN.
        friend Bits operator<(const Wide& a, const Wide& b) {
            return bitsOf(a, b, [](Vec p, Vec q) { return Lanes::lessBits(p, q); });
        }
        friend Bits operator<=(const Wide& a, const Wide& b) {
            return bitsOf(a, b, [](Vec p, Vec q) { return Lanes::lessEqualBits(p, q); });
        }
        friend Bits operator==(const Wide& a, const Wide& b) {
            return bitsOf(a, b, [](Vec p, Vec q) { return Lanes::equalBits(p, q); });
        }
        // The lanes in bits from ifSet, the rest from ifClear.
        friend Wide select(Bits bits, const Wide& ifSet, const Wide& ifClear) {
            Wide result;
            constexpr Bits vectorLanes = (Bits{1} << static_cast<unsigned>(Lanes::width)) - 1U;
            for (std::size_t index = 0; index < vectors; ++index) {
                result.v[index] = Lanes::select(static_cast<unsigned>(bits >> (index * Lanes::width) & vectorLanes),
                                                ifSet.v[index], ifClear.v[index]);
            }
            return result;
        }
    };

    struct State {
        Wide x, y, error, modulus, n, m, cx, cy, offsetError, scale, unit;
        // The reference's point m, read at the end of the operation before.
        Wide zx, zy, eta;
        std::array<std::ptrdiff_t, lanes> pixel{};
    };

public:
    static void run(const LaneReference& reference, std::span<LanePixel> pixels) {
        DifferenceLanes kernel(reference, pixels);
        kernel.all();
    }

private:
    DifferenceLanes(const LaneReference& reference, std::span<LanePixel> pixels)
        : pixels_(pixels),
          points_(&reference.points[0].x),
          skips_(reference.longSkips == nullptr ? nullptr : &reference.longSkips[0].ax),
          limit_(Wide::of(reference.iterations)),
          last_(Wide::of(reference.last)) {}

    void all() {
        State state;
        state.pixel.fill(-1);
        refill(state, allLanes);
        while (busy_ != 0) {
            Bits done = 0;
            if constexpr (scaledDoubles) {
                done = skips_ != nullptr ? scaledOperation<true>(state) : scaledOperation<false>(state);
            } else {
                done = skips_ != nullptr ? operation<true>(state) : operation<false>(state);
            }
            if (done != 0) {
                refill(state, done);
            }
        }
    }

    // Reads a record of doubles at each lane's m, once for all where every lane stands at the same m, as lanes that
    // started together and keep to the same skips do.
    class Reader {
    public:
        Reader(const double* records, const Wide& m, std::ptrdiff_t stride) : records_(records) {
            const double first = Lanes::first(m.v[0]);
            uniform_ = (m == Wide::of(first)) == allLanes;
            if (uniform_) {
                index_ = static_cast<std::ptrdiff_t>(first);
                records_ += index_ * stride;
            } else {
                at_ = m * Wide::of(static_cast<double>(stride));
            }
        }
        Wide operator()(std::size_t field) const {
            if (uniform_) {
                return Wide::of(records_[field]);
            }
            Wide value;
            for (std::size_t index = 0; index < vectors; ++index) {
                value.v[index] = Lanes::gather(records_ + field, at_.v[index]);
            }
            return value;
        }
        // The uniform m's record of another table, for the memory to fetch it while this one is read.
        void prefetch(const double* table, std::ptrdiff_t stride) const {
            if (uniform_) {
                const double* record = table + index_ * stride;
                __builtin_prefetch(record);
                __builtin_prefetch(record + stride - 1);
            }
        }

    private:
        const double* records_;
        std::ptrdiff_t index_ = 0;
        Wide at_;
        bool uniform_ = false;
    };

    void readPoints(State& s) const {
        const Reader read(points_, s.m, pointStride);
        // The long skip from the same point comes next.
        if (skips_ != nullptr) {
            read.prefetch(skips_, skipStride);
        }
        s.zx = read(0);
        s.zy = read(1);
        s.eta = read(2);
    }

    // One step of the difference from the reference's point m, delta' = delta (2Z + delta) + dc, and its bound.
    [[gnu::always_inline]] static void stepped(const State& s, const Wide& size, Wide& x, Wide& y, Wide& error) {
        const Wide two = Wide::of(2.0);
        const Wide tx = two * s.zx + s.x;
        const Wide ty = two * s.zy + s.y;
        x = s.x * tx - s.y * ty + s.cx;
        y = s.x * ty + s.y * tx + s.cy;
        const Wide factor = two * (abs(s.zx) + abs(s.zy)) + size;
        error = (s.error * (two * s.modulus + two * s.eta + s.error) + two * size * s.eta + s.offsetError +
                 Wide::of(bound::stepRounding) * (size * factor + (abs(x) + abs(y)))) *
                    Wide::of(bound::inflation) +
                Wide::of(bound::underflowSlack);
    }

    // The skip from m that `part` reads, delta' = A delta + B dc, and its bound.
    [[gnu::always_inline]] static void skipped(const State& s, const Reader& part, const Wide& size, const Wide& steps,
                                               Wide& x, Wide& y, Wide& error) {
        const Wide ax = part(0);
        const Wide ay = part(1);
        const Wide bx = part(2);
        const Wide by = part(3);
        const Wide offset = abs(s.cx) + abs(s.cy);
        x = (ax * s.x - ay * s.y) + (bx * s.cx - by * s.cy);
        y = (ax * s.y + ay * s.x) + (bx * s.cy + by * s.cx);
        const Wide a = abs(ax) + abs(ay);
        const Wide b = abs(bx) + abs(by);
        error = (part(8) * s.error + part(4) * size + part(5) * offset + part(6) * s.offsetError +
                 Wide::of(bound::stepRounding) * ((a * size + b * offset) + (abs(x) + abs(y)))) *
                    Wide::of(bound::inflation) +
                Wide::of(bound::underflowSlack) * steps;
    }

    // The skip that `read` reads in the lanes in fits, the step that `step` makes in the rest; lanes that keep
    // together take either all at once, and only that one is computed.
    template <class Step>
    [[gnu::always_inline]] static void skipOrStep(const State& s, const Reader& read, Bits fits, const Wide& size,
                                                  const Wide& steps, const Step& step, Wide& x, Wide& y, Wide& error,
                                                  Wide& advance) {
        if (fits == allLanes) {
            skipped(s, read, size, steps, x, y, error);
            advance = steps;
            return;
        }
        step();
        if (fits != 0) {
            Wide sx;
            Wide sy;
            Wide skipError;
            skipped(s, read, size, steps, sx, sy, skipError);
            x = select(fits, sx, x);
            y = select(fits, sy, y);
            error = select(fits, skipError, error);
            advance = select(fits, steps, advance);
        }
    }

    // Sets outcome_ of every lane from the bits of how each ended.
    void setOutcomes(Bits atLimit, Bits escaped, Bits open, Bits handedBack) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const Bits bit = Bits{1} << lane;
            outcome_[lane] = (atLimit & bit) != 0U || (escaped & bit) != 0U ? Outcome::counted
                             : (open & bit) != 0U                           ? Outcome::open
                             : (handedBack & bit) != 0U                     ? Outcome::handedBack
                                                                            : Outcome::otherArithmetic;
        }
    }

    // The long skip from m where it fits, a step where not, then the tests of the point reached; the lanes that
    // ended, whose outcome_ is set.
    template <bool withSkips>
    Bits operation(State& s) {
        const Wide size = abs(s.x) + abs(s.y);
        Wide x;
        Wide y;
        Wide error;
        Wide advance = Wide::of(1.0);
        Bits fits = 0;
        if constexpr (withSkips) {
            const Reader read(skips_, s.m, skipStride);
            const Wide steps = read(9);
            fits = (size + s.error <= read(7)) & (s.n + steps <= limit_) & (Wide::of(0.0) < steps);
            skipOrStep(
                s, read, fits, size, steps, [&] { stepped(s, size, x, y, error); }, x, y, error, advance);
        } else {
            stepped(s, size, x, y, error);
        }
        s.x = x;
        s.y = y;
        s.error = error;
        s.m = s.m + advance;
        s.n = s.n + advance;

        // The point reached.
        readPoints(s);
        const Wide px = s.zx + s.x;
        const Wide py = s.zy + s.y;
        const Wide squares = px * px + py * py;
        const Wide radius = sqrt(squares);
        s.modulus = radius * Wide::of(1.0 + bound::modulusRounding) + Wide::of(bound::modulusFloor);
        const Bits atLimit = limit_ <= s.n;
        const Wide escape = Wide::of(bound::escapeRadius);
        const Wide margin =
            s.error + s.eta + Wide::of(bound::radiusRounding) * (radius + escape) + Wide::of(bound::radiusFloor);
        const Bits escaped = (escape + margin < radius) & ~atLimit;
        const Bits open = ~(radius < escape - margin) & ~escaped & ~atLimit & allLanes;
        const Bits ended = atLimit | escaped | open;
        // Back to the reference's start where the point is nearer to 0 than to the reference, or the reference ends.
        const Bits rebased = ((s.m == last_) | (squares < s.x * s.x + s.y * s.y)) & ~ended;
        if (rebased != 0) {
            const Wide rebasedError =
                (s.error + s.eta + Wide::of(bound::rebaseRounding) * (abs(px) + abs(py))) * Wide::of(bound::inflation) +
                Wide::of(bound::underflowSlack);
            const Wide zero = Wide::of(0.0);
            s.error = select(rebased, rebasedError, s.error);
            s.x = select(rebased, px, s.x);
            s.y = select(rebased, py, s.y);
            s.m = select(rebased, zero, s.m);
            s.zx = select(rebased, zero, s.zx);
            s.zy = select(rebased, zero, s.zy);
            s.eta = select(rebased, zero, s.eta);
        }
        const Wide reach = abs(s.x) + abs(s.y);
        const Bits leaving = (reach < Wide::of(bound::outOfDoubles)) & ~(reach == Wide::of(0.0)) & ~ended;
        if ((ended | leaving) != 0) {
            setOutcomes(atLimit, escaped, open, 0);
        }
        return ended | leaving;
    }

    // The scaled doubles' operation: the same skip or step in doubles times 2^scale, whose own roundings below the
    // doubles go into the bound (EXACT.md), then the tests of the point reached, which is the reference's within
    // 2^-400; the lanes that ended, whose outcome_ is set.
    template <bool withSkips>
    Bits scaledOperation(State& s) {
        const Wide down = Wide::of(0x1p-512);
        static_assert(scaled::unitShift == 512);
        const Wide tiny = Wide::of(0x1p-1074);
        const Wide size = abs(s.x) + abs(s.y);
        // The difference and its bound in doubles: exact, but for what lies below the doubles, 2^-1074 a part at most.
        const Wide vx = s.x * s.unit * down;
        const Wide vy = s.y * s.unit * down;
        const Wide errorUp = s.error * s.unit * down + tiny;
        Wide x;
        Wide y;
        Wide error;
        Wide advance = Wide::of(1.0);
        Bits fits = 0;
        if constexpr (withSkips) {
            const Reader read(skips_, s.m, skipStride);
            const Wide steps = read(9);
            const Wide reachUp = (size + s.error) * s.unit * down * Wide::of(1.0 + 0x1p-51) + tiny;
            const Wide growth = (abs(read(0)) + abs(read(1))) * (size + s.error) +
                                (abs(read(2)) + abs(read(3))) * (abs(s.cx) + abs(s.cy));
            fits = (reachUp <= read(7)) & (s.n + steps <= limit_) & (Wide::of(0.0) < steps) &
                   (growth < Wide::of(scaled::largestResult));
            skipOrStep(
                s, read, fits, size, steps, [&] { scaledStep(s, size, vx, vy, errorUp, x, y, error); }, x, y, error,
                advance);
        } else {
            scaledStep(s, size, vx, vy, errorUp, x, y, error);
        }
        s.x = x;
        s.y = y;
        s.error = error;
        s.m = s.m + advance;
        s.n = s.n + advance;

        readPoints(s);
        const Wide nextX = s.x * s.unit * down;
        const Wide nextY = s.y * s.unit * down;
        const Wide px = s.zx + nextX;
        const Wide py = s.zy + nextY;
        const Wide squares = px * px + py * py;
        const Wide radius = sqrt(squares);
        s.modulus = radius * Wide::of(1.0 + bound::modulusRounding) + Wide::of(bound::modulusFloor);
        const Bits atLimit = limit_ <= s.n;
        const Wide escape = Wide::of(bound::escapeRadius);
        // The floor covers the parts of the difference below the doubles, left out of the point.
        const Wide margin = s.error * s.unit * down + tiny + s.eta +
                            Wide::of(bound::radiusRounding) * (radius + escape) + Wide::of(bound::radiusFloor);
        const Bits escaped = (escape + margin < radius) & ~atLimit;
        const Bits open = ~(radius < escape - margin) & ~escaped & ~atLimit & allLanes;
        Bits ended = atLimit | escaped | open;
        // A rebase, and the reference's end, are the scalar code's.
        Bits handedBack = ((s.m == last_) | (squares < nextX * nextX + nextY * nextY)) & ~ended;
        const Bits intoDoubles = (Wide::of(bound::intoDoubles) <= abs(nextX) + abs(nextY)) & ~ended & ~handedBack;
        // Back within 2^-step..2^step: the difference, its bound, the offset and its error, by 2^step at a time.
        const Wide up = Wide::of(0x1p256);
        const Wide upFactor = Wide::of(0x1p-256);
        static_assert(scaled::step == 256);
        const Bits staying = ~ended & ~handedBack & ~intoDoubles & allLanes;
        // Only finite values: an infinite bound stays as it is, and the pixel open.
        const Wide largest = Wide::of(std::numeric_limits<double>::max());
        const auto tooLarge = [&] {
            const Wide extent = max(abs(s.x) + abs(s.y), s.error);
            return (up < extent) & (extent <= largest) & staying;
        };
        for (Bits large = tooLarge(); large != 0; large = tooLarge()) {
            // Exact, but for what falls below the doubles: into the bounds, rounded up.
            s.x = select(large, s.x * upFactor, s.x);
            s.y = select(large, s.y * upFactor, s.y);
            s.error = select(large, s.error * upFactor + tiny + tiny, s.error);
            s.cx = select(large, s.cx * upFactor, s.cx);
            s.cy = select(large, s.cy * upFactor, s.cy);
            s.offsetError = select(large, s.offsetError * upFactor + tiny, s.offsetError);
            s.unit = select(large, s.unit * up, s.unit);
            s.scale = select(large, s.scale + Wide::of(scaled::step), s.scale);
        }
        // An offset whose parts fall far below the difference would lose bits to the rescaling, and its error could
        // not be told in the scaled doubles: the scalar code's.
        const Wide smallest = Wide::of(scaled::smallestOffset);
        const Wide zero = Wide::of(0.0);
        handedBack |=
            (((abs(s.cx) < smallest) & ~(s.cx == zero)) | ((abs(s.cy) < smallest) & ~(s.cy == zero))) & staying;
        const Wide low = Wide::of(0x1p-256);
        const auto tooSmall = [&] {
            const Wide extent = max(abs(s.x) + abs(s.y), s.error);
            return (extent < low) & ~(abs(s.x) + abs(s.y) == Wide::of(0.0)) & staying & ~handedBack;
        };
        for (Bits small = tooSmall(); small != 0; small = tooSmall()) {
            // Exact: nothing grows past the doubles.
            s.x = select(small, s.x * up, s.x);
            s.y = select(small, s.y * up, s.y);
            s.error = select(small, s.error * up, s.error);
            s.cx = select(small, s.cx * up, s.cx);
            s.cy = select(small, s.cy * up, s.cy);
            s.offsetError = select(small, s.offsetError * up, s.offsetError);
            s.unit = select(small, s.unit * upFactor, s.unit);
            s.scale = select(small, s.scale - Wide::of(scaled::step), s.scale);
            // Too small a unit to stay exact: the scalar code's.
            handedBack |= (s.unit < Wide::of(scaled::smallestUnit)) & small;
        }
        ended |= handedBack | intoDoubles;
        if (ended != 0) {
            setOutcomes(atLimit, escaped, open, handedBack);
        }
        return ended;
    }

    // One step in the scaled doubles: w' = w (2Z + delta) + u, delta and its bound in doubles as vx, vy and errorUp.
    [[gnu::always_inline]] static void scaledStep(const State& s, const Wide& size, const Wide& vx, const Wide& vy,
                                                  const Wide& errorUp, Wide& x, Wide& y, Wide& error) {
        const Wide two = Wide::of(2.0);
        const Wide tx = two * s.zx + vx;
        const Wide ty = two * s.zy + vy;
        x = s.x * tx - s.y * ty + s.cx;
        y = s.x * ty + s.y * tx + s.cy;
        const Wide factor = two * (abs(s.zx) + abs(s.zy)) + (abs(vx) + abs(vy));
        // The last term: 2Z + delta off by 2^-1074 a part where delta's doubles lose what lies below them.
        error = (s.error * (two * s.modulus + two * s.eta + errorUp) + two * size * s.eta + s.offsetError +
                 Wide::of(bound::stepRounding) * (size * factor + (abs(x) + abs(y))) + Wide::of(0x1p-1070) * size) *
                    Wide::of(bound::inflation) +
                Wide::of(bound::underflowSlack);
    }

    // Hands the pixels of the lanes in `done` back, and gives those lanes the next pixels, or none.
    void refill(State& s, Bits done) {
        constexpr std::size_t parts = 11;
        alignas(64) std::array<std::array<double, lanes>, parts> values{};
        const std::array<Wide*, parts> wide{&s.x,  &s.y,  &s.error,       &s.modulus, &s.n,   &s.m,
                                            &s.cx, &s.cy, &s.offsetError, &s.scale,   &s.unit};
        for (std::size_t part = 0; part < parts; ++part) {
            for (std::size_t index = 0; index < vectors; ++index) {
                Lanes::store(values[part].data() + index * Lanes::width, wide[part]->v[index]);
            }
        }
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            if ((done & (Bits{1} << lane)) == 0U) {
                continue;
            }
            if (const std::ptrdiff_t pixel = s.pixel[lane]; pixel >= 0) {
                LanePixel& out = pixels_[static_cast<std::size_t>(pixel)];
                out.outcome = outcome_[lane];
                out.x = values[0][lane];
                out.y = values[1][lane];
                out.error = values[2][lane];
                out.modulus = values[3][lane];
                out.n = values[4][lane];
                out.m = values[5][lane];
                out.scale = values[9][lane];
                out.unit = values[10][lane];
            }
            // An idle lane follows the reference itself from its start, and is given nothing once it ends.
            const bool more = next_ < pixels_.size();
            s.pixel[lane] = more ? static_cast<std::ptrdiff_t>(next_) : -1;
            busy_ = more ? busy_ | Bits{1} << lane : busy_ & ~(Bits{1} << lane);
            const LanePixel idle{};
            const LanePixel& in = more ? pixels_[next_++] : idle;
            const std::array<double, parts> from{in.x,  in.y,  in.error,       in.modulus, in.n,   in.m,
                                                 in.cx, in.cy, in.offsetError, in.scale,   in.unit};
            for (std::size_t part = 0; part < parts; ++part) {
                values[part][lane] = from[part];
            }
        }
        for (std::size_t part = 0; part < parts; ++part) {
            for (std::size_t index = 0; index < vectors; ++index) {
                wide[part]->v[index] = Lanes::load(values[part].data() + index * Lanes::width);
            }
        }
        readPoints(s);
    }

    std::span<LanePixel> pixels_;
    const double* points_;
    const double* skips_;
    Wide limit_;
    Wide last_;
    std::size_t next_ = 0;
    // The lanes that hold a pixel.
    Bits busy_ = 0;
    std::array<Outcome, lanes> outcome_{};
};

}  // namespace

}  // namespace engine::exact
