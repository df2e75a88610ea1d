// The table of picture formats. A new format is its writer, a row here and its source in tools/CMakeLists.txt.
#include "PictureFormats.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "BmpPictureWriter.h"
#include "PngWriter.h"
#include "rtl/BmpWriter.h"

namespace tools {
namespace {

bool anySize(engine::PictureSize /*size*/) {
    return true;
}

bool bmpHolds(engine::PictureSize size) {
    return rtl::bmpFileSize(size.width, size.height).has_value();
}

constexpr std::array formats{
    PictureFormat{"BMP", ".bmp",
                  "24-bit colour, the window's own format, for a FILE of any other name; 4 GiB at most, about 37800 "
                  "x 37800 pixels",
                  &bmpHolds, "4 GiB at most", &makeBmpPictureWriter},
    PictureFormat{"PNG", ".png",
                  "the palette of the picture's colours where they fit in 256 entries, else 8-bit RGB; its view in "
                  "text chunks, which --view-of reads; any size",
                  &anySize, "", &makePngWriter},
};

bool endsWith(std::string_view name, std::string_view suffix) {
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return name.size() >= suffix.size() && std::equal(name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                                                      name.end(), suffix.begin(), suffix.end(), same);
}

}  // namespace

std::span<const PictureFormat> pictureFormats() {
    return formats;
}

const PictureFormat& pictureFormatFor(std::string_view fileName) {
    const auto* const found = std::find_if(
        formats.begin(), formats.end(), [&](const PictureFormat& format) { return endsWith(fileName, format.suffix); });
    return found == formats.end() ? formats.front() : *found;
}

}  // namespace tools
