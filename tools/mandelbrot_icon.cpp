// The application's icon: the set as the engine draws it, filled with one of the drawing's band colours and outlined
// with another, transparent around it, so that it reads on light and dark panels alike. Written as a PNG file of one
// size, or as the raw pixels of several sizes in a C++ source that the program compiles in.
#include <QImage>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BitmapSurface.h"
#include "engine/NoProgress.h"
#include "engine/Renderer.h"
#include "rtl/Bitmap.h"

namespace {

// The whole set, its antenna's tip included, with room around it for the outline.
constexpr engine::ViewWindow iconView = {-2.1, 0.7, -1.4, 1.4};
// The fill, the drawing's bright yellow (points that escape at step 56), and the outline, its colour of the quickest
// escape (nearly black): 235 and 5 in luminance, so that one of them stands out on any panel.
constexpr int fillEscape = 56;
constexpr int outlineEscape = 1;

// Where picture pixel x, y is kept: row by row.
[[nodiscard]] std::size_t pixelIndex(int x, int y) {
    return static_cast<std::size_t>(y) * engine::gridSize + static_cast<std::size_t>(x);
}

int usage() {
    std::fputs("usage: mandelbrot-icon SIZE FILE.png | mandelbrot-icon --source FILE.cpp SIZE...  (SIZE 1 to 500)\n",
               stderr);
    return 2;
}

// For each picture pixel, its distance to the nearest point of the set in pixels (0 inside it), by the 3-4 chamfer
// of two passes, within 6 % of the true distance.
std::vector<int> distancesToTheSet() {
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    engine::BitmapSurface surface(bitmap);
    engine::NoProgress progress;
    // The plain loop: every path draws the same picture, and the build needs no speed.
    engine::drawView(iconView, surface, progress, engine::RenderSettings{});
    constexpr int size = engine::gridSize;
    constexpr int far = 1 << 20;
    std::vector<int> chamfer(pixelIndex(0, size));
    const auto at = pixelIndex;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            chamfer[at(x, y)] = bitmap.pixel(x, y) == engine::bandColor(engine::iterationLimit) ? 0 : far;
        }
    }
    const auto relax = [&](int x, int y, int dx, int dy, int step) {
        const int nx = x + dx;
        const int ny = y + dy;
        if (nx >= 0 && nx < size && ny >= 0 && ny < size) {
            chamfer[at(x, y)] = std::min(chamfer[at(x, y)], chamfer[at(nx, ny)] + step);
        }
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            relax(x, y, -1, 0, 3);
            relax(x, y, 0, -1, 3);
            relax(x, y, -1, -1, 4);
            relax(x, y, 1, -1, 4);
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        for (int x = size - 1; x >= 0; --x) {
            relax(x, y, 1, 0, 3);
            relax(x, y, 0, 1, 3);
            relax(x, y, 1, 1, 4);
            relax(x, y, -1, 1, 4);
        }
    }
    return chamfer;
}

// How much of the picture's pixels 0 to gridSize - 1 falls into icon pixel `index` of `size`, by area.
std::vector<double> coverage(int index, int size) {
    std::vector<double> weights(static_cast<std::size_t>(engine::gridSize));
    const double scale = static_cast<double>(engine::gridSize) / size;
    const double from = index * scale;
    const double to = (index + 1) * scale;
    for (int pixel = static_cast<int>(from); pixel < engine::gridSize && pixel < to; ++pixel) {
        weights[static_cast<std::size_t>(pixel)] = (std::min(to, pixel + 1.0) - std::max(from, 1.0 * pixel)) / scale;
    }
    return weights;
}

