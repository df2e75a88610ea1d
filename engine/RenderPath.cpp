// The table of render paths: the one list of them. Each row names a path, says whether this processor has it
// and holds its kernel; everything else that knows the paths (the tests, the benchmark, the help and the
// manual pages, the scripts) takes them from here.
#include "engine/RenderPath.h"

#include <algorithm>
#include <array>

#include "engine/EscapeKernel.h"

namespace engine {

// Each path's kernel, in its EscapeKernel<Set>.cpp.
extern const PathKernel plainKernel;
extern const PathKernel sse2Kernel;
extern const PathKernel avx2Kernel;
extern const PathKernel avx512Kernel;
extern const PathKernel neonKernel;

namespace {

struct Row {
    std::string_view name;
    bool (*available)();
    const PathKernel* kernel;
};

bool always() {
    return true;
}

bool never() {
    return false;
}

// The part of a row that only its own machine compiles: there whether the processor has the path, and its
// kernel; on other machines the path is named but never available.
#if defined(__x86_64__)
#define ENGINE_ON_X86_64(available, kernel) available, kernel
#else
#define ENGINE_ON_X86_64(available, kernel) &never, &plainKernel
#endif
#if defined(__aarch64__)
#define ENGINE_ON_AARCH64(available, kernel) available, kernel
#else
#define ENGINE_ON_AARCH64(available, kernel) &never, &plainKernel
#endif

// From the slowest path to the fastest: unless the user names one, the last that the processor has draws.
constexpr std::array rows{
    Row{"plain", &always, &plainKernel},
    Row{"sse2", ENGINE_ON_X86_64(&always, &sse2Kernel)},
    Row{"avx2", ENGINE_ON_X86_64([] { return __builtin_cpu_supports("avx2") != 0; }, &avx2Kernel)},
    Row{"avx512", ENGINE_ON_X86_64([] { return __builtin_cpu_supports("avx512f") != 0; }, &avx512Kernel)},
    // Advanced SIMD is part of every AArch64 processor.
    Row{"neon", ENGINE_ON_AARCH64(&always, &neonKernel)},
};

#undef ENGINE_ON_X86_64
#undef ENGINE_ON_AARCH64

static_assert(rows[RenderPath::plain.row()].name == "plain");

const Row& rowOf(RenderPath path) {
    return rows.at(path.row());
}

}  // namespace

std::span<const RenderPath> renderPaths() {
    static constexpr std::array<RenderPath, rows.size()> paths = [] {
        std::array<RenderPath, rows.size()> all{};
        for (std::size_t row = 0; row < all.size(); ++row) {
            all.at(row).row_ = row;
        }
        return all;
    }();
    return paths;
}

std::string_view renderPathName(RenderPath path) {
    return rowOf(path).name;
}

std::string renderPathList() {
    const auto paths = renderPaths();
    std::string list;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (index > 0) {
            list += index + 1 == paths.size() ? " or " : ", ";
        }
        list += renderPathName(paths[index]);
    }
    return list;
}

std::optional<RenderPath> parseRenderPath(std::string_view name) {
    const auto paths = renderPaths();
    const auto path = std::ranges::find(paths, name, &renderPathName);
    if (path == paths.end()) {
        return std::nullopt;
    }
    return *path;
}

bool isRenderPathAvailable(RenderPath path) {
    return rowOf(path).available();
}

RenderPath fastestRenderPath() {
    const auto paths = renderPaths();
    // Plain, the first row, is always available.
    return *std::find_if(paths.rbegin(), paths.rend(), &isRenderPathAvailable);
}

RenderSettings renderSettingsFor(const char* requestedPath) {
    if (requestedPath != nullptr) {
        if (const auto path = parseRenderPath(requestedPath); path && isRenderPathAvailable(*path)) {
            return RenderSettings{*path};
        }
    }
    return RenderSettings{fastestRenderPath()};
}

const PathKernel& kernelOf(RenderPath path) {
    return *rowOf(path).kernel;
}

void escapeColumns(RenderPath path, const ColumnsInput& input, ColumnSink& sink) {
    kernelOf(path).escapeColumns(input, sink);
}

ColumnCounter::~ColumnCounter() = default;

std::unique_ptr<ColumnCounter> makeColumnCounter(RenderPath path) {
    return kernelOf(path).makeCounter();
}

}  // namespace engine
