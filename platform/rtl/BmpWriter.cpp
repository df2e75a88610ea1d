// Encodes a bitmap as a 24-bit bottom-up Windows BMP file.
#include "rtl/BmpWriter.h"

#include "rtl/Bitmap.h"
#include "rtl/FileStream.h"

#include <cstddef>
#include <limits>
#include <stdexcept>

namespace rtl {
namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::size_t infoHeaderSize = 40;
constexpr std::size_t pixelOffset = fileHeaderSize + infoHeaderSize;
constexpr std::uint16_t bitsPerPixel = 24;
constexpr std::uint32_t compressionRgb = 0;
// 96 dots per inch.
constexpr std::uint32_t pixelsPerMetre = 3780;

// Writes little-endian fields one after another into a buffer sized beforehand.
class FieldWriter {
public:
    explicit FieldWriter(std::vector<std::uint8_t>& buffer) : buffer_(buffer) {}

    void put16(std::uint16_t value) { put(value, 2); }
    void put32(std::uint32_t value) { put(value, 4); }
    void putSigned32(std::int32_t value) { put32(static_cast<std::uint32_t>(value)); }

private:
    void put(std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            buffer_[at_++] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

    std::vector<std::uint8_t>& buffer_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Bitmap& bitmap) {
    const int width = bitmap.width();
    const int height = bitmap.height();
    // Every row is padded to a whole number of four-byte words.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t imageSize = rowBytes * static_cast<std::size_t>(height);
    const std::size_t fileSize = pixelOffset + imageSize;
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("bitmap too large for a BMP file");
    }

    // An empty bitmap gets a header true to its zero side and no pixels: common readers refuse such a file, but a
    // made-up pixel would misstate what was saved.
    // Zero-filled, so the row padding needs no writing.
    std::vector<std::uint8_t> buffer(fileSize);
    FieldWriter header(buffer);
    header.put16(0x4D42);  // "BM"
    header.put32(static_cast<std::uint32_t>(fileSize));
    header.put16(0);
    header.put16(0);
    header.put32(static_cast<std::uint32_t>(pixelOffset));
    header.put32(static_cast<std::uint32_t>(infoHeaderSize));
    header.putSigned32(width);
    header.putSigned32(height);  // positive: the rows go bottom-up
    header.put16(1);
    header.put16(bitsPerPixel);
    header.put32(compressionRgb);
    header.put32(static_cast<std::uint32_t>(imageSize));
    header.put32(pixelsPerMetre);
    header.put32(pixelsPerMetre);
    header.put32(0);
    header.put32(0);

    std::size_t rowStart = pixelOffset;
    for (int y = height - 1; y >= 0; --y) {
        std::size_t at = rowStart;
        for (int x = 0; x < width; ++x) {
            const Color color = bitmap.pixel(x, y);
            buffer[at++] = static_cast<std::uint8_t>(color >> 16);
            buffer[at++] = static_cast<std::uint8_t>(color >> 8);
            buffer[at++] = static_cast<std::uint8_t>(color);
        }
        rowStart += rowBytes;
    }
    return buffer;
}

void writeBmp(const Bitmap& bitmap, FileStream& stream) {
    const std::vector<std::uint8_t> bytes = encodeBmp(bitmap);
    stream.write(bytes.data(), bytes.size());
}

}  // namespace rtl
