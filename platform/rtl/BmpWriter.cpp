// Encodes a bitmap as a 24-bit bottom-up Windows BMP file.
#include "rtl/BmpWriter.h"

#include "rtl/Bitmap.h"
#include "rtl/FileStream.h"

#include <algorithm>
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
// A picture written row by row goes out in writes of at least this size: a write per row would cost a call of
// the system each.
constexpr std::size_t writeSize = std::size_t{1} << 20U;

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

// Every row is padded to a whole number of four-byte words.
std::size_t rowBytes(int width) {
    constexpr auto alignment = static_cast<std::size_t>(bmpRowAlignment);
    return (static_cast<std::size_t>(width) * 3 + alignment - 1) / alignment * alignment;
}

std::uint32_t checkedFileSize(int width, int height) {
    const std::optional<std::uint32_t> size = bmpFileSize(width, height);
    if (!size) {
        throw std::length_error("bitmap too large for a BMP file");
    }
    return *size;
}

// The file and info headers, at the start of the buffer.
void putHeaders(std::vector<std::uint8_t>& buffer, int width, int height, std::uint32_t fileSize) {
    FieldWriter header(buffer);
    header.put16(0x4D42);  // "BM"
    header.put32(fileSize);
    header.put16(0);
    header.put16(0);
    header.put32(static_cast<std::uint32_t>(pixelOffset));
    header.put32(static_cast<std::uint32_t>(infoHeaderSize));
    header.putSigned32(width);
    header.putSigned32(height);  // positive: the rows go bottom-up
    header.put16(1);
    header.put16(bitsPerPixel);
    header.put32(compressionRgb);
    header.put32(fileSize - static_cast<std::uint32_t>(pixelOffset));
    header.put32(pixelsPerMetre);
    header.put32(pixelsPerMetre);
    header.put32(0);
    header.put32(0);
}

}  // namespace

std::optional<std::uint32_t> bmpFileSize(int width, int height) {
    if (width < 0 || height < 0) {
        return std::nullopt;
    }
    const std::uint64_t fileSize = pixelOffset + std::uint64_t{rowBytes(width)} * static_cast<std::uint64_t>(height);
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(fileSize);
}

std::vector<std::uint8_t> encodeBmp(const Bitmap& bitmap) {
    const int width = bitmap.width();
    const int height = bitmap.height();
    const std::uint32_t fileSize = checkedFileSize(width, height);

    // An empty bitmap gets a header true to its zero side and no pixels: common readers refuse such a file, but a
    // made-up pixel would misstate what was saved.
    // Zero-filled, so the row padding needs no writing.
    std::vector<std::uint8_t> buffer(fileSize);
    putHeaders(buffer, width, height, fileSize);

    std::size_t rowStart = pixelOffset;
    for (int y = height - 1; y >= 0; --y) {
        std::size_t at = rowStart;
        for (int x = 0; x < width; ++x) {
            const Color color = bitmap.pixel(x, y);
            buffer[at++] = static_cast<std::uint8_t>(color >> 16);
            buffer[at++] = static_cast<std::uint8_t>(color >> 8);
            buffer[at++] = static_cast<std::uint8_t>(color);
        }
        rowStart += rowBytes(width);
    }
    return buffer;
}

void writeBmp(const Bitmap& bitmap, FileStream& stream) {
    const std::vector<std::uint8_t> bytes = encodeBmp(bitmap);
    stream.write(bytes.data(), bytes.size());
}

BmpRowWriter::BmpRowWriter(FileStream& stream, int width, int height) : stream_(stream), rowBytes_(rowBytes(width)) {
    const std::uint32_t fileSize = checkedFileSize(width, height);
    gathered_.reserve(std::min<std::size_t>(fileSize, 2 * writeSize));
    gathered_.resize(pixelOffset);
    putHeaders(gathered_, width, height, fileSize);
}

void BmpRowWriter::writeRows(const std::uint8_t* rows, int count) {
    const std::size_t size = rowBytes_ * static_cast<std::size_t>(count);
    if (size >= writeSize) {
        finish();
        stream_.write(rows, size);
        return;
    }
    gathered_.insert(gathered_.end(), rows, rows + size);
    if (gathered_.size() >= writeSize) {
        finish();
    }
}

void BmpRowWriter::finish() {
    stream_.write(gathered_.data(), gathered_.size());
    gathered_.clear();
}

}  // namespace rtl
