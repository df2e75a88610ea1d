// The render paths by name, which of them this processor runs, and the settings a user's choice gives.
#include "engine/RenderPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::RenderPath;

// The paths every build names, whichever machine it is for.
constexpr std::array knownPaths{"plain", "sse2", "avx2", "avx512", "neon"};

#if defined(__x86_64__)
// The features of this processor as the kernel lists them, read apart from the code under test.
[[nodiscard]] std::set<std::string> processorFlags() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.starts_with("flags")) {
            std::istringstream words(line.substr(line.find(':') + 1));
            return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        }
    }
    ADD_FAILURE() << "/proc/cpuinfo lists no flags";
    return {};
}
#endif

// The paths this processor should run, from the fastest down.
[[nodiscard]] std::vector<std::string> expectedPaths() {
#if defined(__x86_64__)
    const std::set<std::string> flags = processorFlags();
    std::vector<std::string> paths;
    if (flags.contains("avx512f")) {
        paths.emplace_back("avx512");
    }
    if (flags.contains("avx2")) {
        paths.emplace_back("avx2");
    }
    // Every x86-64 processor has SSE2.
    paths.insert(paths.end(), {"sse2", "plain"});
    return paths;
#elif defined(__aarch64__)
    // And every AArch64 one Advanced SIMD.
    return {"neon", "plain"};
#else
    return {"plain"};
#endif
}

[[nodiscard]] std::string nameOf(RenderPath path) {
    return std::string(engine::renderPathName(path));
}

TEST(RenderPathTest, EveryKnownPathIsInTheTableOnceAndPlainFirst) {
    const auto paths = engine::renderPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(nameOf(paths.front()), "plain");
    EXPECT_EQ(paths.front(), RenderPath::plain);
    for (const char* name : knownPaths) {
        EXPECT_EQ(std::ranges::count(paths, std::string_view(name), &engine::renderPathName), 1) << name;
    }
    for (std::size_t row = 0; row < paths.size(); ++row) {
        EXPECT_EQ(paths[row].row(), row);
    }
}

TEST(RenderPathTest, NamesParseBackToTheirPathAndNothingElseParses) {
    for (const RenderPath path : engine::renderPaths()) {
        const std::optional<RenderPath> parsed = engine::parseRenderPath(engine::renderPathName(path));
        ASSERT_TRUE(parsed.has_value()) << nameOf(path);
        EXPECT_EQ(*parsed, path) << nameOf(path);
    }
    for (const std::string_view name : {"avx", "AVX2", "", "avx1024", "plain "}) {
        EXPECT_EQ(engine::parseRenderPath(name), std::nullopt) << name;
    }
}

TEST(RenderPathTest, ThePathsOfThisProcessorAreAvailableAndTheOthersNot) {
    const std::vector<std::string> expected = expectedPaths();
    for (const char* name : knownPaths) {
        const std::optional<RenderPath> path = engine::parseRenderPath(name);
        ASSERT_TRUE(path.has_value()) << name;
        EXPECT_EQ(engine::isRenderPathAvailable(*path), std::ranges::count(expected, name) == 1) << name;
    }
}

TEST(RenderPathTest, TheFastestPathIsTheWidestThisProcessorHas) {
    EXPECT_EQ(nameOf(engine::fastestRenderPath()), expectedPaths().front());
}

struct RequestCase {
    const char* name;
    // nullptr for no request.
    const char* requested;
};

void PrintTo(const RequestCase& request, std::ostream* out) {
    if (request.requested == nullptr) {
        *out << "no request";
    } else {
        *out << '"' << request.requested << '"';
    }
}

class RenderSettingsTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RenderSettingsTest, ARequestedPathIsTakenWhereAvailableElseTheFastest) {
    const RequestCase& request = GetParam();
    const std::vector<std::string> expected = expectedPaths();
    const bool available = request.requested != nullptr && std::ranges::count(expected, request.requested) == 1;
    const engine::RenderSettings settings = engine::renderSettingsFor(request.requested);
    EXPECT_EQ(nameOf(settings.path), available ? request.requested : expected.front());
    EXPECT_EQ(settings.shortcuts, engine::Shortcuts::all);
}

INSTANTIATE_TEST_SUITE_P(Requests, RenderSettingsTest,
                         ::testing::Values(RequestCase{"None", nullptr}, RequestCase{"Plain", "plain"},
                                           RequestCase{"Sse2", "sse2"}, RequestCase{"Avx2", "avx2"},
                                           RequestCase{"Avx512", "avx512"}, RequestCase{"Neon", "neon"},
                                           RequestCase{"Unknown", "avx1024"}, RequestCase{"WrongCase", "PLAIN"},
                                           RequestCase{"Empty", ""}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
