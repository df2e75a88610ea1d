// The picture's file, written piece by piece as the bands come, in the format --format or the name's suffix gives.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "PictureFormats.h"
#include "PictureWriter.h"
#include "rtl/FileStream.h"

namespace tools {

// The name that means standard output, as in the GNU tools.
inline constexpr std::string_view standardOutputName = "-";

class PictureFile {
public:
    // Creates the file (FileStream: beside its target until commit; standard output for "-").
    PictureFile(const std::string& fileName, const PictureFormat& format);

    // Writes the file's start; a write that waits on a pipe is left to a stop signal, so it comes after the creation.
    void start(const PictureDescription& picture);

    [[nodiscard]] const rtl::FileStream& stream() const noexcept { return stream_; }
    // The drawing's sink, which says how it wants the pixels stored; once started.
    [[nodiscard]] PictureWriter& writer() noexcept { return *writer_; }
    // Whether the bytes go straight into the target (FileStream's in-place and direct modes), so that a save
    // that stops half way leaves it cut short rather than as it was.
    [[nodiscard]] bool writesIntoTarget() const noexcept;

    // Writes the end of the file, once every piece is written.
    void finish();
    // Puts the file in place.
    void commit();

private:
    const PictureFormat* format_;
    rtl::FileStream stream_;
    std::unique_ptr<PictureWriter> writer_;
};

}  // namespace tools
