// The instruction-set paths of the escape iteration and the choice between them.
#include "engine/RenderPath.h"

#include <array>
#include <cstdlib>

namespace engine {
namespace {

constexpr std::array pathNames{std::string_view{"plain"}, std::string_view{"sse2"}, std::string_view{"avx2"},
                               std::string_view{"avx512"}, std::string_view{"neon"}};

RenderSettings settingsFromEnvironment() {
    RenderSettings settings{fastestRenderPath()};
    if (const char* name = std::getenv("MANDELBROT_RENDER_PATH")) {
        if (const auto path = parseRenderPath(name); path && isRenderPathAvailable(*path)) {
            settings.path = *path;
        }
    }
    return settings;
}

}  // namespace

std::string_view renderPathName(RenderPath path) {
    return pathNames.at(static_cast<std::size_t>(path));
}

std::optional<RenderPath> parseRenderPath(std::string_view name) {
    for (std::size_t index = 0; index < pathNames.size(); ++index) {
        if (pathNames[index] == name) {
            return static_cast<RenderPath>(index);
        }
    }
    return std::nullopt;
}

bool isRenderPathAvailable(RenderPath path) {
    switch (path) {
    case RenderPath::plain:
        return true;
#if defined(__x86_64__)
    case RenderPath::sse2:
        return true;
    case RenderPath::avx2:
        return __builtin_cpu_supports("avx2") != 0;
    case RenderPath::avx512:
        return __builtin_cpu_supports("avx512f") != 0;
    case RenderPath::neon:
        return false;
#elif defined(__aarch64__)
    // Advanced SIMD is part of every AArch64 processor.
    case RenderPath::neon:
        return true;
    case RenderPath::sse2:
    case RenderPath::avx2:
    case RenderPath::avx512:
        return false;
#else
    case RenderPath::sse2:
    case RenderPath::avx2:
    case RenderPath::avx512:
    case RenderPath::neon:
        return false;
#endif
    }
    return false;
}

RenderPath fastestRenderPath() {
    for (const RenderPath path : {RenderPath::avx512, RenderPath::avx2, RenderPath::sse2, RenderPath::neon}) {
        if (isRenderPathAvailable(path)) {
            return path;
        }
    }
    return RenderPath::plain;
}

RenderSettings defaultRenderSettings() {
    static const RenderSettings settings = settingsFromEnvironment();
    return settings;
}

}  // namespace engine
