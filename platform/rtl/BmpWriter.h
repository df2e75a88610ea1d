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

// A BMP file written row by row, for pictures too large to hold whole: the header, then each row as it comes, the
// bottom row first, gathered into writes of a megabyte or more.
class BmpRowWriter {
public:
    // Throws std::length_error where the picture is too large for a BMP file.
    BmpRowWriter(FileStream& stream, int width, int height);

    // The row's red, green and blue bytes, pixel by pixel from the left.
    void writeRow(const std::uint8_t* rgb);
    // Writes what is gathered, once every row is written.
    void finish();

private:
    FileStream& stream_;
    std::size_t pixelBytes_;
    std::size_t rowBytes_;
    // The bytes not yet written, as the file holds them: blue, green, red, each row padded with zeros.
    std::vector<std::uint8_t> gathered_;
};

}  // namespace rtl
