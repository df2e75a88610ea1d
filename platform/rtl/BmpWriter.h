// The Windows BMP format: 24 bits per pixel, BI_RGB, bottom-up rows padded to four bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace rtl {

class Bitmap;
class FileStream;

[[nodiscard]] std::vector<std::uint8_t> encodeBmp(const Bitmap& bitmap);
void writeBmp(const Bitmap& bitmap, FileStream& stream);

}  // namespace rtl
