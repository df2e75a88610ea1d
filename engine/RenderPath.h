// The instruction-set paths of the escape iteration and the choice between them.
#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Every path draws the same picture; they differ only in speed.
enum class RenderPath { plain, sse2, avx2, avx512, neon };

struct RenderSettings {
    RenderPath path = RenderPath::plain;
    // Exact short cuts for points known to stay bounded (vector paths only).
    bool shortcuts = true;
};

[[nodiscard]] std::string_view renderPathName(RenderPath path);
[[nodiscard]] std::optional<RenderPath> parseRenderPath(std::string_view name);
// True when this build has the path and this processor can run it.
[[nodiscard]] bool isRenderPathAvailable(RenderPath path);
[[nodiscard]] RenderPath fastestRenderPath();
// The settings of a drawing in the program: the path named by the user (the program and the headless
// renderer read it from MANDELBROT_RENDER_PATH) when it is available, the fastest path otherwise, also
// for no name; short cuts on.
[[nodiscard]] RenderSettings renderSettingsFor(const char* requestedPath);

}  // namespace engine
