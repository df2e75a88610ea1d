// The view a picture remembers: what mandelbrot-render keeps in a picture's texts, and reads back from a PNG of
// its own to draw the view again.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/BandRenderer.h"
#include "engine/ViewWindow.h"

namespace tools {

struct PictureView {
    // The bounds as they were given, with "." as the decimal separator: they read back to the same values.
    engine::BoundTexts bounds;
    engine::PictureSize size;
    int iterations = engine::iterationLimit;
    // The arithmetic of the drawing.
    std::string arithmetic = "double";
};

// The texts that keep the view, key and value, and the program's name and version ("Software").
[[nodiscard]] std::vector<std::pair<std::string, std::string>> viewTexts(const PictureView& view);

// The view that a PNG file of ours remembers. Throws std::runtime_error with a message that says what is wrong: the
// file cannot be read, is no PNG file, is damaged, or is a PNG file without a view of this program's.
[[nodiscard]] PictureView readPictureView(const std::string& fileName);

}  // namespace tools
