// The click-zoom arithmetic.
#include "engine/ClickZoom.h"

#include <cmath>

#include "rtl/Exception.h"

namespace engine {
namespace {
// Left zooms in fourfold (half-extent an eighth of the range); any other button zooms out twofold.
constexpr long double zoomInDivisor = 8.0L;

double storeBound(long double value) {
    const auto stored = static_cast<double>(value);
    if (!std::isfinite(stored)) {
        throw rtl::EOverflow();
    }
    return stored;
}
}  // namespace

BoundTexts zoomView(const BoundTexts& current, MouseButton button, int x, int y, int width, int height) {
    const ViewWindow view = readViewWindow(current);
    const long double pMin = view.pMin;
    const long double qMin = view.qMin;
    const long double deltaP = static_cast<long double>(view.pMax) - pMin;
    const long double deltaQ = static_cast<long double>(view.qMax) - qMin;
    const bool zoomIn = button == MouseButton::left;
    const long double halfP = zoomIn ? deltaP / zoomInDivisor : deltaP;
    const long double halfQ = zoomIn ? deltaQ / zoomInDivisor : deltaQ;
    const long double centreP = deltaP * x / width + pMin;
    const long double centreQ = deltaQ * y / height + qMin;

    ViewWindow zoomed;
    zoomed.pMin = storeBound(centreP - halfP);
    zoomed.qMin = storeBound(centreQ - halfQ);
    zoomed.pMax = storeBound(centreP + halfP);
    zoomed.qMax = storeBound(centreQ + halfQ);
    return writeViewWindow(zoomed);
}

}  // namespace engine
