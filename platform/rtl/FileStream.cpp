// A file written beside its target and put in place on commit, or written into the target where replacing it would
// lose something.
#include "rtl/FileStream.h"

#include "rtl/Exception.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX calls rather than std::ofstream: the library is standard C++ and POSIX only, and a stream gives neither the
// system's text for a failed create nor word of a short write. Every call is relative to the target's directory, so
// only the name's own length matters, not the current directory's.

namespace rtl {
namespace {

// The limit of path resolution in the kernel (ELOOP beyond it).
constexpr int maxSymlinks = 40;
constexpr int maxTemporaryNameTries = 100;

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

// Repeats a call that a signal interrupted; the result is the call's own.
template <class Call>
auto retried(Call call) {
    auto result = call();
    while (result == -1 && errno == EINTR) {
        result = call();
    }
    return result;
}

struct SplitName {
    std::string directory;
    std::string name;
};

// "a/b/c" into "a/b" and "c"; a name that ends in "/" means the directory itself.
SplitName split(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) {
        return {".", fileName};
    }
    std::string name = fileName.substr(slash + 1);
    return {slash == 0 ? "/" : fileName.substr(0, slash), name.empty() ? std::string(".") : std::move(name)};
}

// The part of the target's name that its temporary shows: no longer than leaves room for the rest within the
// system's limit of a name, cut where a character ends.
std::string shownTargetName(const std::string& target) {
    constexpr std::size_t added = std::string_view(".").size() + std::string_view(".XXXXXX.part").size();
    std::size_t length = std::min(target.size(), static_cast<std::size_t>(NAME_MAX) - added);
    while (length > 0 && length < target.size() && (static_cast<unsigned char>(target[length]) & 0xC0U) == 0x80U) {
        --length;
    }
    return target.substr(0, length);
}

// A name that no one else picks and that shows whose it is: the target's ".out.png.Xq3fZ9.part" beside "out.png".
std::string temporaryNameFor(const std::string& target) {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 6> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        // Without the kernel's random bytes only the chance of a clash grows, and a clash is retried.
        static auto fallback = static_cast<std::uint64_t>(::getpid());
        fallback = fallback * 6364136223846793005U + 1442695040888963407U;
        for (std::size_t i = 0; i < random.size(); ++i) {
            random[i] = static_cast<unsigned char>(fallback >> (8 * (i + 2)));
        }
    }
    std::string name(1, '.');
    name.append(shownTargetName(target)).push_back('.');
    for (const unsigned char byte : random) {
        name.push_back(letters[byte % letters.size()]);
    }
    return name.append(".part");
}

