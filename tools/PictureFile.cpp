// The picture's file, written piece by piece in the format it was given.
#include "PictureFile.h"

#include <unistd.h>

namespace tools {
namespace {

rtl::FileStream openStream(const std::string& fileName) {
    if (fileName == standardOutputName) {
        return rtl::FileStream(rtl::OpenDescriptor{STDOUT_FILENO}, "standard output");
    }
    return rtl::FileStream(fileName);
}

}  // namespace

PictureFile::PictureFile(const std::string& fileName, const PictureFormat& format)
    : format_(&format), stream_(openStream(fileName)) {}

void PictureFile::start(const PictureDescription& picture) {
    writer_ = format_->makeWriter(stream_, picture);
}

bool PictureFile::writesIntoTarget() const noexcept {
    return stream_.mode() != rtl::WriteMode::replace;
}

void PictureFile::finish() {
    writer_->finish();
}

void PictureFile::commit() {
    stream_.commit();
}

}  // namespace tools
