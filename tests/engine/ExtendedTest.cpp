// The software extended format against the x87 itself: every operation the engine forms in it, bit for bit,
// on seeded random operands and on the edges of the format. Where there is no x87 the same cases are checked
// against a digest of the x87's results.
#include "engine/Extended.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::SoftExtended;

// The format's 80 bits: the sign and the biased exponent, the significand with its integer bit.
struct Bits {
    std::uint16_t signExponent = 0;
    std::uint64_t significand = 0;
    bool operator==(const Bits&) const = default;
};

constexpr std::uint16_t signBit = 0x8000;
constexpr std::uint16_t maxBiased = 0x7FFF;
constexpr int bias = 16383;
constexpr std::uint64_t integerBit = std::uint64_t{1} << 63U;
constexpr std::uint64_t quietBit = std::uint64_t{1} << 62U;
constexpr std::uint64_t doubleSignBit = std::uint64_t{1} << 63U;
constexpr std::uint64_t doubleExponentMask = std::uint64_t{0x7FF} << 52U;

enum class Operation { fromDouble, fromInt, toDouble, add, subtract, multiply, divide };

[[nodiscard]] bool isBinary(Operation operation) {
    return operation != Operation::fromDouble && operation != Operation::fromInt && operation != Operation::toDouble;
}

// The operands of one case: two extended numbers, or a double's bits or an int in the first significand.
struct Case {
    Bits a;
    Bits b;
};

[[nodiscard]] double doubleOf(const Case& operands) {
    return std::bit_cast<double>(operands.a.significand);
}

[[nodiscard]] int intOf(const Case& operands) {
    return static_cast<int>(static_cast<std::uint32_t>(operands.a.significand));
}

[[nodiscard]] Case doubleCase(double value) {
    return {{0, std::bit_cast<std::uint64_t>(value)}, {}};
}

[[nodiscard]] Case intCase(int value) {
    return {{0, static_cast<std::uint32_t>(value)}, {}};
}

// A result: an extended number's bits, or a double's in the significand.
using Result = Bits;

[[nodiscard]] Result resultOf(double value) {
    return {0, std::bit_cast<std::uint64_t>(value)};
}

// Through memory, so that the compiler cannot work an operation on the x87 out itself.
template <class Value>
[[nodiscard]] Value opaque(Value value) {
    const volatile Value copy = value;
    return copy;
}

// The number of the 80 bits in Real, the software type or, on x86-64, the x87's long double.
template <class Real>
[[nodiscard]] Real numberOf(Bits bits);

template <>
[[nodiscard]] SoftExtended numberOf<SoftExtended>(Bits bits) {
    return SoftExtended::fromBits(bits.signExponent, bits.significand);
}

[[nodiscard]] Result bitsOf(SoftExtended value) {
    return {value.signExponent(), value.significand()};
}

#if defined(__x86_64__)
constexpr bool hasX87 = true;

template <>
[[nodiscard]] long double numberOf<long double>(Bits bits) {
    std::array<unsigned char, sizeof(long double)> bytes{};
    std::memcpy(bytes.data(), &bits.significand, sizeof bits.significand);
    std::memcpy(bytes.data() + sizeof bits.significand, &bits.signExponent, sizeof bits.signExponent);
    long double value = 0.0L;
    std::memcpy(&value, bytes.data(), bytes.size());
    return opaque(value);
}

[[nodiscard]] Result bitsOf(long double value) {
    Bits bits;
    std::memcpy(&bits.significand, &value, sizeof bits.significand);
    std::memcpy(&bits.signExponent, reinterpret_cast<const unsigned char*>(&value) + sizeof bits.significand,
                sizeof bits.signExponent);
    return bits;
}

[[nodiscard]] std::string hex(Bits bits) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04x:%016llx", bits.signExponent,
                  static_cast<unsigned long long>(bits.significand));
    return text.data();
}

