// The table of picture formats, the one list of them: each row names a format, says how its file stores a picture,
// what it holds at most and what the help says of it, and makes its writer. The command line, the help and with it
// the manual page, and the tests (through the help) take the formats from here.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "PictureWriter.h"

namespace rtl {
class FileStream;
}

namespace tools {

struct PictureFormat {
    // The name, as --help gives it; the suffix of the file names written in the format, matched in any case.
    std::string_view name;
    std::string_view suffix;
    // What the file holds of each pixel, and what it holds at most: the line of --help.
    std::string_view help;
    // Whether a picture of that size fits in the format; where not, what it holds at most, for the error.
    bool (*holds)(engine::PictureSize size);
    std::string_view limit;
    // Writes the file's start into the stream and returns the writer of the rest.
    std::unique_ptr<PictureWriter> (*makeWriter)(rtl::FileStream& stream, const PictureDescription& picture);
};

// Every format; the first is the one of a name that ends in no format's suffix.
[[nodiscard]] std::span<const PictureFormat> pictureFormats();
// The format of a file name by its suffix, in any case.
[[nodiscard]] const PictureFormat& pictureFormatFor(std::string_view fileName);
// The format --format names, by its name in lower case ("png"); none for another name.
[[nodiscard]] const PictureFormat* pictureFormatNamed(std::string_view name);
// "bmp or png": the names --format takes.
[[nodiscard]] std::string pictureFormatNames();

}  // namespace tools
