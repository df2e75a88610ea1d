// The picture's file, written row by row: PNG or BMP by its name.
#include "PictureFile.h"

#include <algorithm>
#include <cctype>

namespace tools {

PictureFormat pictureFormatFor(std::string_view fileName) {
    constexpr std::string_view suffix = ".png";
    const auto lower = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    };
    const bool png =
        fileName.size() >= suffix.size() && std::equal(fileName.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                                                       fileName.end(), suffix.begin(), suffix.end(), lower);
    return png ? PictureFormat::png : PictureFormat::bmp;
}

PictureFile::PictureFile(const std::string& fileName, engine::PictureSize size) : stream_(fileName) {
    if (pictureFormatFor(fileName) == PictureFormat::png) {
        png_.emplace(stream_, size.width, size.height);
    } else {
        bmp_.emplace(stream_, size.width, size.height);
    }
}

engine::PixelLayout PictureFile::layout() const noexcept {
    if (png_) {
        return {engine::RowOrder::topDown, engine::ChannelOrder::rgb, 1};
    }
    return {engine::RowOrder::bottomUp, engine::ChannelOrder::bgr, rtl::bmpRowAlignment};
}

bool PictureFile::writesIntoTarget() const noexcept {
    return stream_.mode() != rtl::WriteMode::replace;
}

void PictureFile::takeRows(const std::uint8_t* rows, int count) {
    if (png_) {
        png_->writeRows(rows, count);
    } else {
        bmp_->writeRows(rows, count);
    }
}

void PictureFile::commit() {
    if (png_) {
        png_->finish();
    } else {
        bmp_->finish();
    }
    stream_.commit();
}

}  // namespace tools
