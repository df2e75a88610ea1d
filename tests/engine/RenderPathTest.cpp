// The render paths by name, which of them this processor runs, and the settings a user's choice gives.
#include "engine/RenderPath.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace {

using engine::RenderPath;

constexpr std::array allPaths{RenderPath::plain, RenderPath::sse2, RenderPath::avx2, RenderPath::avx512,
                              RenderPath::neon};

TEST(RenderPathTest, NamesParseBackToTheirPath) {
    EXPECT_EQ(engine::renderPathName(RenderPath::plain), "plain");
    EXPECT_EQ(engine::renderPathName(RenderPath::sse2), "sse2");
    EXPECT_EQ(engine::renderPathName(RenderPath::avx2), "avx2");
    EXPECT_EQ(engine::renderPathName(RenderPath::avx512), "avx512");
    EXPECT_EQ(engine::renderPathName(RenderPath::neon), "neon");
    for (const RenderPath path : allPaths) {
        EXPECT_EQ(engine::parseRenderPath(engine::renderPathName(path)), path);
    }
    EXPECT_EQ(engine::parseRenderPath("avx"), std::nullopt);
    EXPECT_EQ(engine::parseRenderPath("AVX2"), std::nullopt);
    EXPECT_EQ(engine::parseRenderPath(""), std::nullopt);
}

TEST(RenderPathTest, PlainAndTheFastestPathAreAvailable) {
    EXPECT_TRUE(engine::isRenderPathAvailable(RenderPath::plain));
    EXPECT_TRUE(engine::isRenderPathAvailable(engine::fastestRenderPath()));
#if defined(__x86_64__)
    EXPECT_TRUE(engine::isRenderPathAvailable(RenderPath::sse2));
    EXPECT_EQ(engine::isRenderPathAvailable(RenderPath::avx2), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(engine::isRenderPathAvailable(RenderPath::avx512), __builtin_cpu_supports("avx512f") != 0);
    EXPECT_FALSE(engine::isRenderPathAvailable(RenderPath::neon));
    EXPECT_NE(engine::fastestRenderPath(), RenderPath::plain);
#elif defined(__aarch64__)
    EXPECT_TRUE(engine::isRenderPathAvailable(RenderPath::neon));
    EXPECT_FALSE(engine::isRenderPathAvailable(RenderPath::sse2));
    EXPECT_EQ(engine::fastestRenderPath(), RenderPath::neon);
#endif
}

TEST(RenderPathTest, TheFastestPathIsTheWidestAvailable) {
    for (std::size_t wider = static_cast<std::size_t>(engine::fastestRenderPath()) + 1; wider < allPaths.size();
         ++wider) {
        EXPECT_FALSE(engine::isRenderPathAvailable(allPaths[wider])) << engine::renderPathName(allPaths[wider]);
    }
}

struct RequestCase {
    const char* name;
    // nullptr for no request.
    const char* requested;
    // The path it gives where available; the fastest one otherwise.
    std::optional<RenderPath> path;
};

class RenderSettingsTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RenderSettingsTest, ARequestedPathIsTakenWhereAvailableElseTheFastest) {
    const RequestCase& request = GetParam();
    const engine::RenderSettings settings = engine::renderSettingsFor(request.requested);
    const bool taken = request.path && engine::isRenderPathAvailable(*request.path);
    EXPECT_EQ(settings.path, taken ? *request.path : engine::fastestRenderPath());
    EXPECT_EQ(settings.shortcuts, engine::Shortcuts::all);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RenderSettingsTest,
    ::testing::Values(RequestCase{"None", nullptr, std::nullopt}, RequestCase{"Plain", "plain", RenderPath::plain},
                      RequestCase{"Sse2", "sse2", RenderPath::sse2}, RequestCase{"Avx2", "avx2", RenderPath::avx2},
                      RequestCase{"Avx512", "avx512", RenderPath::avx512},
                      RequestCase{"Neon", "neon", RenderPath::neon}, RequestCase{"Unknown", "avx1024", std::nullopt},
                      RequestCase{"WrongCase", "PLAIN", std::nullopt}, RequestCase{"Empty", "", std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
