// A file created for writing that replaces its target only once every byte is on disk.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "rtl/FileDescriptor.h"
#include "rtl/WriteMode.h"

namespace rtl {

// A descriptor that the process holds open, as standard output.
struct OpenDescriptor {
    int number = -1;
};

class FileStream {
public:
    // Throws EFCreateError when a file of that name cannot be created; creates nothing under that name. A name that
    // leads to one of the process's own descriptors (/dev/stdout, /dev/fd/3, /proc/self/fd/1) writes through it.
    explicit FileStream(const std::string& fileName);
    // Writes through the descriptor, where it stands; name: how messages name it.
    FileStream(OpenDescriptor target, std::string name);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Throws EWriteError when fewer bytes are written than asked for.
    void write(const void* data, std::size_t size);
    // Flushes and puts the file in place; without it the target is left as it was, unless the bytes go into the
    // target itself (any mode but replace).
    void commit();
    [[nodiscard]] WriteMode mode() const noexcept { return mode_; }
    // The name of the file written beside the target while it has one (where the file system has no unnamed files,
    // or for a moment at commit), in the directory of directoryDescriptor(); empty otherwise. For one who must take
    // it away when the process is stopped from outside.
    [[nodiscard]] const std::string& temporaryName() const noexcept { return temporaryName_; }
    [[nodiscard]] int directoryDescriptor() const noexcept { return directory_.get(); }
    // The descriptor the bytes go to while the stream writes.
    [[nodiscard]] int descriptor() const noexcept { return file_.get(); }

private:
    // Finds the directory and the name of the file that the name leads to, through any symbolic links.
    void locate(const std::string& fileName);
    void openTarget();
    void useDescriptor(int number);
    // The errno of the failure, or 0.
    [[nodiscard]] int createTemporary(bool replacing, mode_t mode, gid_t group);
    [[nodiscard]] int createNamedTemporary();
    [[nodiscard]] int linkUnnamed(const std::string& name) const;
    void putUnnamedInPlace();
    // Removes what this stream created and throws EFCreateError with the system's text for error.
    [[noreturn]] void failCreate(int error);
    // Not for a pipe or a device, which have nothing to sync.
    [[nodiscard]] bool hasDataToSync() const noexcept;
    void syncDirectory() const noexcept;
    void discard() noexcept;

    std::string fullPath_;
    FileDescriptor directory_;
    std::string name_;
    // One of the process's descriptors that the name led to, or -1.
    int descriptorTarget_ = -1;
    // The existing target, open for writing since the start, so that its own errors come first.
    FileDescriptor target_;
    // Where the bytes go.
    FileDescriptor file_;
    WriteMode mode_ = WriteMode::replace;
    bool targetExisted_ = false;
    // The file has no name yet (O_TMPFILE) and is linked in at commit.
    bool unnamed_ = false;
    // A name this stream gave the new file and takes away again on failure.
    std::string temporaryName_;
    bool committed_ = false;
};

}  // namespace rtl