[[nodiscard]] std::string describe(Operation operation, const Case& operands) {
    switch (operation) {
    case Operation::fromDouble: {
        std::array<char, 48> text{};
        std::snprintf(text.data(), text.size(), "double %a", doubleOf(operands));
        return text.data();
    }
    case Operation::fromInt:
        return "int " + std::to_string(intOf(operands));
    case Operation::toDouble:
        return hex(operands.a);
    default:
        return hex(operands.a) + ", " + hex(operands.b);
    }
}
#else
constexpr bool hasX87 = false;
#endif

template <class Real>
[[nodiscard]] Result resultIn(Operation operation, const Case& operands) {
    switch (operation) {
    case Operation::fromDouble:
        return bitsOf(static_cast<Real>(opaque(doubleOf(operands))));
    case Operation::fromInt:
        return bitsOf(static_cast<Real>(opaque(intOf(operands))));
    case Operation::toDouble:
        return resultOf(static_cast<double>(numberOf<Real>(operands.a)));
    case Operation::add:
        return bitsOf(numberOf<Real>(operands.a) + numberOf<Real>(operands.b));
    case Operation::subtract:
        return bitsOf(numberOf<Real>(operands.a) - numberOf<Real>(operands.b));
    case Operation::multiply:
        return bitsOf(numberOf<Real>(operands.a) * numberOf<Real>(operands.b));
    case Operation::divide:
        return bitsOf(numberOf<Real>(operands.a) / numberOf<Real>(operands.b));
    }
    return {};
}

// The x87's rules one case each, as Intel's manual states them (the positive one of two equal NaNs as the
// x87 shows it), on every machine.
struct RuleCase {
    const char* name;
    Operation operation;
    Case operands;
    Result expected;
};

constexpr Bits one{bias, integerBit};
constexpr Bits oneHalf{bias - 1, integerBit};
constexpr Bits infinity{maxBiased, integerBit};
constexpr Bits minusInfinity{signBit | maxBiased, integerBit};
constexpr Bits indefinite{signBit | maxBiased, integerBit | quietBit};

const std::array ruleCases{
    RuleCase{"InfinityMinusInfinityIsTheRealIndefinite", Operation::subtract, {infinity, infinity}, indefinite},
    RuleCase{"ZeroTimesInfinityIsTheRealIndefinite", Operation::multiply, {{}, minusInfinity}, indefinite},
    RuleCase{"ZeroOverZeroIsTheRealIndefinite", Operation::divide, {{}, {signBit, 0}}, indefinite},
    RuleCase{"AQuietNaNWinsOverASignallingOne",
             Operation::add,
             {{maxBiased, integerBit | quietBit | 1U}, {maxBiased, ~quietBit}},
             {maxBiased, integerBit | quietBit | 1U}},
    RuleCase{"OfTwoQuietNaNsTheLargerSignificandWins",
             Operation::add,
             {{maxBiased, integerBit | quietBit | 1U}, {signBit | maxBiased, integerBit | quietBit | 2U}},
             {signBit | maxBiased, integerBit | quietBit | 2U}},
    RuleCase{"OfEqualSignificandsThePositiveNaNWins",
             Operation::multiply,
             {{signBit | maxBiased, integerBit | quietBit | 5U}, {maxBiased, integerBit | quietBit | 5U}},
             {maxBiased, integerBit | quietBit | 5U}},
    RuleCase{"ASignallingNaNComesBackQuiet",
             Operation::divide,
             {one, {signBit | maxBiased, integerBit | (quietBit >> 1U)}},
             {signBit | maxBiased, integerBit | quietBit | (quietBit >> 1U)}},
    RuleCase{"ANaNSubtrahendKeepsItsSign",
             Operation::subtract,
             {one, {maxBiased, integerBit | quietBit | 3U}},
             {maxBiased, integerBit | quietBit | 3U}},
    RuleCase{"OppositeNumbersSumToPlusZero", Operation::add, {one, {signBit | bias, integerBit}}, {0, 0}},
    RuleCase{"HalfTheSmallestDenormalIsATieToZero", Operation::multiply, {{0, 1U}, oneHalf}, {0, 0}},
    RuleCase{"ThreeHalvesOfTheSmallestDenormalAreATieToTwo", Operation::multiply, {{0, 3U}, oneHalf}, {0, 2U}},
    RuleCase{"TheLargestDenormalPlusTheSmallestIsTheSmallestNormal",
             Operation::add,
             {{0, ~integerBit}, {0, 1U}},
             {1, integerBit}},
    // 1 + 2^-53 exactly, and a bit more: a 113-bit intermediate keeps the bits that decide these.
    RuleCase{
        "ATieToADoubleRoundsToEven", Operation::toDouble, {{bias, integerBit | 0x400U}, {}}, {0, 0x3FF0000000000000U}},
    RuleCase{"JustAboveATieRoundsUp", Operation::toDouble, {{bias, integerBit | 0x401U}, {}}, {0, 0x3FF0000000000001U}},
    RuleCase{"HalfAUnitPastTheLargestDoubleIsInfinity",
             Operation::toDouble,
             {{bias + 1023, 0xFFFFFFFFFFFFFC00U}, {}},
             {0, 0x7FF0000000000000U}},
    RuleCase{"ASignallingDoubleNaNComesInQuiet",
             Operation::fromDouble,
             {{0, 0x7FF0000000000001U}, {}},
             {maxBiased, integerBit | quietBit | (std::uint64_t{1} << 11U)}},
};

class ExtendedRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ExtendedRuleTest, FollowsTheX87) {
    EXPECT_EQ(resultIn<SoftExtended>(GetParam().operation, GetParam().operands), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, ExtendedRuleTest, ::testing::ValuesIn(ruleCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Operands from a seeded generator, from its raw 64-bit outputs only and one draw per statement (the order
// of a call's arguments is the compiler's), so that every machine draws the same; each field is chosen
// among the places where the format's rules meet.
class Operands {
public:
    explicit Operands(std::uint64_t seed) : random_(seed) {}

    Case draw(Operation operation) {
        switch (operation) {
        case Operation::fromDouble:
            return doubleCase(anyDouble());
        case Operation::fromInt:
            return intCase(anyInt());
        case Operation::toDouble:
            return {extended(), {}};
        default: {
            const Bits a = extended();
            const Bits b = partner(a);
            return coin() ? Case{a, b} : Case{b, a};
        }
        }
    }

private:
    std::uint64_t next() { return random_(); }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    int belowInt(int n) { return static_cast<int>(below(static_cast<std::uint64_t>(n))); }
    bool coin() { return (next() & 1U) != 0; }
    std::uint16_t sign() { return coin() ? signBit : std::uint16_t{0}; }
    // Random bits shifted right by `least` to `least + count − 1` places (64 leaves none): short and long
    // runs of them.
    std::uint64_t shiftedBits(unsigned least, unsigned count) {
        const auto shift = least + static_cast<unsigned>(below(count));
        const std::uint64_t bits = next();
        return shift >= 64 ? 0 : bits >> shift;
    }

    // A significand with its integer bit; its low bits often a tie, one off a tie, or a run of ones.
    std::uint64_t significand() {
        const std::uint64_t random = next() | integerBit;
        // The tie that matters most is a double's, 11 bits from the end.
        const auto place = static_cast<unsigned>(below(4) == 0 ? 11 : 1 + below(63));
        const std::uint64_t rest = (std::uint64_t{1} << place) - 1;
        const std::uint64_t half = std::uint64_t{1} << (place - 1);
        switch (below(10)) {
        case 0:
            return (random & ~rest) | half;
        case 1:
            return (random & ~rest) | (half - 1);
        case 2:
            return (random & ~rest) | half | 1U;
        case 3:
            return random | rest;
        case 4:
            return integerBit | (std::uint64_t{1} << below(64));
        case 5:
            return integerBit | 1U;
        case 6:
            return (~std::uint64_t{0} << below(64)) | integerBit;
        default:
            return random;
        }
    }

    // sign × significand × 2^(exponent − 63), a denormal or zero below the normal range.
    static Bits finite(std::uint16_t sign, int exponent, std::uint64_t significand) {
        const int biased = exponent + bias;
        if (biased >= 1) {
            return {static_cast<std::uint16_t>(sign | biased), significand};
        }
        const int shift = 1 - biased;
        return {sign, shift >= 64 ? 0 : significand >> static_cast<unsigned>(shift)};
    }

    Bits nan() {
        const std::uint64_t quiet = below(3) != 0 ? quietBit : 0;
        std::uint64_t significand = integerBit | quiet | shiftedBits(2, 62);
        if (significand == integerBit) {
            significand |= 1U;
        }
        return {static_cast<std::uint16_t>(sign() | maxBiased), significand};
    }

    // Any encoding the x87 makes, each kind of them often.
    Bits extended() {
        const std::uint16_t signs = sign();
        int exponent = 0;
        switch (below(16)) {
        case 0:
            return {signs, 0};
        case 1:
            return {static_cast<std::uint16_t>(signs | maxBiased), integerBit};
        case 2:
            return nan();
        case 3:
            // Denormals.
            return {signs, shiftedBits(0, 64) & ~integerBit};
        case 4:
            exponent = 1 - bias + belowInt(70);
            break;
        case 5:
            exponent = bias - belowInt(70);
            break;
        case 6:
            // A double's subnormals and smallest normals.
            exponent = -1020 - belowInt(60);
            break;
        case 7:
            // A double's largest numbers and just beyond.
            exponent = 1020 + belowInt(6);
            break;
        case 8:
        case 9:
            exponent = belowInt(2 * bias) - bias + 1;
            break;
        default:
            // Around one, where the engine works.
            exponent = belowInt(129) - 64;
            break;
        }
        return finite(signs, exponent, significand());
    }

    // A second operand for a, its exponent often tied to a's so that the result meets an edge: cancellation
    // and long shifts for sums, the ends of the range for products and quotients.
    Bits partner(Bits a) {
        const int biased = a.signExponent & maxBiased;
        if (biased == 0 || biased == maxBiased || below(3) == 0) {
            return extended();
        }
        const int exponent = biased - bias;
        // Close, about the length of a significand (where the lost bits decide a tie), or anywhere to well
        // past it.
        const std::array distances{belowInt(4), 60 + belowInt(9), belowInt(140)};
        const int distance = distances[below(distances.size())];
        const int near = coin() ? distance : -distance;
        const int end = coin() ? 1 - bias - belowInt(66) : bias;
        int partnerExponent = exponent + near;
        switch (below(3)) {
        case 0:
            partnerExponent = end - exponent + near / 16;
            break;
        case 1:
            partnerExponent = exponent - end + near / 16;
            break;
        default:
            break;
        }
        if (partnerExponent + bias < -64 || partnerExponent + bias >= maxBiased) {
            return extended();
        }
        const std::uint16_t signs = sign();
        return finite(signs, partnerExponent, coin() ? a.significand : significand());
    }

    double anyDouble() {
        const std::uint64_t signs = next() & doubleSignBit;
        switch (below(6)) {
        case 0:
            // Subnormals and zeros.
            return std::bit_cast<double>(signs | shiftedBits(12, 53));
        case 1:
            // Infinities and NaNs, quiet and signalling.
            return std::bit_cast<double>(signs | doubleExponentMask | shiftedBits(12, 53));
        default:
            return std::bit_cast<double>(next());
        }
    }

    int anyInt() {
        const auto magnitude = static_cast<std::uint32_t>(shiftedBits(32, 32));
        return static_cast<int>(coin() ? magnitude : ~magnitude);
    }

    std::mt19937_64 random_;
};

// The edges of the format: the ends of each kind of number, in both signs.
[[nodiscard]] std::vector<Bits> extendedEdges() {
    const std::uint64_t ones = ~std::uint64_t{0};
    const std::vector<Bits> positive{
        {0, 0},
        // The smallest and the largest denormal, and one whose doubling carries into the integer bit.
        {0, 1},
        {0, ones >> 1U},
        {0, std::uint64_t{1} << 62U},
        // The smallest normal, the largest number, one and a bit more or less.
        {1, integerBit},
        {1, ones},
        {maxBiased - 1, integerBit},
        {maxBiased - 1, ones},
        {bias, integerBit},
        {bias, integerBit | 1U},
        {bias - 1, ones},
        {bias, integerBit | (std::uint64_t{1} << 62U)},
        // A double's ends: its largest with half a unit more (a tie), its smallest normal and subnormal, half
        // the smallest subnormal (a tie to zero) and a bit more.
        {bias + 1023, ones << 11U},
        {bias + 1023, (ones << 10U)},
        {bias + 1023, ones},
        {bias + 1024, integerBit},
        {bias - 1022, integerBit},
        {bias - 1022, ones},
        {bias - 1074, integerBit},
        {bias - 1075, integerBit},
        {bias - 1075, integerBit | 1U},
        {bias - 1074, integerBit | (std::uint64_t{1} << 62U)},
        {bias - 1076, ones},
        // Ties and near-ties at a double's rounding place.
        {bias, integerBit | (std::uint64_t{1} << 10U)},
        {bias, integerBit | (std::uint64_t{3} << 10U)},
        {bias, integerBit | (std::uint64_t{1} << 10U) | 1U},
        {bias, integerBit | ((std::uint64_t{1} << 10U) - 1)},
        // Infinity, quiet and signalling NaNs of small and large payloads, the real indefinite.
        {maxBiased, integerBit},
        {maxBiased, integerBit | quietBit},
        {maxBiased, integerBit | quietBit | 1U},
        {maxBiased, ones},
        {maxBiased, integerBit | 1U},
        {maxBiased, ones >> 1U | integerBit},
        {maxBiased, integerBit | (std::uint64_t{1} << 11U)},
    };
    std::vector<Bits> edges;
    for (const Bits bits : positive) {
        edges.push_back(bits);
        edges.push_back({static_cast<std::uint16_t>(bits.signExponent | signBit), bits.significand});
    }
    return edges;
}

[[nodiscard]] std::vector<Case> edgeCases(Operation operation) {
    std::vector<Case> cases;
    if (operation == Operation::fromDouble) {
        const double max = std::numeric_limits<double>::max();
        const double denormal = std::numeric_limits<double>::denorm_min();
        for (const double value :
             {0.0, 1.0, max, std::numeric_limits<double>::min(), denormal, 3 * denormal,
              std::numeric_limits<double>::min() - denormal, 0.1, std::numeric_limits<double>::infinity()}) {
            cases.push_back(doubleCase(value));
            cases.push_back(doubleCase(-value));
        }
        // NaNs: quiet and signalling, payloads in the top and the bottom fraction bit, of both signs.
        for (const std::uint64_t fraction : {std::uint64_t{1} << 51U, std::uint64_t{1}, (std::uint64_t{1} << 52U) - 1,
                                             (std::uint64_t{1} << 51U) | 1U, std::uint64_t{1} << 50U}) {
            for (const std::uint64_t signs : {std::uint64_t{0}, doubleSignBit}) {
                cases.push_back({{0, signs | doubleExponentMask | fraction}, {}});
            }
        }
        return cases;
    }
    if (operation == Operation::fromInt) {
        for (const int value : {0, 1, -1, 499, 500, -500, std::numeric_limits<int>::max(),
                                std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1}) {
            cases.push_back(intCase(value));
        }
        return cases;
    }
    const std::vector<Bits> edges = extendedEdges();
    for (const Bits a : edges) {
        if (!isBinary(operation)) {
            cases.push_back({a, {}});
            continue;
        }
        for (const Bits b : edges) {
            cases.push_back({a, b});
        }
    }
    return cases;
}

// FNV-1a over the results in order.
class Digest {
public:
    void add(Result result) {
        for (unsigned byte = 0; byte < 8; ++byte) {
            mix(static_cast<std::uint8_t>(result.significand >> (8U * byte)));
        }
        mix(static_cast<std::uint8_t>(result.signExponent));
        mix(static_cast<std::uint8_t>(result.signExponent >> 8U));
    }
    [[nodiscard]] std::uint64_t value() const { return value_; }

private:
    void mix(std::uint8_t byte) { value_ = (value_ ^ byte) * 0x100000001b3ULL; }
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// Runs the cases; on x86-64 each one against the x87, noting the first few that differ. The digest is of the
// x87's results where there is one, of the software's elsewhere.
class CaseRun {
public:
    explicit CaseRun(Operation operation) : operation_(operation) {}

    void run(const Case& operands) {
        const Result actual = resultIn<SoftExtended>(operation_, operands);
#if defined(__x86_64__)
        const Result expected = resultIn<long double>(operation_, operands);
        digest_.add(expected);
        if (expected != actual && ++differences_ <= 5) {
            firstDifferences_ +=
                describe(operation_, operands) + ": x87 " + hex(expected) + ", software " + hex(actual) + "\n";
        }
#else
        digest_.add(actual);
#endif
    }

    [[nodiscard]] long long differences() const {
        return differences_;
    }
    [[nodiscard]] const std::string& firstDifferences() const {
        return firstDifferences_;
    }
    [[nodiscard]] std::uint64_t digest() const {
        return digest_.value();
    }

private:
    Operation operation_;
    Digest digest_;
    long long differences_ = 0;
    std::string firstDifferences_;
};

struct OperationCase {
    const char* name;
    Operation operation;
    // The digest of the x87's results on the edges and on the quick run's random operands.
    std::uint64_t edgeDigest;
    std::uint64_t randomDigest;
};

constexpr std::array operationCases{
    OperationCase{"FromDouble", Operation::fromDouble, 0x1e2ed66d51593e59, 0x865067caf1abbafd},
    OperationCase{"FromInt", Operation::fromInt, 0xedef6ea990934703, 0xb0429d805fad9611},
    OperationCase{"ToDouble", Operation::toDouble, 0xdf7ddc3417d34cf9, 0xcec64ba8213246cc},
    OperationCase{"Add", Operation::add, 0x3c45aa986fef5209, 0x97733a0fd622cea5},
    OperationCase{"Subtract", Operation::subtract, 0xdd70101dc0b224b9, 0x5ef35a87f07af3d},
    OperationCase{"Multiply", Operation::multiply, 0x762c572cec98b9ed, 0xd30498857e6b7dd},
    OperationCase{"Divide", Operation::divide, 0x8971a41cbeb0e7b5, 0x5814dfe48a91029c},
};

[[nodiscard]] std::uint64_t seedOf(Operation operation, std::uint64_t run) {
    return run * 16 + static_cast<std::uint64_t>(operation);
}

void expectTheX87s(const CaseRun& run, std::uint64_t recordedDigest) {
    EXPECT_EQ(run.differences(), 0) << run.firstDifferences();
    EXPECT_EQ(run.digest(), recordedDigest)
        << std::hex << "digest 0x" << run.digest() << (hasX87 ? " of the x87's results" : " of the software's results");
}

class ExtendedOracleTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(ExtendedOracleTest, GivesTheX87sResultsOnTheEdges) {
    CaseRun run(GetParam().operation);
    for (const Case& operands : edgeCases(GetParam().operation)) {
        run.run(operands);
    }
    expectTheX87s(run, GetParam().edgeDigest);
}

TEST_P(ExtendedOracleTest, GivesTheX87sResultsOnSeededOperands) {
    CaseRun run(GetParam().operation);
    Operands operands(seedOf(GetParam().operation, 1));
    for (int index = 0; index < 200'000; ++index) {
        run.run(operands.draw(GetParam().operation));
    }
    expectTheX87s(run, GetParam().randomDigest);
}

INSTANTIATE_TEST_SUITE_P(Operations, ExtendedOracleTest, ::testing::ValuesIn(operationCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The long run: many more operands, against the x87 alone.
class ExtendedLongOracleTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(ExtendedLongOracleTest, GivesTheX87sResultsOnMillionsOfSeededOperands) {
    if (!hasX87) {
        GTEST_SKIP() << "no x87 here";
    }
    CaseRun run(GetParam().operation);
    Operands operands(seedOf(GetParam().operation, 2));
    for (int index = 0; index < 8'000'000; ++index) {
        run.run(operands.draw(GetParam().operation));
    }
    EXPECT_EQ(run.differences(), 0) << run.firstDifferences();
}

INSTANTIATE_TEST_SUITE_P(Operations, ExtendedLongOracleTest, ::testing::ValuesIn(operationCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
