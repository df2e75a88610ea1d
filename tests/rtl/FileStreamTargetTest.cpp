// Tests of the file stream against awkward targets: names the system would cut, pipes, devices, /proc, hard links,
// other users' files and directories, a working directory beyond the path length limit.
#include "rtl/FileStream.h"

#include "ChildProcess.h"
#include "FileContent.h"
#include "TempDir.h"
#include "rtl/Exception.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using namespace std::string_literals;

// The user that runs a save when the test runs as root: a switch of user is the only way to meet permissions then.
constexpr uid_t nobody = 65534;
// Another user's files, made by root.
constexpr uid_t otherUser = 1234;

struct stat statOf(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
    return info;
}

// Saves the content and tells how it went: "saved", or the message of the first error.
std::string saveReport(const std::string& name, const std::string& content) {
    try {
        rtl::FileStream stream(name);
        stream.write(content.data(), content.size());
        stream.commit();
        return "saved";
    } catch (const rtl::Exception& error) {
        return error.message();
    }
}

bool isRoot() {
    return ::geteuid() == 0;
}

// Runs the save as `nobody` in a child process when the test runs as root, else in this process as the user the
// test runs as; the report comes back through a pipe.
std::string saveAsWriter(const std::string& name, const std::string& content) {
    if (!isRoot()) {
        return saveReport(name, content);
    }
    return reportFromChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0) {
            return std::string("cannot switch user");
        }
        return saveReport(name, content);
    });
}

uid_t writerUid() {
    return isRoot() ? nobody : ::geteuid();
}

struct NulNameCase {
    std::string label;
    std::string name;  // in the test directory, which holds "victim" and "sub/victim"
};

class FileStreamNulNameTest : public ::testing::TestWithParam<NulNameCase> {};

// The system would see the name up to the NUL only, and save over another file.
TEST_P(FileStreamNulNameTest, IsRefusedBeforeAnythingIsTouched) {
    const TempDir dir;
    writeFile(dir.file("victim"), "precious");
    fs::create_directory(dir.path() / "sub");
    writeFile(dir.file("sub/victim"), "precious too");
    const std::string name = dir.file(GetParam().name);

    EXPECT_EQ(saveReport(name, "BMnew"), "Cannot create file \"" + name + "\". Invalid argument");

    EXPECT_EQ(readFile(dir.file("victim")), "precious");
    EXPECT_EQ(readFile(dir.file("sub/victim")), "precious too");
    EXPECT_EQ(dir.entries(), (Names{"sub", "victim"}));
    EXPECT_EQ(dir.entries("sub"), Names{"victim"});
}

INSTANTIATE_TEST_SUITE_P(Names, FileStreamNulNameTest,
                         ::testing::Values(NulNameCase{"BeforeTheSuffix", "victim\0-x.JPG"s},
                                           NulNameCase{"First", "\0.JPG"s},
                                           NulNameCase{"InADirectory", "sub/victim\0.JPG"s},
                                           NulNameCase{"InTheDirectoryPart", "sub\0/victim"s},
                                           NulNameCase{"Last", "new\0"s}),
                         [](const ::testing::TestParamInfo<NulNameCase>& test) { return test.param.label; });

