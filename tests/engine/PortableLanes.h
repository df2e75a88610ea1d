// A lane type in plain C++ with any number of lanes: the column kernel and its scheduling on every machine.
#pragma once

#include <cmath>

namespace enginetest {
// Unnamed, as the kernel asks of its lane types (see LaneKernel.h).
namespace {

// Width doubles per vector, Vectors vectors in flight, windows of Window steps, and whether idle lanes
// take the next column's rows. Each operation does what the vector lane types' instructions do.
template <int Width, int Vectors, int Window, bool OverlapColumns>
struct PortableLanes {
    static_assert(Width >= 1 && Width <= 16, "one bit per lane, and whole vectors past a column fit its padding");

    struct Vec {
        double lane[Width];
    };
    static constexpr int width = Width;
    static constexpr int vectors = Vectors;
    static constexpr int window = Window;
    static constexpr bool overlapColumns = OverlapColumns;

    static Vec broadcast(double value) {
        Vec result{};
        for (double& lane : result.lane) {
            lane = value;
        }
        return result;
    }
    static Vec zero() { return broadcast(0.0); }
    static Vec load(const double* from) {
        Vec result{};
        for (int i = 0; i < Width; ++i) {
            result.lane[i] = from[i];
        }
        return result;
    }
    static void store(double* to, Vec value) {
        for (int i = 0; i < Width; ++i) {
            to[i] = value.lane[i];
        }
    }
    static Vec loadCounts(const int* from) {
        Vec result{};
        for (int i = 0; i < Width; ++i) {
            result.lane[i] = from[i];
        }
        return result;
    }
    static Vec add(Vec a, Vec b) {
        return apply(a, b, [](double x, double y) { return x + y; });
    }
    static Vec sub(Vec a, Vec b) {
        return apply(a, b, [](double x, double y) { return x - y; });
    }
    static Vec mul(Vec a, Vec b) {
        return apply(a, b, [](double x, double y) { return x * y; });
    }
    static Vec div(Vec a, Vec b) {
        return apply(a, b, [](double x, double y) { return x / y; });
    }
    // The second operand where either is NaN, as the vector minimum instructions do.
    static Vec min(Vec a, Vec b) {
        return apply(a, b, [](double x, double y) { return x < y ? x : y; });
    }
    static Vec sqrt(Vec value) {
        return apply(value, value, [](double x, double /*unused*/) { return std::sqrt(x); });
    }
    static Vec abs(Vec value) {
        return apply(value, value, [](double x, double /*unused*/) { return std::fabs(x); });
    }
    // False where either side is NaN.
    static unsigned lessBits(Vec a, Vec b) {
        return compare(a, b, [](double x, double y) { return x < y; });
    }
    static unsigned lessEqualBits(Vec a, Vec b) {
        return compare(a, b, [](double x, double y) { return x <= y; });
    }
    // True where either side is NaN.
    static unsigned notLessEqualBits(Vec a, Vec b) {
        return compare(a, b, [](double x, double y) { return !(x <= y); });
    }
    static unsigned equalBits(Vec a, Vec b) {
        return compare(a, b, [](double x, double y) { return x == y; });
    }
    static Vec select(unsigned laneBits, Vec ifSet, Vec ifClear) {
        Vec result{};
        for (int i = 0; i < Width; ++i) {
            result.lane[i] = has(laneBits, i) ? ifSet.lane[i] : ifClear.lane[i];
        }
        return result;
    }
    // The lanes in laneBits take from[0], from[1], ... in lane order; the others keep into's.
    static Vec expand(Vec into, unsigned laneBits, const double* from) {
        int next = 0;
        for (int i = 0; i < Width; ++i) {
            if (has(laneBits, i)) {
                into.lane[i] = from[next++];
            }
        }
        return into;
    }
    // Writes the lanes in laneBits to to[0], to[1], ... in lane order; writes Width entries, the rest zero.
    static void compress(double* to, unsigned laneBits, Vec value) {
        int next = 0;
        for (int i = 0; i < Width; ++i) {
            if (has(laneBits, i)) {
                to[next++] = value.lane[i];
            }
        }
        while (next < Width) {
            to[next++] = 0.0;
        }
    }

private:
    [[nodiscard]] static bool has(unsigned laneBits, int lane) {
        return (laneBits >> static_cast<unsigned>(lane) & 1U) != 0U;
    }

    template <class Operation>
    static Vec apply(Vec a, Vec b, Operation operation) {
        Vec result{};
        for (int i = 0; i < Width; ++i) {
            result.lane[i] = operation(a.lane[i], b.lane[i]);
        }
        return result;
    }

    template <class Comparison>
    static unsigned compare(Vec a, Vec b, Comparison comparison) {
        unsigned result = 0U;
        for (int i = 0; i < Width; ++i) {
            result |= comparison(a.lane[i], b.lane[i]) ? 1U << static_cast<unsigned>(i) : 0U;
        }
        return result;
    }
};

}  // namespace
}  // namespace enginetest
