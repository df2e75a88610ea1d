// The differences of deep views in doubles on a vector path: a pixel in each lane, each lane at its own point of the
// reference orbit, taking the long skip from there where its difference lies within the skip's radius and a step
// where not, with the same bound and tests as the scalar code of DeepView.cpp (EXACT.md). A lane whose difference
// leaves the doubles, or whose bound cannot decide, hands its pixel back to the scalar code. Included only by the
// kernel file of each path, with its lane type.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "engine/exact/Differences.h"

namespace engine::exact {
// Unnamed on purpose, as the lane types are: each path's file gets its own copy, compiled for its instruction set.
namespace {

// The lanes' kernel for a lane type of engine/*Lanes.h with its gather; instantiated in each path's kernel file.
template <class Lanes>
class DifferenceLanes {
    using Vec = typename Lanes::Vec;
    static constexpr int width = Lanes::width;
    static constexpr unsigned allLanes = (1U << static_cast<unsigned>(width)) - 1U;
    static constexpr std::ptrdiff_t pointStride = sizeof(ReferencePoint) / sizeof(double);
    static constexpr std::ptrdiff_t skipStride = sizeof(Skip) / sizeof(double);

    // One vector of pixels.
    struct Group {
        Vec x{}, y{}, error{}, modulus{}, n{}, m{}, cx{}, cy{}, offsetError{};
        // The reference's point m, read at the end of the operation before.
        Vec zx{}, zy{}, eta{};
        std::array<std::ptrdiff_t, width> pixel{};
    };

public:
    static void run(const LaneReference& reference, std::span<LanePixel> pixels) {
        DifferenceLanes lanes(reference, pixels);
        lanes.all();
    }

private:
    DifferenceLanes(const LaneReference& reference, std::span<LanePixel> pixels)
        : reference_(reference),
          pixels_(pixels),
          points_(&reference.points[0].x),
          skips_(reference.longSkips == nullptr ? nullptr : &reference.longSkips[0].ax),
          limit_(Lanes::broadcast(reference.iterations)),
          last_(Lanes::broadcast(reference.last)) {}

    static constexpr int groups = 4;

    void all() {
        std::array<Group, groups> group;
        for (Group& each : group) {
            each.pixel.fill(-1);
            refill(each, allLanes);
        }
        unsigned busy = 0;
        for (const Group& each : group) {
            busy |= busyBits(each);
        }
        while (busy != 0) {
            busy = 0;
            for (Group& each : group) {
                const unsigned done = skips_ != nullptr ? operation<true>(each) : operation<false>(each);
                if (done != 0) {
                    refill(each, done);
                }
                busy |= busyBits(each);
            }
        }
    }

    static unsigned busyBits(const Group& group) {
        unsigned bits = 0;
        for (int lane = 0; lane < width; ++lane) {
            if (group.pixel[static_cast<std::size_t>(lane)] >= 0) {
                bits |= 1U << static_cast<unsigned>(lane);
            }
        }
        return bits;
    }

