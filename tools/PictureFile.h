// The picture's file, written row by row as the bands come: PNG or BMP, by --format or by the name's suffix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "PngWriter.h"
#include "engine/BandRenderer.h"
#include "rtl/BmpWriter.h"
#include "rtl/FileStream.h"

namespace tools {

enum class PictureFormat { bmp, png };

// The format --format names: "png" or "bmp"; none for another name.
[[nodiscard]] std::optional<PictureFormat> pictureFormatNamed(std::string_view name);
// The format chosen, or else PNG for a name that ends in ".png", in any case, and BMP for every other.
[[nodiscard]] PictureFormat pictureFormatFor(std::string_view fileName, std::optional<PictureFormat> chosen);

// The name that means standard output, as in the GNU tools.
inline constexpr std::string_view standardOutputName = "-";

class PictureFile final : public engine::RowSink {
public:
    // Creates the file (FileStream: beside its target until commit; standard output for "-").
    PictureFile(const std::string& fileName, PictureFormat format);

    // Writes the header of a picture of that size.
    void start(engine::PictureSize size);
    [[nodiscard]] const rtl::FileStream& stream() const noexcept { return stream_; }

    // How the format stores its pixels: PNG top down, red first, rows unpadded; BMP bottom up, blue first, rows
    // padded to four bytes.
    [[nodiscard]] engine::PixelLayout layout() const noexcept;
    // Whether the bytes go straight into the target (FileStream's in-place and direct modes), so that a save
    // that stops half way leaves it cut short rather than as it was.
    [[nodiscard]] bool writesIntoTarget() const noexcept;

    void takeRows(const std::uint8_t* rows, int count) override;
    // Writes the end of the file, once every row is written.
    void finish();
    // Puts the file in place.
    void commit();

private:
    PictureFormat format_;
    rtl::FileStream stream_;
    std::optional<PngWriter> png_;
    std::optional<rtl::BmpRowWriter> bmp_;
};

}  // namespace tools
