// A picture written through the formats' writers with a rule of colours of its own, for the tests of what the
// program's colours do not reach: more colours than a palette holds.
//
//   write_picture RULE PMIN PMAX QMIN QMAX WIDTH HEIGHT FILE   (bounds with a full stop)
//
// RULE is "band", the band colours, or "many": count k has red k mod 256, green k / 256 and blue 64, a colour of
// its own for each of the 501 counts.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "PictureFile.h"
#include "engine/BandRenderer.h"
#include "engine/RenderPath.h"

namespace {

class ToTheEnd final : public engine::DrawingWatch {
public:
    bool keepDrawing(double /*done*/) override { return true; }
};

tools::PictureColors colorsOf(const std::string& rule) {
    if (rule == "band") {
        return tools::bandPictureColors();
    }
    std::vector<rtl::Color> colors;
    for (rtl::Color count = 0; count <= engine::iterationLimit; ++count) {
        constexpr rtl::Color blue = 64;
        colors.push_back((count & 0xFFU) | (count >> 8U << 8U) | (blue << 16U));
    }
    return tools::pictureColors(colors);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fputs("usage: write_picture RULE PMIN PMAX QMIN QMAX WIDTH HEIGHT FILE\n", stderr);
        return 2;
    }
    try {
        const engine::ViewWindow view{std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr),
                                      std::strtod(argv[4], nullptr), std::strtod(argv[5], nullptr)};
        const engine::PictureSize size{std::stoi(argv[6]), std::stoi(argv[7])};
        tools::PictureFile file(argv[8], tools::pictureFormatFor(argv[8]));
        file.start({size, colorsOf(argv[1]), {}});
        tools::PictureWriter& writer = file.writer();
        ToTheEnd watch;
        constexpr int threads = 3;
        static_cast<void>(engine::drawPicture(
            view, size, {engine::renderSettingsFor(nullptr), threads, writer.rowOrder(), writer.countValues(), {}},
            writer, watch));
        file.finish();
        file.commit();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_picture: %s\n", error.what());
        return 1;
    }
    return 0;
}
