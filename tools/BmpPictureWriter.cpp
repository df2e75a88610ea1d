// A picture as a 24-bit BMP file, each piece's rows turned into the file's bytes on the thread that drew them.
#include "BmpPictureWriter.h"

#include <array>
#include <cstring>
#include <optional>

#include "PictureColors.h"
#include "rtl/BmpWriter.h"

namespace tools {
namespace {

constexpr std::size_t bytesPerPixel = 3;

class BmpPictureWriter final : public PictureWriter {
public:
    BmpPictureWriter(rtl::FileStream& stream, const PictureDescription& picture)
        : colors_(picture.colors),
          rowBytes_((static_cast<std::size_t>(picture.size.width) * bytesPerPixel + rtl::bmpRowAlignment - 1) /
                    rtl::bmpRowAlignment * rtl::bmpRowAlignment),
          writer_(stream, picture.size.width, picture.size.height) {
        for (std::size_t index = 0; index < colors_.palette.size(); ++index) {
            paletteBytes_[index] = fileBytes(colors_.palette[index]);
        }
    }

    [[nodiscard]] engine::RowOrder rowOrder() const override { return engine::RowOrder::bottomUp; }
    [[nodiscard]] std::vector<std::uint8_t> countValues() const override { return colors_.indexOfCount; }

    void encodeRows(const engine::PixelRows& rows, engine::EncodedRows& encoded) const override {
        // Every byte is written, the padding included.
        encoded.bytes.resize(rowBytes_ * rows.rows.size());
        std::uint8_t* out = encoded.bytes.data();
        // Locals, not members: the byte stores below may alias any member.
        const PixelBytes* const palette = paletteBytes_.data();
        for (const std::uint8_t* row : rows.rows) {
            std::uint8_t* pixel = out;
            for (int x = 0; x < rows.width; ++x, pixel += bytesPerPixel) {
                if (rows.valueBytes == 1) {
                    std::memcpy(pixel, palette[row[x]].data(), bytesPerPixel);
                } else {
                    std::uint32_t count = 0;
                    std::memcpy(&count, row + static_cast<std::size_t>(x) * sizeof(count), sizeof(count));
                    std::memcpy(pixel, fileBytes(colors_.color(count)).data(), bytesPerPixel);
                }
            }
            std::memset(pixel, 0, static_cast<std::size_t>(out + rowBytes_ - pixel));
            out += rowBytes_;
        }
    }

    void writeRows(const engine::EncodedRows& encoded) override {
        writer_.writeRows(encoded.bytes.data(), static_cast<int>(encoded.bytes.size() / rowBytes_));
    }

    void finish() override { writer_.finish(); }

private:
    using PixelBytes = std::array<std::uint8_t, bytesPerPixel>;

    // A colour as the file stores it: blue, green, red.
    [[nodiscard]] static PixelBytes fileBytes(rtl::Color color) noexcept {
        return {blue(color), green(color), red(color)};
    }

    PictureColors colors_;
    std::array<PixelBytes, paletteSize> paletteBytes_{};
    std::size_t rowBytes_;
    rtl::BmpRowWriter writer_;
};

}  // namespace

std::unique_ptr<PictureWriter> makeBmpPictureWriter(rtl::FileStream& stream, const PictureDescription& picture) {
    return std::make_unique<BmpPictureWriter>(stream, picture);
}

}  // namespace tools
