// A file created for writing that replaces its target only once every byte is on disk.
#pragma once

#include <cstddef>
#include <string>

namespace rtl {

class FileStream {
public:
    // Throws EFCreateError when a file of that name cannot be created.
    explicit FileStream(const std::string& fileName);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Throws EWriteError when fewer bytes are written than asked for.
    void write(const void* data, std::size_t size);
    // Flushes and puts the file in place; without it the target is left as it was.
    void commit();

private:
    // Removes what this stream created and throws EFCreateError with the system's text for error.
    [[noreturn]] void failCreate(int error);
    void syncDirectory() const noexcept;
    void discard() noexcept;

    std::string fullPath_;
    std::string targetPath_;
    std::string tempPath_;
    int fd_ = -1;
    bool createdTarget_ = false;
    // False for a device or a pipe, which is written directly.
    bool replaceByRename_ = false;
    bool committed_ = false;
};

}  // namespace rtl
