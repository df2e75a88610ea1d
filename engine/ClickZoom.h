// The click zoom: a mouse press on the picture recentres and rescales the view window.
#pragma once

#include "engine/ViewWindow.h"

namespace engine {

enum class MouseButton { left, right, middle };

// The four new bound texts for a press of `button` at (x, y) on a control of width × height.
// Throws the conversion errors of the current texts, and EOverflow when a new bound leaves the double range.
[[nodiscard]] BoundTexts zoomView(const BoundTexts& current, MouseButton button, int x, int y, int width, int height);

}  // namespace engine