// The icon at one size, 0xAARRGGBB not premultiplied: the set in the fill colour with an outline a pixel wide at the
// small sizes (a 32nd of the size at the large ones), each icon pixel the mean of the picture pixels it covers, by
// area. (Qt's smooth scaling takes in some of the neighbours too, which blurs the outline into the fill.)
QImage iconAt(const std::vector<int>& chamfer, int size) {
    constexpr int gridSize = engine::gridSize;
    const double outline = std::max(1.0, size / 32.0) * gridSize / size;
    const rtl::Color fill = engine::bandColor(fillEscape);
    const rtl::Color edge = engine::bandColor(outlineEscape);
    std::vector<std::vector<double>> weights;
    weights.reserve(static_cast<std::size_t>(size));
    for (int index = 0; index < size; ++index) {
        weights.push_back(coverage(index, size));
    }
    QImage icon(size, size, QImage::Format_ARGB32);
    for (int iconY = 0; iconY < size; ++iconY) {
        for (int iconX = 0; iconX < size; ++iconX) {
            // Premultiplied sums: red, green, blue, alpha.
            double sums[4] = {};
            for (int y = 0; y < gridSize; ++y) {
                const double rowWeight = weights[static_cast<std::size_t>(iconY)][static_cast<std::size_t>(y)];
                if (rowWeight == 0) {
                    continue;
                }
                for (int x = 0; x < gridSize; ++x) {
                    const double weight =
                        rowWeight * weights[static_cast<std::size_t>(iconX)][static_cast<std::size_t>(x)];
                    const int distance = chamfer[pixelIndex(x, y)];
                    if (weight == 0 || distance > 3 * outline) {
                        continue;
                    }
                    const rtl::Color color = distance == 0 ? fill : edge;
                    sums[0] += weight * (color & 0xFFU);
                    sums[1] += weight * ((color >> 8U) & 0xFFU);
                    sums[2] += weight * ((color >> 16U) & 0xFFU);
                    sums[3] += weight * 255;
                }
            }
            const int alpha = static_cast<int>(std::lround(sums[3]));
            const auto channel = [&](double sum) {
                return alpha == 0 ? 0 : std::clamp(static_cast<int>(std::lround(sum * 255 / sums[3])), 0, 255);
            };
            icon.setPixel(iconX, iconY, qRgba(channel(sums[0]), channel(sums[1]), channel(sums[2]), alpha));
        }
    }
    // A window's icon goes through Qt's premultiplied pixmaps on its way to the window manager: colours it cannot
    // hold at an edge's alpha are rounded to ones it can, so that the window shows what the theme shows.
    return icon.convertToFormat(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_ARGB32);
}

bool readSize(std::string_view text, int& size) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc{} && end == text.data() + text.size() && size >= 1 && size <= engine::gridSize;
}

// The pictures as arrays of a C++ source, for the window's icon without a PNG to decode at start-up.
bool writeSource(const std::string& fileName, const std::vector<int>& chamfer, const std::vector<int>& sizes) {
    std::ofstream source(fileName);
    source << "// The application's icon at the sizes a window manager takes from a window, drawn by mandelbrot-icon.\n"
              "#include \"data/ApplicationIcon.h\"\n\n#include <array>\n#include <cstdint>\n\nnamespace {\n";
    char hex[16];
    for (const int size : sizes) {
        const QImage icon = iconAt(chamfer, size);
        source << "\nconstexpr std::array<std::uint32_t, " << size * size << "> picture" << size << " = {";
        for (int y = 0; y < size; ++y) {
            source << "\n   ";
            for (int x = 0; x < size; ++x) {
                std::snprintf(hex, sizeof hex, " 0x%08X,", static_cast<unsigned>(icon.pixel(x, y)));
                source << hex;
            }
        }
        source << "\n};\n";
    }
    source << "\nconstexpr std::array<vcl::IconPicture, " << sizes.size() << "> pictures = {{";
    for (const int size : sizes) {
        source << "\n    {" << size << ", picture" << size << ".data()},";
    }
    source << "\n}};\n\n}  // namespace\n\nstd::span<const vcl::IconPicture> applicationIcon() {\n"
              "    return pictures;\n}\n";
    source.close();
    return static_cast<bool>(source);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() >= 3 && arguments[0] == "--source") {
        std::vector<int> sizes(arguments.size() - 2);
        for (std::size_t index = 0; index < sizes.size(); ++index) {
            if (!readSize(arguments[index + 2], sizes[index])) {
                return usage();
            }
        }
        if (!writeSource(argv[2], distancesToTheSet(), sizes)) {
            std::fprintf(stderr, "mandelbrot-icon: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    int size = 0;
    if (arguments.size() != 2 || !readSize(arguments[0], size)) {
        return usage();
    }
    if (!iconAt(distancesToTheSet(), size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "mandelbrot-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
