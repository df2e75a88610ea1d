// The picture's file, written piece by piece in the format of its name.
#include "PictureFile.h"

#include "PictureFormats.h"

namespace tools {

PictureFile::PictureFile(const std::string& fileName, const PictureDescription& picture)
    : stream_(fileName), writer_(pictureFormatFor(fileName).makeWriter(stream_, picture)) {}

bool PictureFile::writesIntoTarget() const noexcept {
    return stream_.mode() != rtl::WriteMode::replace;
}

void PictureFile::commit() {
    writer_->finish();
    stream_.commit();
}

}  // namespace tools
