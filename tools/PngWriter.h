// A picture as a PNG file: indexed colour where the picture's colours fit in a palette, else 8-bit RGB; its texts in
// tEXt chunks; its image data deflated piece by piece on the drawing threads and joined into one zlib stream.
#pragma once

#include <memory>

#include "PictureWriter.h"

namespace rtl {
class FileStream;
}

namespace tools {

[[nodiscard]] std::unique_ptr<PictureWriter> makePngWriter(rtl::FileStream& stream, const PictureDescription& picture);

}  // namespace tools
