// The application's icon at one size: the engine's picture of the whole set, scaled down and written as PNG.
#include <QImage>
#include <QString>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "engine/BitmapSurface.h"
#include "engine/NoProgress.h"
#include "engine/Renderer.h"
#include "rtl/Bitmap.h"

namespace {

// The whole set, its antenna fading out at the left edge, in a square that it nearly fills.
constexpr engine::ViewWindow iconView = {-1.9, 0.6, -1.25, 1.25};

int usage() {
    std::fputs("usage: mandelbrot-icon SIZE FILE.png  (SIZE from 1 to 500)\n", stderr);
    return 2;
}

QImage drawSet() {
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    engine::BitmapSurface surface(bitmap);
    engine::NoProgress progress;
    // The plain loop: every path draws the same picture, and the build needs no speed.
    engine::drawView(iconView, surface, progress, engine::RenderSettings{});

    QImage picture(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const rtl::Color color = bitmap.pixel(x, y);
            picture.setPixel(x, y,
                             qRgb(static_cast<int>(color & 0xFFU), static_cast<int>((color >> 8U) & 0xFFU),
                                  static_cast<int>((color >> 16U) & 0xFFU)));
        }
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return usage();
    }
    const std::string_view sizeText = argv[1];
    int size = 0;
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (error != std::errc{} || end != sizeText.data() + sizeText.size() || size < 1 || size > engine::gridSize) {
        return usage();
    }

    // Qt's smooth scaling averages every picture pixel that falls into an icon pixel.
    const QImage icon = drawSet().scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "mandelbrot-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
