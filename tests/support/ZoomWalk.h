// A seeded walk of mouse presses through the click zoom, in and out at random pixels of the 500 × 500
// picture, and the bound texts after each press.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/ClickZoom.h"
#include "engine/Renderer.h"
#include "engine/ViewWindow.h"

namespace zoomwalk {

inline constexpr int presses = 1000;
// A walk that reaches views whose texts a 113-bit intermediate would round differently (from the initial
// view, under a full-stop separator).
inline constexpr std::uint64_t seed = 81;

// The texts after each press, the zoom formed in Real, under the current decimal separator. A press zooms in
// or out at random (in once for every two presses out on average, so that the width wanders): out at a random
// pixel, in at the busiest of eight random pixels (the highest escape count short of the limit), as one looks
// for the edge of the set. It zooms out where the view has shrunk to a thousand steps of the texts' last
// digit, and in where it has grown wider than the initial view, so that every press changes the texts.
template <class Real = engine::Extended>
[[nodiscard]] std::vector<engine::BoundTexts> walk(const engine::BoundTexts& start, std::uint64_t walkSeed, int count) {
    constexpr int size = 500;
    std::mt19937_64 random(walkSeed);
    std::vector<engine::BoundTexts> texts;
    engine::BoundTexts current = start;
    for (int press = 0; press < count; ++press) {
        const engine::ViewWindow view = engine::readViewWindow(current);
        const double width = std::fmin(view.pMax - view.pMin, view.qMax - view.qMin);
        const double magnitude = std::fmax(std::fmax(std::fabs(view.pMin), std::fabs(view.qMin)), 1.0);
        const std::uint64_t draw = random();
        engine::MouseButton button = draw % 3 == 0   ? engine::MouseButton::left
                                     : draw % 3 == 1 ? engine::MouseButton::right
                                                     : engine::MouseButton::middle;
        if (width < 1e-11 * magnitude) {
            button = engine::MouseButton::right;
        } else if (width > 2.0) {
            button = engine::MouseButton::left;
        }
        int x = 0;
        int y = 0;
        int busiest = -1;
        for (int candidate = 0; candidate < 8; ++candidate) {
            const auto candidateX = static_cast<int>(random() % size);
            const auto candidateY = static_cast<int>(random() % size);
            const int escape = engine::escapeCount(view.pMin + (view.pMax - view.pMin) * candidateX / size,
                                                   view.qMin + (view.qMax - view.qMin) * candidateY / size);
            const int busy = escape == engine::iterationLimit ? 0 : escape;
            if (busiest < 0 || (button == engine::MouseButton::left && busy > busiest)) {
                x = candidateX;
                y = candidateY;
                busiest = busy;
            }
        }
        current = engine::zoomView<Real>(current, button, x, y, size, size);
        texts.push_back(current);
    }
    return texts;
}

}  // namespace zoomwalk
