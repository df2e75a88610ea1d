// The click zoom: a mouse press on the picture recentres and rescales the view window.
#pragma once

#include "engine/Extended.h"
#include "engine/ViewWindow.h"

namespace engine {

enum class MouseButton { left, right, middle };

// A new bound as it is stored; throws EOverflow when it has left the double range.
[[nodiscard]] double storedBound(double bound);

// The four new bound texts for a press of `button` at (x, y) on a control of width × height, formed in Real:
// Extended, the one arithmetic of every machine (a test may choose another).
// Throws the conversion errors of the current texts, and EOverflow when a new bound leaves the double range.
template <class Real = Extended>
[[nodiscard]] BoundTexts zoomView(const BoundTexts& current, MouseButton button, int x, int y, int width, int height) {
    const ViewWindow view = readViewWindow(current);
    const auto pMin = static_cast<Real>(view.pMin);
    const auto qMin = static_cast<Real>(view.qMin);
    const Real deltaP = static_cast<Real>(view.pMax) - pMin;
    const Real deltaQ = static_cast<Real>(view.qMax) - qMin;
    // Left zooms in fourfold (half-extent an eighth of the range); any other button zooms out twofold.
    const bool zoomIn = button == MouseButton::left;
    const auto zoomInDivisor = static_cast<Real>(8);
    const Real halfP = zoomIn ? deltaP / zoomInDivisor : deltaP;
    const Real halfQ = zoomIn ? deltaQ / zoomInDivisor : deltaQ;
    const Real centreP = deltaP * static_cast<Real>(x) / static_cast<Real>(width) + pMin;
    const Real centreQ = deltaQ * static_cast<Real>(y) / static_cast<Real>(height) + qMin;

    ViewWindow zoomed;
    zoomed.pMin = storedBound(static_cast<double>(centreP - halfP));
    zoomed.qMin = storedBound(static_cast<double>(centreQ - halfQ));
    zoomed.pMax = storedBound(static_cast<double>(centreP + halfP));
    zoomed.qMax = storedBound(static_cast<double>(centreQ + halfQ));
    return writeViewWindow(zoomed);
}

}  // namespace engine
