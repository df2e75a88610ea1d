// The picture's file, written piece by piece as the bands come, in the format of its name.
#pragma once

#include <memory>
#include <string>

#include "PictureWriter.h"
#include "rtl/FileStream.h"

namespace tools {

class PictureFile {
public:
    // Creates the file (FileStream: beside its target until commit) and writes its start, in the format that
    // pictureFormatFor gives the name.
    PictureFile(const std::string& fileName, const PictureDescription& picture);

    // The drawing's sink, which says how it wants the pixels stored.
    [[nodiscard]] PictureWriter& writer() noexcept { return *writer_; }
    // Whether the bytes go straight into the target (FileStream's in-place and direct modes), so that a save
    // that stops half way leaves it cut short rather than as it was.
    [[nodiscard]] bool writesIntoTarget() const noexcept;

    // Ends the file and puts it in place, once every piece is written.
    void commit();

private:
    rtl::FileStream stream_;
    std::unique_ptr<PictureWriter> writer_;
};

}  // namespace tools