bool hasUnnamedFiles(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

class FileStreamNothingBeforeCommitTest : public ::testing::TestWithParam<bool> {};

// Whatever happens before commit, a crash included, finds the directory as it was.
TEST_P(FileStreamNothingBeforeCommitTest, NoNameAppearsUntilCommit) {
    const bool existing = GetParam();
    const TempDir dir;
    if (!hasUnnamedFiles(dir.path())) {
        GTEST_SKIP() << "the file system of " << dir.path() << " has no unnamed files";
    }
    const std::string name = dir.file("picture.bmp");
    if (existing) {
        writeFile(name, "old");
    }
    const Names before = existing ? Names{"picture.bmp"} : Names{};
    rtl::FileStream stream(name);
    EXPECT_EQ(dir.entries(), before);
    stream.write("new", 3);
    EXPECT_EQ(dir.entries(), before);
    if (existing) {
        EXPECT_EQ(readFile(name), "old");
    }
    stream.commit();
    EXPECT_EQ(dir.entries(), Names{"picture.bmp"});
    EXPECT_EQ(readFile(name), "new");
}

INSTANTIATE_TEST_SUITE_P(ExistingOrNot, FileStreamNothingBeforeCommitTest, ::testing::Bool());

TEST(FileStreamTargetTest, PipeWithoutAReaderIsACreateErrorAtOnce) {
    const TempDir dir;
    const std::string name = dir.file("pipe");
    ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    // Should the open wait for a reader, one comes after ten seconds, and the message below tells.
    std::atomic<bool> opened = false;
    std::thread rescue([&] {
        for (int waited = 0; waited < 100 && !opened; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!opened) {
            const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::close(reader);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string report = saveReport(name, "through");
    opened = true;
    rescue.join();
    EXPECT_EQ(report, "Cannot create file \"" + name + "\". No such device or address");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(fs::is_fifo(name));
    EXPECT_EQ(dir.entries(), Names{"pipe"});
}

// A name of one of the process's own descriptors, in each of its spellings, onto a file opened in each way: the bytes
// go where the descriptor stands, the file is the same file, nothing appears beside it, and the descriptor stays
// open.
struct DescriptorCase {
    std::string name;
    // "{}" for the descriptor's number.
    std::string spelling;
    int flags;
    // Bytes written through the descriptor before the save.
    std::string before;
    // The file's content once the save and a "!" after it have gone through the descriptor.
    std::string expected;
};

class FileStreamDescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(FileStreamDescriptorTest, WritesThroughItWhereItStands) {
    const TempDir dir;
    const std::string log = dir.file("log.bin");
    writeFile(log, "old log\n");
    const ino_t inode = statOf(log).st_ino;
    const int descriptor = ::open(log.c_str(), GetParam().flags | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, GetParam().before.data(), GetParam().before.size()),
              static_cast<ssize_t>(GetParam().before.size()));
    std::string name = GetParam().spelling;
    name.replace(name.find("{}"), 2, std::to_string(descriptor));
    EXPECT_EQ(saveReport(name, "BMnew"), "saved");
    EXPECT_EQ(::write(descriptor, "!", 1), 1) << "the descriptor was closed";
    ::close(descriptor);
    EXPECT_EQ(readFile(log), GetParam().expected);
    EXPECT_EQ(statOf(log).st_ino, inode);
    EXPECT_EQ(dir.entries(), Names{"log.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, FileStreamDescriptorTest,
    ::testing::Values(
        // As the shell's "> log.bin": at the offset, over what was there.
        DescriptorCase{"ProcSelfFd", "/proc/self/fd/{}", O_WRONLY, "", "BMnew!g\n"},
        DescriptorCase{"DevFd", "/dev/fd/{}", O_WRONLY, "", "BMnew!g\n"},
        DescriptorCase{"ThreadSelfFd", "/proc/thread-self/fd/{}", O_WRONLY, "", "BMnew!g\n"},
        DescriptorCase{"ThroughTheDirectoryLink", "/dev/fd/../fd/{}", O_WRONLY, "", "BMnew!g\n"},
        // As "> log.bin" after three bytes: after them.
        DescriptorCase{"AtItsOffset", "/proc/self/fd/{}", O_WRONLY, "abc", "abcBMnew!"},
        // As ">> log.bin": at the end.
        DescriptorCase{"Appending", "/dev/fd/{}", O_WRONLY | O_APPEND, "", "old log\nBMnew!"},
        DescriptorCase{"ReadingAndWriting", "/proc/self/fd/{}", O_RDWR, "x", "xBMnew!\n"}),
    [](const ::testing::TestParamInfo<DescriptorCase>& test) { return test.param.name; });

TEST(FileStreamTargetTest, DescriptorThatCannotBeWrittenIsACreateError) {
    const TempDir dir;
    writeFile(dir.file("in.txt"), "input");
    const int reading = ::open(dir.file("in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    const std::string readOnly = "/proc/self/fd/" + std::to_string(reading);
    EXPECT_EQ(saveReport(readOnly, "new"), "Cannot create file \"" + readOnly + "\". Bad file descriptor");
    ::close(reading);
    EXPECT_EQ(readFile(dir.file("in.txt")), "input");
    // One that is not open.
    EXPECT_EQ(saveReport("/proc/self/fd/999", "new"), "Cannot create file \"/proc/self/fd/999\". Bad file descriptor");
}

TEST(FileStreamTargetTest, PipeThroughItsDescriptorTakesTheBytes) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
    EXPECT_EQ(saveReport("/dev/fd/" + std::to_string(ends[1]), "through the pipe"), "saved");
    ::close(ends[1]);
    std::string got(64, '\0');
    const ssize_t length = ::read(ends[0], got.data(), got.size());
    ::close(ends[0]);
    EXPECT_EQ(got.substr(0, static_cast<std::size_t>(std::max<ssize_t>(length, 0))), "through the pipe");
}

struct DeviceCase {
    std::string name;
    std::string report;
};

class FileStreamDeviceTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(FileStreamDeviceTest, DeviceTakesTheBytesDirectly) {
    EXPECT_EQ(saveReport(GetParam().name, std::string(100000, 'x')), GetParam().report);
    EXPECT_TRUE(fs::is_character_file(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Devices, FileStreamDeviceTest,
                         ::testing::Values(DeviceCase{"/dev/null", "saved"},
                                           DeviceCase{"/dev/full", "Stream write error"}));

class FileStreamProcTest : public ::testing::TestWithParam<bool> {};

// /proc takes no new file, so the temporary file cannot be made; the error is the one a plain create meets, not the
// temporary file's.
TEST_P(FileStreamProcTest, ProcFileGivesItsOwnError) {
    const bool asWriter = GetParam();
    if (asWriter && !isRoot()) {
        GTEST_SKIP() << "the test runs as that user already";
    }
    const std::string version = readFile("/proc/version");
    const std::string report = asWriter ? saveAsWriter("/proc/version", "BMnew") : saveReport("/proc/version", "BMnew");
    // The superuser may open it for writing; the write is refused then.
    const bool privileged = isRoot() && !asWriter;
    EXPECT_EQ(report, privileged ? "Stream write error" : "Cannot create file \"/proc/version\". Permission denied");
    EXPECT_EQ(readFile("/proc/version"), version);
}

INSTANTIATE_TEST_SUITE_P(Users, FileStreamProcTest, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "AnotherUser" : "ThisUser"; });

TEST(FileStreamTargetTest, TargetWithAnotherHardLinkKeepsItsIdentity) {
    const TempDir dir;
    const std::string name = dir.file("picture.bmp");
    writeFile(name, "an old picture");
    fs::create_hard_link(name, dir.path() / "copy.bmp");
    const ino_t inode = statOf(name).st_ino;

    EXPECT_EQ(saveReport(name, "new"), "saved");

    EXPECT_EQ(readFile(name), "new");
    EXPECT_EQ(readFile(dir.file("copy.bmp")), "new");
    EXPECT_EQ(statOf(name).st_ino, inode);
    EXPECT_EQ(statOf(name).st_nlink, 2u);
    EXPECT_EQ(dir.entries(), (Names{"copy.bmp", "picture.bmp"}));
}

// As with a plain create, the file a link points to is made when it is missing, and a loop of links is an error.
TEST(FileStreamTargetTest, DanglingLinkGetsTheFileItPointsTo) {
    const TempDir dir;
    fs::create_directory(dir.path() / "other");
    fs::create_symlink("other/new.bmp", dir.path() / "link.bmp");

    EXPECT_EQ(saveReport(dir.file("link.bmp"), "new"), "saved");

    EXPECT_EQ(fs::read_symlink(dir.path() / "link.bmp"), "other/new.bmp");
    EXPECT_EQ(readFile(dir.file("other/new.bmp")), "new");
    EXPECT_EQ(dir.entries("other"), Names{"new.bmp"});
}

TEST(FileStreamTargetTest, LoopOfLinksIsACreateError) {
    const TempDir dir;
    fs::create_symlink("b", dir.path() / "a");
    fs::create_symlink("a", dir.path() / "b");
    EXPECT_EQ(saveReport(dir.file("a"), "new"),
              "Cannot create file \"" + dir.file("a") + "\". Too many levels of symbolic links");
    EXPECT_EQ(dir.entries(), (Names{"a", "b"}));
}

enum class DirectoryRight { unwritable, writable, sticky };
enum class FileOwner { none, writer, other };
enum class Outcome { replaced, writtenInPlace, refused };

struct PermissionCase {
    std::string name;
    DirectoryRight directory;
    FileOwner owner;
    mode_t fileMode;
    Outcome outcome;
};

class FileStreamPermissionTest : public ::testing::TestWithParam<PermissionCase> {};

// The directory's mode for the writer: owned by the writer itself when the test cannot switch user, by root else.
mode_t directoryMode(DirectoryRight right) {
    switch (right) {
    case DirectoryRight::unwritable:
        return isRoot() ? 0755 : 0555;
    case DirectoryRight::writable:
        return isRoot() ? 0777 : 0755;
    case DirectoryRight::sticky:
        return 01777;
    }
    return 0;
}

TEST_P(FileStreamPermissionTest, SavesAsAPlainCreateWouldAndKeepsWhatItCan) {
    const PermissionCase& permission = GetParam();
    if (!isRoot() && (permission.owner == FileOwner::other || permission.directory == DirectoryRight::sticky)) {
        GTEST_SKIP() << "another user's file needs the superuser to make it";
    }
    const TempDir top;
    fs::permissions(top.path(), static_cast<fs::perms>(0755));
    const fs::path dir = top.path() / "dir";
    fs::create_directory(dir);
    const std::string name = (dir / "picture.bmp").string();
    if (permission.owner != FileOwner::none) {
        writeFile(name, "old");
        ASSERT_EQ(::chmod(name.c_str(), permission.fileMode), 0);
        if (isRoot()) {
            const uid_t owner = permission.owner == FileOwner::writer ? nobody : otherUser;
            ASSERT_EQ(::chown(name.c_str(), owner, owner), 0);
        }
    }
    ASSERT_EQ(::chmod(dir.c_str(), directoryMode(permission.directory)), 0);
    struct stat before {};
    if (permission.owner != FileOwner::none) {
        before = statOf(name);
    }

    const std::string report = saveAsWriter(name, "new");
    // The test's own cleanup needs to write there again.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);

    const Names entries = top.entries("dir");
    switch (permission.outcome) {
    case Outcome::refused:
        EXPECT_EQ(report, "Cannot create file \"" + name + "\". Permission denied");
        EXPECT_EQ(entries, permission.owner == FileOwner::none ? Names{} : Names{"picture.bmp"});
        if (permission.owner != FileOwner::none) {
            EXPECT_EQ(readFile(name), "old");
        }
        break;
    case Outcome::writtenInPlace:
    case Outcome::replaced: {
        EXPECT_EQ(report, "saved");
        EXPECT_EQ(readFile(name), "new");
        EXPECT_EQ(entries, Names{"picture.bmp"});
        const struct stat after = statOf(name);
        EXPECT_EQ(after.st_ino == before.st_ino, permission.outcome == Outcome::writtenInPlace);
        EXPECT_EQ(after.st_uid, permission.owner == FileOwner::other ? otherUser : writerUid());
        EXPECT_EQ(after.st_mode & 07777, permission.fileMode);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rights, FileStreamPermissionTest,
    ::testing::Values(PermissionCase{"OwnFileInAWritableDirectory", DirectoryRight::writable, FileOwner::writer, 0644,
                                     Outcome::replaced},
                      PermissionCase{"WritableFileInAnUnwritableDirectory", DirectoryRight::unwritable,
                                     FileOwner::writer, 0644, Outcome::writtenInPlace},
                      PermissionCase{"AnotherUsersFileInAStickyDirectory", DirectoryRight::sticky, FileOwner::other,
                                     0666, Outcome::writtenInPlace},
                      PermissionCase{"AnotherUsersFileInAWritableDirectory", DirectoryRight::writable, FileOwner::other,
                                     0666, Outcome::writtenInPlace},
                      PermissionCase{"AnotherUsersFileInAnUnwritableDirectory", DirectoryRight::unwritable,
                                     FileOwner::other, 0666, Outcome::writtenInPlace},
                      PermissionCase{"ReadOnlyFileInAnUnwritableDirectory", DirectoryRight::unwritable,
                                     FileOwner::writer, 0444, Outcome::refused},
                      PermissionCase{"ReadOnlyFileInAWritableDirectory", DirectoryRight::writable, FileOwner::writer,
                                     0444, Outcome::refused},
                      PermissionCase{"NoFileInAnUnwritableDirectory", DirectoryRight::unwritable, FileOwner::none, 0,
                                     Outcome::refused}),
    [](const ::testing::TestParamInfo<PermissionCase>& test) { return test.param.name; });

// Removes a tree deeper than the path length limit, one directory at a time.
void removeTree(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        std::vector<std::string> children;
        if (DIR* listing = ::fdopendir(::dup(fd))) {
            while (const dirent* entry = ::readdir(listing)) {
                const std::string child = entry->d_name;
                if (child != "." && child != "..") {
                    children.push_back(child);
                }
            }
            ::closedir(listing);
        }
        for (const std::string& child : children) {
            if (::unlinkat(fd, child.c_str(), 0) != 0) {
                removeTree(fd, child);
            }
        }
        ::close(fd);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

class CurrentDirectoryGuard {
public:
    CurrentDirectoryGuard() : old_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~CurrentDirectoryGuard() {
        EXPECT_EQ(::fchdir(old_), 0);
        ::close(old_);
    }
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

private:
    int old_;
};

// A relative name is resolved from the current directory, however long its own path.
TEST(FileStreamTargetTest, WorksBelowAWorkingDirectoryDeeperThanThePathLimit) {
    const TempDir dir;
    const std::string level(200, 'd');
    {
        const CurrentDirectoryGuard back;
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        std::string depth = dir.path().string();
        while (depth.size() <= PATH_MAX) {
            ASSERT_EQ(::mkdir(level.c_str(), 0755), 0);
            ASSERT_EQ(::chdir(level.c_str()), 0);
            depth += "/" + level;
        }
        EXPECT_EQ(saveReport("picture.bmp", "new"), "saved");
        EXPECT_EQ(readFile("picture.bmp"), "new");
        EXPECT_EQ(saveReport("picture.bmp", "newer"), "saved");
        EXPECT_EQ(readFile("picture.bmp"), "newer");
        EXPECT_EQ(saveReport("missing/picture.bmp", "new"),
                  "Cannot create file \"" + depth + "/missing/picture.bmp\". No such file or directory");
    }
    const int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeTree(top, level);
    ::close(top);
}

}  // namespace
