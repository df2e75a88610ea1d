// The picture's file, written row by row as the bands come: PNG where the name ends in ".png", BMP otherwise.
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

// PNG for a name that ends in ".png", in any case; BMP for every other.
[[nodiscard]] PictureFormat pictureFormatFor(std::string_view fileName);

class PictureFile final : public engine::RowSink {
public:
    // Creates the file (FileStream: beside its target until commit) and writes its header.
    PictureFile(const std::string& fileName, engine::PictureSize size);

    // How the format stores its pixels: PNG top down, red first, rows unpadded; BMP bottom up, blue first, rows
    // padded to four bytes.
    [[nodiscard]] engine::PixelLayout layout() const noexcept;
    // Whether the bytes go straight into the target (FileStream's in-place and direct modes), so that a save
    // that stops half way leaves it cut short rather than as it was.
    [[nodiscard]] bool writesIntoTarget() const noexcept;

    void takeRows(const std::uint8_t* rows, int count) override;
    // Ends the file and puts it in place, once every row is written.
    void commit();

private:
    rtl::FileStream stream_;
    std::optional<PngWriter> png_;
    std::optional<rtl::BmpRowWriter> bmp_;
};

}  // namespace tools
