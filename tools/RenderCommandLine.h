// The headless renderer's command line: its options, its help and its version.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "PictureFormats.h"
#include "engine/BandRenderer.h"
#include "engine/ViewWindow.h"
#include "engine/exact/ExactView.h"

namespace tools {

// --arithmetic: the double loop where it tells the grid's points apart, else the exact one; or either.
enum class Arithmetic { automatic, doubles, exact };

// The drawing the command line asks for.
struct RenderRequest {
    // The option's, or else that of the C library's locale from the environment.
    std::string decimalSeparator;
    engine::BoundTexts bounds;
    // "-" for standard output.
    std::string fileName;
    // --format's row of the table of formats, or none where the name's suffix tells it.
    const PictureFormat* format = nullptr;
    // --size: the width, and the height or 0, where it follows from the view so that the pixels are square.
    int width = engine::gridSize;
    int height = engine::gridSize;
    bool sizeGiven = false;
    // --view-of: the PNG file whose view is drawn again, in place of the bounds.
    std::string viewOf;
    // --threads, or 0 for one per processor that the process may run on.
    int threads = 0;
    // --iterations: the count at which a point is taken to stay.
    int iterations = engine::iterationLimit;
    bool iterationsGiven = false;
    Arithmetic arithmetic = Arithmetic::automatic;
    bool quiet = false;
};

// The drawing, or the exit status once the command line has been answered: the help or the version on standard
// output (0, or 1 where it cannot be written), a usage error on standard error (2).
[[nodiscard]] std::variant<RenderRequest, int> readCommandLine(int argc, const char* const* argv);

// The picture's size for the view that the bounds give, its height from their doubles or, with exact arithmetic, from
// their exact values; or, as a usage error on standard error (2), where --size with a width alone makes no height in
// range, or where a BMP file cannot hold the picture.
[[nodiscard]] std::variant<engine::PictureSize, int> pictureSize(const RenderRequest& request,
                                                                 const engine::ViewWindow& view,
                                                                 const engine::exact::ExactBounds& bounds);

// Whether the exact arithmetic draws the picture of that size: asked for, or where the doubles do not tell the
// grid's neighbouring points apart.
[[nodiscard]] bool drawsExactly(const RenderRequest& request, const engine::ViewWindow& view,
                                const engine::exact::ExactBounds& bounds, engine::PictureSize size);

// The bits of the exact arithmetic for the picture; or none, once a usage error on standard error (status 2) has
// said that the view is deeper than they reach.
[[nodiscard]] std::optional<int> exactPrecision(const engine::exact::ExactBounds& bounds, engine::PictureSize size);

// The file's format: --format's, or the name's.
[[nodiscard]] const PictureFormat& pictureFormat(const RenderRequest& request);

// --threads, at most the number of processors in the process's affinity mask; or that number.
[[nodiscard]] int drawingThreads(const RenderRequest& request);

}  // namespace tools
