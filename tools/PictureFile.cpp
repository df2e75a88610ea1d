// The picture's file, written row by row: PNG or BMP by its name.
#include "PictureFile.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tools {
namespace {

constexpr std::array<std::pair<std::string_view, PictureFormat>, 2> formatNames{
    {{"png", PictureFormat::png}, {"bmp", PictureFormat::bmp}}};

rtl::FileStream openStream(const std::string& fileName) {
    if (fileName == standardOutputName) {
        return rtl::FileStream(rtl::OpenDescriptor{STDOUT_FILENO}, "standard output");
    }
    return rtl::FileStream(fileName);
}

}  // namespace

std::optional<PictureFormat> pictureFormatNamed(std::string_view name) {
    for (const auto& [formatName, format] : formatNames) {
        if (name == formatName) {
            return format;
        }
    }
    return std::nullopt;
}

PictureFormat pictureFormatFor(std::string_view fileName, std::optional<PictureFormat> chosen) {
    if (chosen) {
        return *chosen;
    }
    constexpr std::string_view suffix = ".png";
    const auto lower = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    };
    const bool png =
        fileName.size() >= suffix.size() && std::equal(fileName.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                                                       fileName.end(), suffix.begin(), suffix.end(), lower);
    return png ? PictureFormat::png : PictureFormat::bmp;
}

PictureFile::PictureFile(const std::string& fileName, PictureFormat format)
    : format_(format), stream_(openStream(fileName)) {}

void PictureFile::start(engine::PictureSize size) {
    if (format_ == PictureFormat::png) {
        png_.emplace(stream_, size.width, size.height);
    } else {
        bmp_.emplace(stream_, size.width, size.height);
    }
}

engine::PixelLayout PictureFile::layout() const noexcept {
    if (format_ == PictureFormat::png) {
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

void PictureFile::finish() {
    if (png_) {
        png_->finish();
    } else {
        bmp_->finish();
    }
}

void PictureFile::commit() {
    stream_.commit();
}

}  // namespace tools
