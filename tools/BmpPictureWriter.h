// A picture as a 24-bit BMP file: its rows from the bottom, blue, green and red, padded to four bytes.
#pragma once

#include <memory>

#include "PictureWriter.h"

namespace rtl {
class FileStream;
}

namespace tools {

[[nodiscard]] std::unique_ptr<PictureWriter> makeBmpPictureWriter(rtl::FileStream& stream,
                                                                  const PictureDescription& picture);

}  // namespace tools
