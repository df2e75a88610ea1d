// A file written under a temporary name beside its target and renamed over it on commit.
#include "rtl/FileStream.h"

#include "rtl/Exception.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX calls rather than std::ofstream: the library is standard C++ and POSIX only, and a stream gives neither the
// system's text for a failed create nor word of a short write.

namespace rtl {
namespace {

// The same text strerror gives, without its shared buffer.
std::string systemText(int error) {
    return std::generic_category().message(error);
}

// The name as the error message shows it: absolute, with "." and ".." taken out.
std::string expandedName(const std::string& fileName) {
    std::error_code error;
    const std::filesystem::path name = std::filesystem::absolute(fileName, error);
    return error ? fileName : name.lexically_normal().string();
}

}  // namespace

FileStream::FileStream(const std::string& fileName) : fullPath_(expandedName(fileName)), targetPath_(fileName) {
    // Probe the way a plain create would, so its errors come now and with the same text; an existing file stays as it
    // is until commit.
    int probe = ::open(targetPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    createdTarget_ = probe >= 0;
    if (probe < 0 && errno == EEXIST) {
        probe = ::open(targetPath_.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (probe < 0) {
        failCreate(errno);
    }
    struct stat target {};
    if (::fstat(probe, &target) != 0) {
        const int error = errno;
        ::close(probe);
        failCreate(error);
    }
    if (!S_ISREG(target.st_mode)) {
        // A device or a pipe cannot be replaced by renaming; it takes the bytes directly, as from a plain create.
        fd_ = probe;
        return;
    }
    ::close(probe);

    // Through a symlink the real file is replaced and the link stays; a relative name is fixed now, so a later change
    // of the current directory does not move the target.
    std::error_code resolveError;
    const std::filesystem::path realPath = std::filesystem::canonical(targetPath_, resolveError);
    if (resolveError) {
        failCreate(resolveError.value());
    }
    targetPath_ = realPath.string();

    // Short, so a target name near the length limit still leaves room for it.
    std::string tempName = (realPath.parent_path() / ".save-XXXXXX").string();
    fd_ = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd_ < 0) {
        failCreate(errno);
    }
    tempPath_ = tempName;
    // The saved file gets the mode a plain create would leave, not the temporary file's 0600.
    if (::fchmod(fd_, target.st_mode & 07777) != 0) {
        failCreate(errno);
    }
    // A plain create keeps the owner of an existing file; only the superuser or the owner may give it back.
    if (!createdTarget_ && ::fchown(fd_, target.st_uid, target.st_gid) != 0 && errno != EPERM) {
        failCreate(errno);
    }
    replaceByRename_ = true;
}

FileStream::~FileStream() {
    if (!committed_) {
        discard();
    }
}

void FileStream::write(const void* data, std::size_t size) {
    if (fd_ < 0) {
        throw EWriteError();
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            discard();
            throw EWriteError();
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void FileStream::commit() {
    if (fd_ < 0) {
        throw EWriteError();
    }
    if (replaceByRename_ && ::fsync(fd_) != 0) {
        discard();
        throw EWriteError();
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        discard();
        throw EWriteError();
    }
    if (replaceByRename_ && ::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
        const int error = errno;
        discard();
        throw EFCreateError(fullPath_, systemText(error));
    }
    committed_ = true;
    if (replaceByRename_) {
        syncDirectory();
    }
}

void FileStream::failCreate(int error) {
    discard();
    throw EFCreateError(fullPath_, systemText(error));
}

void FileStream::syncDirectory() const noexcept {
    // Makes the rename itself survive a crash; the file is in place already, so a failure here changes nothing.
    const std::string directory = std::filesystem::path(targetPath_).parent_path().string();
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void FileStream::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    if (createdTarget_) {
        ::unlink(targetPath_.c_str());
        createdTarget_ = false;
    }
}

}  // namespace rtl