    // The long skip from m where it fits, a step where not, then the tests of the point reached; the lanes that
    // ended, whose outcome_ is set.
    template <bool withSkips>
    unsigned operation(Group& g) {
        using L = Lanes;
        const Vec two = L::broadcast(2.0);
        const Vec raised = L::broadcast(bound::inflation);
        const Vec rounding = L::broadcast(bound::stepRounding);
        const Vec slack = L::broadcast(bound::underflowSlack);
        const Vec size = L::add(L::abs(g.x), L::abs(g.y));
        // delta' = delta (2Z + delta) + dc, and its bound.
        const Vec tx = L::add(L::mul(two, g.zx), g.x);
        const Vec ty = L::add(L::mul(two, g.zy), g.y);
        Vec nx = L::add(L::sub(L::mul(g.x, tx), L::mul(g.y, ty)), g.cx);
        Vec ny = L::add(L::add(L::mul(g.x, ty), L::mul(g.y, tx)), g.cy);
        const Vec factor = L::add(L::mul(two, L::add(L::abs(g.zx), L::abs(g.zy))), size);
        Vec error = L::add(
            L::mul(L::add(L::add(L::add(L::mul(g.error,
                                               L::add(L::add(L::mul(two, g.modulus), L::mul(two, g.eta)), g.error)),
                                        L::mul(L::mul(two, size), g.eta)),
                                 g.offsetError),
                          L::mul(rounding, L::add(L::mul(size, factor), L::add(L::abs(nx), L::abs(ny))))),
                   raised),
            slack);
        Vec advance = L::broadcast(1.0);
        if constexpr (withSkips) {
            const Reader read(skips_, g.m, skipStride);
            const auto part = [&](std::size_t field) { return read(field); };
            const Vec steps = part(9);
            const Vec radius = part(7);
            const Vec reach = L::add(size, g.error);
            const unsigned fits = L::lessEqualBits(reach, radius) & L::lessEqualBits(L::add(g.n, steps), limit_) &
                                  L::lessBits(L::zero(), steps);
            if (fits != 0) {
                const Vec ax = part(0);
                const Vec ay = part(1);
                const Vec bx = part(2);
                const Vec by = part(3);
                const Vec offset = L::add(L::abs(g.cx), L::abs(g.cy));
                const Vec sx =
                    L::add(L::sub(L::mul(ax, g.x), L::mul(ay, g.y)), L::sub(L::mul(bx, g.cx), L::mul(by, g.cy)));
                const Vec sy =
                    L::add(L::add(L::mul(ax, g.y), L::mul(ay, g.x)), L::add(L::mul(bx, g.cy), L::mul(by, g.cx)));
                const Vec a = L::add(L::abs(ax), L::abs(ay));
                const Vec b = L::add(L::abs(bx), L::abs(by));
                const Vec skipError =
                    L::add(L::mul(L::add(L::add(L::add(L::add(L::mul(part(8), g.error), L::mul(part(4), size)),
                                                       L::mul(part(5), offset)),
                                                L::mul(part(6), g.offsetError)),
                                         L::mul(rounding, L::add(L::add(L::mul(a, size), L::mul(b, offset)),
                                                                 L::add(L::abs(sx), L::abs(sy))))),
                                  raised),
                           L::mul(slack, steps));
                nx = L::select(fits, sx, nx);
                ny = L::select(fits, sy, ny);
                error = L::select(fits, skipError, error);
                advance = L::select(fits, steps, advance);
            }
        }
        g.x = nx;
        g.y = ny;
        g.error = error;
        g.m = L::add(g.m, advance);
        g.n = L::add(g.n, advance);

        // The point reached.
        readPoints(g);
        const Vec px = L::add(g.zx, g.x);
        const Vec py = L::add(g.zy, g.y);
        const Vec squares = L::add(L::mul(px, px), L::mul(py, py));
        const Vec radius = L::sqrt(squares);
        g.modulus =
            L::add(L::mul(radius, L::broadcast(1.0 + bound::modulusRounding)), L::broadcast(bound::modulusFloor));
        const unsigned atLimit = L::lessEqualBits(limit_, g.n);
        const Vec escape = L::broadcast(bound::escapeRadius);
        const Vec margin =
            L::add(L::add(L::add(g.error, g.eta), L::mul(L::broadcast(bound::radiusRounding), L::add(radius, escape))),
                   L::broadcast(bound::radiusFloor));
        const unsigned escaped = L::lessBits(L::add(escape, margin), radius) & ~atLimit;
        const unsigned open = ~L::lessBits(radius, L::sub(escape, margin)) & ~escaped & ~atLimit & allLanes;
        const unsigned ended = atLimit | escaped | open;
        // Back to the reference's start where the point is nearer to 0 than to the reference, or the reference ends.
        const unsigned rebased =
            (L::equalBits(g.m, last_) | L::lessBits(squares, L::add(L::mul(g.x, g.x), L::mul(g.y, g.y)))) & ~ended;
        if (rebased != 0) {
            const Vec rebasedError =
                L::add(L::mul(L::add(L::add(g.error, g.eta),
                                     L::mul(L::broadcast(bound::rebaseRounding), L::add(L::abs(px), L::abs(py)))),
                              raised),
                       slack);
            g.error = L::select(rebased, rebasedError, g.error);
            g.x = L::select(rebased, px, g.x);
            g.y = L::select(rebased, py, g.y);
            g.m = L::select(rebased, L::zero(), g.m);
            g.zx = L::select(rebased, L::zero(), g.zx);
            g.zy = L::select(rebased, L::zero(), g.zy);
            g.eta = L::select(rebased, L::zero(), g.eta);
        }
        const Vec reach = L::add(L::abs(g.x), L::abs(g.y));
        const unsigned leaving =
            L::lessBits(reach, L::broadcast(bound::outOfDoubles)) & ~L::equalBits(reach, L::zero()) & ~ended;
        if ((ended | leaving) != 0) {
            for (int lane = 0; lane < width; ++lane) {
                const unsigned bit = 1U << static_cast<unsigned>(lane);
                outcome_[static_cast<std::size_t>(lane)] = (atLimit & bit) != 0U || (escaped & bit) != 0U
                                                               ? Outcome::counted
                                                           : (open & bit) != 0U ? Outcome::open
                                                                                : Outcome::otherArithmetic;
            }
        }
        return ended | leaving;
    }

