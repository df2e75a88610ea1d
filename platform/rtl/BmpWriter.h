// The Windows BMP format: 24 bits per pixel, BI_RGB, bottom-up rows padded to four bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rtl {

class Bitmap;
class FileStream;

[[nodiscard]] std::vector<std::uint8_t> encodeBmp(const Bitmap& bitmap);
void writeBmp(const Bitmap& bitmap, FileStream& stream);

// The size of the BMP file of a picture of that size, or none where it exceeds the format's 32-bit size fields.
[[nodiscard]] std::optional<std::uint32_t> bmpFileSize(int width, int height);

// The multiple of bytes each row of pixels is padded to, with zeros.
inline constexpr int bmpRowAlignment = 4;

// A BMP file written row by row, for pictures too large to hold whole: the header, then the rows as they come, the
// bottom row first, each in the file's own bytes (blue, green, red, padded with zeros to bmpRowAlignment), so that
// they go out as they are, in writes of a megabyte or more.
class BmpRowWriter {
public:
    // Throws std::length_error where the picture is too large for a BMP file.
    BmpRowWriter(FileStream& stream, int width, int height);

    // `count` rows in the file's bytes, one after another.
    void writeRows(const std::uint8_t* rows, int count);
    // Writes what is gathered, once every row is written.
    void finish();

private:
    FileStream& stream_;
    std::size_t rowBytes_;
    // The header, then rows too few for a write of their own.
    std::vector<std::uint8_t> gathered_;
};

}  // namespace rtl