bool sameFile(int descriptor, const char* path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(descriptor, &open) == 0 && ::stat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Whether the directory is the process's own list of descriptors, whose entries name its open files as links that
// lead nowhere a new file could go ("pipe:[1234]", "log.bin (deleted)").
bool isOwnDescriptorDirectory(int directory) {
    return sameFile(directory, "/proc/self/fd") || sameFile(directory, "/proc/thread-self/fd");
}

// The number of "3", or -1 for a name that is not one.
int descriptorNumber(const std::string& name) {
    int number = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    return error == std::errc{} && end == name.data() + name.size() && !name.empty() && name[0] != '-' ? number : -1;
}

// Whether something is mounted on the file: it lies on another mount than its directory.
bool isMountPoint(int directory, int file) {
    struct statx directoryInfo {};
    struct statx fileInfo {};
    constexpr unsigned wanted = STATX_MNT_ID | STATX_INO;
    if (::statx(directory, "", AT_EMPTY_PATH, wanted, &directoryInfo) != 0 ||
        ::statx(file, "", AT_EMPTY_PATH, wanted, &fileInfo) != 0) {
        return false;
    }
    if ((directoryInfo.stx_mask & fileInfo.stx_mask & STATX_MNT_ID) != 0) {
        return directoryInfo.stx_mnt_id != fileInfo.stx_mnt_id;
    }
    // Kernels before 5.8: a file on another device than its directory is mounted there.
    return directoryInfo.stx_dev_major != fileInfo.stx_dev_major ||
           directoryInfo.stx_dev_minor != fileInfo.stx_dev_minor;
}

// The errno for "this file system has no unnamed files": EOPNOTSUPP, or EISDIR or EINVAL from kernels that predate
// them.
bool lacksUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

FileStream::FileStream(const std::string& fileName) : fullPath_(expandedName(fileName)) {
    // The system takes a name up to its first NUL: the rest would be dropped and another file saved.
    if (fileName.find('\0') != std::string::npos) {
        failCreate(EINVAL);
    }
    locate(fileName);
    if (descriptorTarget_ >= 0) {
        useDescriptor(descriptorTarget_);
    } else {
        openTarget();
    }
}

FileStream::FileStream(OpenDescriptor target, std::string name) : fullPath_(std::move(name)) {
    useDescriptor(target.number);
}

FileStream::~FileStream() {
    if (!committed_) {
        discard();
    }
}

void FileStream::locate(const std::string& fileName) {
    SplitName parts = split(fileName);
    for (int links = 0;; ++links) {
        const int base = directory_.isOpen() ? directory_.get() : AT_FDCWD;
        FileDescriptor directory(
            retried([&] { return ::openat(base, parts.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        if (!directory.isOpen()) {
            failCreate(errno);
        }
        directory_ = std::move(directory);
        name_ = std::move(parts.name);
        if (isOwnDescriptorDirectory(directory_.get())) {
            descriptorTarget_ = descriptorNumber(name_);
            if (descriptorTarget_ >= 0) {
                return;
            }
        }

        std::array<char, PATH_MAX> link{};
        const ssize_t length = ::readlinkat(directory_.get(), name_.c_str(), link.data(), link.size());
        if (length < 0) {
            // Not a link (EINVAL) or nothing there yet (ENOENT): the name is the target.
            if (errno == EINVAL || errno == ENOENT) {
                return;
            }
            failCreate(errno);
        }
        if (links == maxSymlinks) {
            failCreate(ELOOP);
        }
        if (static_cast<std::size_t>(length) == link.size()) {
            failCreate(ENAMETOOLONG);
        }
        // A relative link is relative to the link's own directory, which openat's base gives.
        parts = split(std::string(link.data(), static_cast<std::size_t>(length)));
    }
}

void FileStream::openTarget() {
    // Without blocking, so a pipe with no reader is an error (ENXIO) rather than a wait for ever; no O_CREAT, so the
    // check creates nothing; no O_TRUNC, so the old content stays until the new one is complete.
    FileDescriptor target(retried(
        [&] { return ::openat(directory_.get(), name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    TargetFacts facts;
    struct stat info {};
    if (!target.isOpen()) {
        if (errno != ENOENT) {
            failCreate(errno);
        }
        facts.exists = false;
    } else {
        if (::fstat(target.get(), &info) != 0) {
            failCreate(errno);
        }
        facts = {true, S_ISREG(info.st_mode), info.st_nlink, info.st_uid == ::geteuid(),
                 S_ISREG(info.st_mode) && isMountPoint(directory_.get(), target.get())};
    }
    targetExisted_ = facts.exists;

    mode_ = chooseWriteMode(facts, 0);
    if (mode_ == WriteMode::replace) {
        const int error = createTemporary(facts.exists, info.st_mode & 07777, info.st_gid);
        if (error != 0) {
            mode_ = chooseWriteMode(facts, error);
            if (mode_ == WriteMode::fail) {
                failCreate(error);
            }
        }
    }
    if (mode_ == WriteMode::replace) {
        target_ = std::move(target);
        return;
    }
    // The bytes go into the target itself: from here it behaves as from a plain create, blocking writes included.
    const int flags = ::fcntl(target.get(), F_GETFL);
    if (flags < 0 || ::fcntl(target.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failCreate(errno);
    }
    if (mode_ == WriteMode::inPlace && retried([&] { return ::ftruncate(target.get(), 0); }) != 0) {
        failCreate(errno);
    }
    file_ = std::move(target);
}

void FileStream::useDescriptor(int number) {
    // A descriptor open only for reading is as unfit as a closed one.
    const int flags = ::fcntl(number, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        failCreate(EBADF);
    }
    // A copy of our own, which shares the offset and the flags, and leaves the descriptor open when it goes.
    file_.reset(::fcntl(number, F_DUPFD_CLOEXEC, 0));
    if (!file_.isOpen()) {
        failCreate(errno);
    }
    mode_ = WriteMode::descriptor;
}

int FileStream::createTemporary(bool replacing, mode_t mode, gid_t group) {
    // An unnamed file leaves nothing behind if the program dies before commit.
    const int unnamed =
        retried([&] { return ::openat(directory_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
    const int unnamedError = errno;
    file_.reset(unnamed);
    unnamed_ = file_.isOpen();
    if (!unnamed_) {
        if (!lacksUnnamedFiles(unnamedError)) {
            return unnamedError;
        }
        if (const int error = createNamedTemporary(); error != 0) {
            return error;
        }
    }
    if (replacing) {
        // The saved file gets the mode and group that a plain create would have left, not the new file's own.
        if (::fchmod(file_.get(), mode) != 0 ||
            (::fchown(file_.get(), static_cast<uid_t>(-1), group) != 0 && errno != EPERM)) {
            const int error = errno;
            discard();
            return error;
        }
    }
    return 0;
}

int FileStream::createNamedTemporary() {
    for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt) {
        const std::string name = temporaryNameFor(name_);
        const int named = retried(
            [&] { return ::openat(directory_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
        const int error = errno;
        file_.reset(named);
        if (file_.isOpen()) {
            temporaryName_ = name;
            return 0;
        }
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

void FileStream::write(const void* data, std::size_t size) {
    if (!file_.isOpen()) {
        throw EWriteError(EBADF);
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = retried([&] { return ::write(file_.get(), bytes, size); });
        // A descriptor handed over may be non-blocking: wait until it takes more, as a blocking one would.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{file_.get(), POLLOUT, 0};
            retried([&] { return ::poll(&ready, 1, -1); });
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing and says nothing: the device has no room.
            const int error = written < 0 ? errno : ENOSPC;
            discard();
            throw EWriteError(error);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void FileStream::commit() {
    if (!file_.isOpen()) {
        throw EWriteError(EBADF);
    }
    // A pipe or a device has nothing to sync.
    if (hasDataToSync() && retried([&] { return ::fsync(file_.get()); }) != 0) {
        const int error = errno;
        discard();
        throw EWriteError(error);
    }
    if (unnamed_) {
        putUnnamedInPlace();
    } else if (::close(file_.release()) != 0 && errno != EINTR) {
        // Linux releases the descriptor even when close is interrupted, and the data are synced by now.
        const int error = errno;
        discard();
        throw EWriteError(error);
    }
    if (!temporaryName_.empty()) {
        if (retried([&] {
                return ::renameat(directory_.get(), temporaryName_.c_str(), directory_.get(), name_.c_str());
            }) != 0) {
            const int error = errno;
            discard();
            throw EFCreateError(fullPath_, systemText(error), error);
        }
        temporaryName_.clear();
    }
    // An unnamed file is closed only once it is in place, synced, so that no crash can leave it under a name of ours.
    file_.reset();
    committed_ = true;
    if (mode_ == WriteMode::replace) {
        syncDirectory();
    }
}

void FileStream::putUnnamedInPlace() {
    // A new target gets its name at once; someone may have made one meanwhile, and an existing one is replaced by
    // renaming, which needs a name of our own first.
    if (!targetExisted_) {
        const int error = linkUnnamed(name_);
        if (error == 0) {
            return;
        }
        if (error != EEXIST) {
            discard();
            throw EFCreateError(fullPath_, systemText(error), error);
        }
    }
    for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt) {
        const std::string name = temporaryNameFor(name_);
        const int error = linkUnnamed(name);
        if (error == 0) {
            temporaryName_ = name;
            return;
        }
        if (error != EEXIST) {
            discard();
            throw EFCreateError(fullPath_, systemText(error), error);
        }
    }
    discard();
    throw EFCreateError(fullPath_, systemText(EEXIST), EEXIST);
}

int FileStream::linkUnnamed(const std::string& name) const {
    // By the descriptor itself where the process may (CAP_DAC_READ_SEARCH), else through /proc.
    if (retried([&] { return ::linkat(file_.get(), "", directory_.get(), name.c_str(), AT_EMPTY_PATH); }) == 0) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    const std::string byProc = "/proc/self/fd/" + std::to_string(file_.get());
    if (retried([&] {
            return ::linkat(AT_FDCWD, byProc.c_str(), directory_.get(), name.c_str(), AT_SYMLINK_FOLLOW);
        }) == 0) {
        return 0;
    }
    return errno;
}

void FileStream::failCreate(int error) {
    discard();
    throw EFCreateError(fullPath_, systemText(error), error);
}

bool FileStream::hasDataToSync() const noexcept {
    if (mode_ == WriteMode::direct) {
        return false;
    }
    struct stat info {};
    return mode_ != WriteMode::descriptor || (::fstat(file_.get(), &info) == 0 && S_ISREG(info.st_mode));
}

void FileStream::syncDirectory() const noexcept {
    // Makes the new name itself survive a crash; the file is in place already, so a failure here changes nothing.
    FileDescriptor directory(
        retried([&] { return ::openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (directory.isOpen()) {
        retried([&] { return ::fsync(directory.get()); });
    }
}

void FileStream::discard() noexcept {
    file_.reset();
    if (!temporaryName_.empty()) {
        ::unlinkat(directory_.get(), temporaryName_.c_str(), 0);
        temporaryName_.clear();
    }
}

}  // namespace rtl
