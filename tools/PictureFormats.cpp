// The table of picture formats. A new format is its writer, a row here and its source in tools/CMakeLists.txt.
#include "PictureFormats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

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

bool sameLetters(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool endsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && std::equal(name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                                                      name.end(), suffix.begin(), suffix.end(), &sameLetters);
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower;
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

const PictureFormat* pictureFormatNamed(std::string_view name) {
    const auto* const found = std::find_if(formats.begin(), formats.end(),
                                           [&](const PictureFormat& format) { return name == lowerCase(format.name); });
    return found == formats.end() ? nullptr : &*found;
}

std::string pictureFormatNames() {
    std::string names;
    for (std::size_t index = 0; index < formats.size(); ++index) {
        if (index > 0) {
            names += index + 1 == formats.size() ? " or " : ", ";
        }
        names += lowerCase(formats[index].name);
    }
    return names;
}

}  // namespace tools
