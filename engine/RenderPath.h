// The instruction-set paths of the escape iteration and the choice between them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// Every path draws the same picture; they differ only in speed. A path is a row of the table of paths in
// RenderPath.cpp, the one list of them.
class RenderPath {
public:
    // The plain loop, the table's first row: every processor has it.
    static const RenderPath plain;

    // The path's row in the table of paths.
    [[nodiscard]] constexpr std::size_t row() const { return row_; }

    friend constexpr bool operator==(RenderPath a, RenderPath b) = default;

private:
    friend std::span<const RenderPath> renderPaths();

    std::size_t row_ = 0;
};

inline constexpr RenderPath RenderPath::plain{};

// The exact short cuts of the vector paths, one bit each, so that each can be switched off on its own; none
// changes a count.
enum class Shortcuts : unsigned {
    none = 0U,
    // Points inside a disc around the cardioid's fixed point or the period-2 cycle, one that the iteration maps
    // into itself, count as never escaping.
    discs = 1U << 0U,
    // Orbits that come back exactly to a point they held count as never escaping.
    periodicity = 1U << 1U,
    // A row whose coordinate equals an earlier row's, or its exact negation, takes that row's counts.
    repeatedRows = 1U << 2U,
    all = discs | periodicity | repeatedRows,
};

[[nodiscard]] constexpr Shortcuts operator|(Shortcuts a, Shortcuts b) {
    return static_cast<Shortcuts>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Whether `set` holds every short cut of `wanted`.
[[nodiscard]] constexpr bool has(Shortcuts set, Shortcuts wanted) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(wanted)) == static_cast<unsigned>(wanted);
}

struct RenderSettings {
    RenderPath path = RenderPath::plain;
    Shortcuts shortcuts = Shortcuts::all;
};

// Every path in the order of the table, from the slowest to the fastest: those of every machine, whichever
// this build is for.
[[nodiscard]] std::span<const RenderPath> renderPaths();
[[nodiscard]] std::string_view renderPathName(RenderPath path);
// "plain, sse2 or avx2": the name of every path of the table, whichever this processor has.
[[nodiscard]] std::string renderPathList();
[[nodiscard]] std::optional<RenderPath> parseRenderPath(std::string_view name);
// True when this build has the path and this processor can run it.
[[nodiscard]] bool isRenderPathAvailable(RenderPath path);
[[nodiscard]] RenderPath fastestRenderPath();
// The settings of a drawing in the program: the path named by the user (the program and the headless
// renderer read it from MANDELBROT_RENDER_PATH) when it is available, the fastest path otherwise, also
// for no name; every short cut on.
[[nodiscard]] RenderSettings renderSettingsFor(const char* requestedPath);

}  // namespace engine
