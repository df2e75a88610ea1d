// The table of render paths: the one place that names them, knows which this processor runs, and runs them.
#include "engine/RenderPath.h"

#include <array>

#include "engine/EscapeKernel.h"

namespace engine {
namespace {

struct PathEntry {
    std::string_view name;
    bool (*available)();
    void (*escapeColumns)(const ColumnsInput& input, ColumnSink& sink);
};

bool always() {
    return true;
}

#if defined(__x86_64__)
bool hasAvx2() {
    return static_cast<bool>(__builtin_cpu_supports("avx2"));
}

bool hasAvx512() {
    return static_cast<bool>(__builtin_cpu_supports("avx512f"));
}
#endif

bool never() {
    return false;
}

// A path this build lacks is named but never available.
#if defined(__x86_64__)
constexpr PathEntry sse2{"sse2", &always, &escapeColumnsSse2};
constexpr PathEntry avx2{"avx2", &hasAvx2, &escapeColumnsAvx2};
constexpr PathEntry avx512{"avx512", &hasAvx512, &escapeColumnsAvx512};
#else
constexpr PathEntry sse2{"sse2", &never, &escapeColumnsPlain};
constexpr PathEntry avx2{"avx2", &never, &escapeColumnsPlain};
constexpr PathEntry avx512{"avx512", &never, &escapeColumnsPlain};
#endif
#if defined(__aarch64__)
// Advanced SIMD is part of every AArch64 processor.
constexpr PathEntry neon{"neon", &always, &escapeColumnsNeon};
#else
constexpr PathEntry neon{"neon", &never, &escapeColumnsPlain};
#endif

// In the order of RenderPath.
constexpr std::array paths{PathEntry{"plain", &always, &escapeColumnsPlain}, sse2, avx2, avx512, neon};

static_assert(paths[static_cast<std::size_t>(RenderPath::neon)].name == "neon");

const PathEntry& entry(RenderPath path) {
    return paths.at(static_cast<std::size_t>(path));
}

}  // namespace

std::string_view renderPathName(RenderPath path) {
    return entry(path).name;
}

std::optional<RenderPath> parseRenderPath(std::string_view name) {
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (paths[index].name == name) {
            return static_cast<RenderPath>(index);
        }
    }
    return std::nullopt;
}

bool isRenderPathAvailable(RenderPath path) {
    return entry(path).available();
}

RenderPath fastestRenderPath() {
    for (const RenderPath path : {RenderPath::avx512, RenderPath::avx2, RenderPath::sse2, RenderPath::neon}) {
        if (isRenderPathAvailable(path)) {
            return path;
        }
    }
    return RenderPath::plain;
}

RenderSettings renderSettingsFor(const char* requestedPath) {
    if (requestedPath != nullptr) {
        if (const auto path = parseRenderPath(requestedPath); path && isRenderPathAvailable(*path)) {
            return RenderSettings{*path};
        }
    }
    return RenderSettings{fastestRenderPath()};
}

void escapeColumns(RenderPath path, const ColumnsInput& input, ColumnSink& sink) {
    entry(path).escapeColumns(input, sink);
}

}  // namespace engine