    // Reads a record of doubles at each lane's m, once for all where every lane stands at the same m, as lanes that
    // started together and keep to the same skips do.
    class Reader {
    public:
        Reader(const double* records, Vec m, std::ptrdiff_t stride) : records_(records) {
            const double first = Lanes::first(m);
            uniform_ = Lanes::equalBits(m, Lanes::broadcast(first)) == allLanes;
            if (uniform_) {
                index_ = static_cast<std::ptrdiff_t>(first);
                records_ += index_ * stride;
            } else {
                at_ = Lanes::mul(m, Lanes::broadcast(static_cast<double>(stride)));
            }
        }
        Vec operator()(std::size_t field) const {
            return uniform_ ? Lanes::broadcast(records_[field]) : Lanes::gather(records_ + field, at_);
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
        Vec at_{};
        bool uniform_ = false;
    };

    void readPoints(Group& g) const {
        const Reader read(points_, g.m, pointStride);
        // The long skip from the same point comes next; a skip's landing point is far from the last one read.
        if (skips_ != nullptr) {
            read.prefetch(skips_, skipStride);
        }
        g.zx = read(0);
        g.zy = read(1);
        g.eta = read(2);
    }

    // Hands the pixels of the lanes in `done` back, and gives those lanes the next pixels, or none.
    void refill(Group& g, unsigned done) {
        alignas(64) std::array<std::array<double, width>, 9> state{};
        Vec* const parts[] = {&g.x, &g.y, &g.error, &g.modulus, &g.n, &g.m, &g.cx, &g.cy, &g.offsetError};
        for (std::size_t part = 0; part < state.size(); ++part) {
            Lanes::store(state[part].data(), *parts[part]);
        }
        for (int lane = 0; lane < width; ++lane) {
            const auto index = static_cast<std::size_t>(lane);
            if ((done & (1U << static_cast<unsigned>(lane))) == 0U) {
                continue;
            }
            if (const std::ptrdiff_t pixel = g.pixel[index]; pixel >= 0) {
                LanePixel& out = pixels_[static_cast<std::size_t>(pixel)];
                out.outcome = outcome_[index];
                out.x = state[0][index];
                out.y = state[1][index];
                out.error = state[2][index];
                out.modulus = state[3][index];
                out.n = state[4][index];
                out.m = state[5][index];
            }
            // An idle lane follows the reference itself from its start, and is given nothing once it ends.
            const bool more = next_ < pixels_.size();
            g.pixel[index] = more ? static_cast<std::ptrdiff_t>(next_) : -1;
            const LanePixel idle{};
            const LanePixel& in = more ? pixels_[next_++] : idle;
            state[0][index] = in.x;
            state[1][index] = in.y;
            state[2][index] = in.error;
            state[3][index] = in.modulus;
            state[4][index] = in.n;
            state[5][index] = in.m;
            state[6][index] = in.cx;
            state[7][index] = in.cy;
            state[8][index] = in.offsetError;
        }
        for (std::size_t part = 0; part < state.size(); ++part) {
            *parts[part] = Lanes::load(state[part].data());
        }
        readPoints(g);
    }

    const LaneReference& reference_;
    std::span<LanePixel> pixels_;
    const double* points_;
    const double* skips_;
    Vec limit_;
    Vec last_;
    std::size_t next_ = 0;
    std::array<Outcome, width> outcome_{};
};

}  // namespace

}  // namespace engine::exact
