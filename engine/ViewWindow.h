// The view window: four bounds of a rectangle of the complex plane and their texts.
#pragma once

#include <array>
#include <string>

namespace engine {

struct ViewWindow {
    double pMin = 0.0;
    double pMax = 0.0;
    double qMin = 0.0;
    double qMax = 0.0;
};

// P min, P max, Q min, Q max, in that order.
using BoundTexts = std::array<std::string, 4>;

// Converts in order; the first text that fails ends with its error.
[[nodiscard]] ViewWindow readViewWindow(const BoundTexts& texts);
[[nodiscard]] BoundTexts writeViewWindow(const ViewWindow& view);

}  // namespace engine
