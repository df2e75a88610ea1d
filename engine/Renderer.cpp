// The plain escape-time renderer.
#include "engine/Renderer.h"

namespace engine {

double gridCoordinate(double min, double max, int index) {
    // Formed in long double so that bounds near the double range do not overflow to infinity
    // on the way (max - min of -1E308 and 1E308), which would turn the product with 0 into NaN.
    const long double range = static_cast<long double>(max) - static_cast<long double>(min);
    return static_cast<double>(range * index / (gridSize - 1) + static_cast<long double>(min));
}

int escapeCount(double p, double q) {
    double x = 0.0;
    double y = 0.0;
    int k = 0;
    do {
        ++k;
        const double oldX = x;
        x = (x * x - y * y) + p;
        y = (2.0 * oldX) * y + q;
    } while (!(x * x + y * y > escapeThreshold) && k < iterationLimit);
    return k;
}

rtl::Color bandColor(int escapeCount) {
    if (escapeCount >= iterationLimit) {
        return 0;
    }
    // The channels are the low bytes of the integer results, so they wrap below zero.
    const auto red = static_cast<rtl::Color>(2 - escapeCount / 4) & 0xFFU;
    const auto green = static_cast<rtl::Color>(6 - escapeCount / 8) & 0xFFU;
    const rtl::Color blue = 10;
    return red | (green << 8U) | (blue << 16U);
}

int progressPosition(int column) { return (column * 100 + gridSize / 2) / gridSize; }

DrawStats drawView(const ViewWindow& view, PictureSurface& surface, ProgressIndicator& progress) {
    DrawStats stats;
    for (int x = 0; x < gridSize; ++x) {
        const double p = gridCoordinate(view.pMin, view.pMax, x);
        for (int y = 0; y < gridSize; ++y) {
            const double q = gridCoordinate(view.qMin, view.qMax, y);
            const int k = escapeCount(p, q);
            stats.iterations += k;
            surface.setPixel(x, y, bandColor(k));
        }
        progress.setPosition(progressPosition(x));
    }
    return stats;
}

DrawStats drawMandelbrot(const BoundTexts& texts, PictureSurface& surface, ProgressIndicator& progress) {
    return drawView(readViewWindow(texts), surface, progress);
}

}  // namespace engine
