// A file written beside its target and put in place on commit, or written into the target where replacing it would
// lose something.
#include "rtl/FileStream.h"

#include "rtl/Exception.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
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

// A name that no one else picks: ".save-" and six random letters or digits, short whatever the target's name.
std::string temporaryName() {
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
    std::string name = ".save-";
    for (const unsigned char byte : random) {
        name.push_back(letters[byte % letters.size()]);
    }
    return name;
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
    openTarget();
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
        facts = {true, S_ISREG(info.st_mode), info.st_nlink, info.st_uid == ::geteuid()};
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
        const std::string name = temporaryName();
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
        throw EWriteError();
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = retried([&] { return ::write(file_.get(), bytes, size); });
        if (written <= 0) {
            discard();
            throw EWriteError();
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void FileStream::commit() {
    if (!file_.isOpen()) {
        throw EWriteError();
    }
    // A pipe or a device has nothing to sync.
    if (mode_ != WriteMode::direct && retried([&] { return ::fsync(file_.get()); }) != 0) {
        discard();
        throw EWriteError();
    }
    if (unnamed_) {
        putUnnamedInPlace();
    } else if (::close(file_.release()) != 0 && errno != EINTR) {
        // Linux releases the descriptor even when close is interrupted, and the data are synced by now.
        discard();
        throw EWriteError();
    }
    if (!temporaryName_.empty()) {
        if (retried([&] {
                return ::renameat(directory_.get(), temporaryName_.c_str(), directory_.get(), name_.c_str());
            }) != 0) {
            const int error = errno;
            discard();
            throw EFCreateError(fullPath_, systemText(error));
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
            throw EFCreateError(fullPath_, systemText(error));
        }
    }
    for (int attempt = 0; attempt < maxTemporaryNameTries; ++attempt) {
        const std::string name = temporaryName();
        const int error = linkUnnamed(name);
        if (error == 0) {
            temporaryName_ = name;
            return;
        }
        if (error != EEXIST) {
            discard();
            throw EFCreateError(fullPath_, systemText(error));
        }
    }
    discard();
    throw EFCreateError(fullPath_, systemText(EEXIST));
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
    throw EFCreateError(fullPath_, systemText(error));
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
