// Tests of the file stream on real files: saving, replacing, modes, create and write errors, and what is left behind.
#include "rtl/FileStream.h"

#include "ChildProcess.h"
#include "CurrentDirectoryGuard.h"
#include "FileContent.h"
#include "TempDir.h"
#include "rtl/Exception.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

mode_t modeOf(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::lstat(name.c_str(), &info), 0) << name;
    return info.st_mode & 07777;
}

void save(const std::string& name, const std::string& content) {
    rtl::FileStream stream(name);
    stream.write(content.data(), content.size());
    stream.commit();
}

// What the stream's constructor throws for a name, or "" when it opens.
std::string createError(const std::string& name) {
    try {
        const rtl::FileStream stream(name);
    } catch (const rtl::EFCreateError& error) {
        return error.message();
    }
    return "";
}

std::string bytePattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + 3);
    }
    return bytes;
}

class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t old_;
};

class FileStreamNameTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FileStreamNameTest, WritesANewFileFromSeveralWrites) {
    const TempDir dir;
    const std::string name = dir.file(GetParam());
    {
        rtl::FileStream stream(name);
        stream.write("BM", 2);
        stream.write("", 0);
        stream.write("pixels", 6);
        stream.commit();
    }
    EXPECT_EQ(readFile(name), "BMpixels");
    EXPECT_EQ(dir.entries(), Names{GetParam()});
}

// A name at the length limit still leaves room for the temporary file beside it.
INSTANTIATE_TEST_SUITE_P(Names, FileStreamNameTest,
                         ::testing::Values("a.bmp", "with spaces.BMP", ".hidden", std::string(251, 'n') + ".bmp"));

TEST(FileStreamTest, ReplacesTheContentOfAnExistingFile) {
    const TempDir dir;
    const std::string name = dir.file("picture.bmp");
    writeFile(name, "an older and longer picture");
    save(name, "new");
    EXPECT_EQ(readFile(name), "new");
    EXPECT_EQ(dir.entries(), Names{"picture.bmp"});
}

struct ModeCase {
    mode_t umask;
    std::optional<mode_t> existingMode;
    mode_t savedMode;
};

class FileStreamModeTest : public ::testing::TestWithParam<ModeCase> {};

// A new file gets 0666 less the umask, an existing one keeps its mode, as with a plain create.
TEST_P(FileStreamModeTest, SavedFileGetsThePlainCreateMode) {
    const ModeCase mode = GetParam();
    const TempDir dir;
    const std::string name = dir.file("picture.bmp");
    if (mode.existingMode) {
        writeFile(name, "old");
        fs::permissions(name, static_cast<fs::perms>(*mode.existingMode));
    }
    {
        const UmaskGuard umask(mode.umask);
        save(name, "new");
    }
    EXPECT_EQ(modeOf(name), mode.savedMode);
    EXPECT_EQ(readFile(name), "new");
}

INSTANTIATE_TEST_SUITE_P(Modes, FileStreamModeTest,
                         ::testing::Values(ModeCase{022, std::nullopt, 0644}, ModeCase{077, std::nullopt, 0600},
                                           ModeCase{0, std::nullopt, 0666}, ModeCase{022, 0640, 0640},
                                           ModeCase{077, 0755, 0755}, ModeCase{022, 0604, 0604}));

TEST(FileStreamTest, KeepsTheOwnerOfAnExistingFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file to another owner";
    }
    const TempDir dir;
    const std::string name = dir.file("picture.bmp");
    writeFile(name, "old");
    ASSERT_EQ(::chown(name.c_str(), 1234, 5678), 0);
    save(name, "new");
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
}

struct CreateErrorCase {
    std::string name;  // in the test directory, which holds a file "file" and an empty directory "sub"
    std::string reason;
};

class FileStreamCreateErrorTest : public ::testing::TestWithParam<CreateErrorCase> {};

TEST_P(FileStreamCreateErrorTest, ThrowsWithTheFullNameAndTheSystemText) {
    const TempDir dir;
    writeFile(dir.file("file"), "untouched");
    fs::create_directory(dir.path() / "sub");
    const std::string name = dir.file(GetParam().name);

    EXPECT_EQ(createError(name), "Cannot create file \"" + name + "\". " + GetParam().reason);
    EXPECT_EQ(dir.entries(), (Names{"file", "sub"}));
    EXPECT_EQ(dir.entries("sub"), Names{});
    EXPECT_EQ(readFile(dir.file("file")), "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FileStreamCreateErrorTest,
    ::testing::Values(CreateErrorCase{"missing/a.JPG", "No such file or directory"},
                      CreateErrorCase{"file/a.bmp", "Not a directory"}, CreateErrorCase{"sub", "Is a directory"},
                      CreateErrorCase{std::string(256, 'a'), "File name too long"},
                      CreateErrorCase{"sub/" + std::string(300, 'b') + ".bmp", "File name too long"}));

struct RelativeNameCase {
    std::string name;      // "{dir}" stands for the test directory's own name
    std::string fullName;  // below the test directory
};

class FileStreamRelativeNameTest : public ::testing::TestWithParam<RelativeNameCase> {};

TEST_P(FileStreamRelativeNameTest, ErrorNamesTheExpandedPath) {
    const TempDir dir;
    fs::create_directory(dir.path() / "sub");
    std::string name = GetParam().name;
    if (const auto at = name.find("{dir}"); at != std::string::npos) {
        name.replace(at, 5, dir.path().filename().string());
    }
    const CurrentDirectoryGuard inDir(dir.path());
    EXPECT_EQ(createError(name),
              "Cannot create file \"" + dir.file(GetParam().fullName) + "\". No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(Names, FileStreamRelativeNameTest,
                         ::testing::Values(RelativeNameCase{"missing/a.JPG", "missing/a.JPG"},
                                           RelativeNameCase{"./missing/a.JPG", "missing/a.JPG"},
                                           RelativeNameCase{"sub/../missing/a.JPG", "missing/a.JPG"},
                                           RelativeNameCase{"../{dir}/missing/./a.JPG", "missing/a.JPG"},
                                           RelativeNameCase{"sub/missing/../../other/b.bmp", "other/b.bmp"}));

TEST(FileStreamTest, RelativeNameIsFixedWhenTheStreamIsCreated) {
    const TempDir dir;
    fs::create_directory(dir.path() / "sub");
    {
        const CurrentDirectoryGuard inDir(dir.path());
        rtl::FileStream stream("picture.bmp");
        fs::current_path(dir.path() / "sub");
        stream.write("new", 3);
        stream.commit();
    }
    EXPECT_EQ(readFile(dir.file("picture.bmp")), "new");
    EXPECT_EQ(dir.entries("sub"), Names{});
}

struct FileSizeLimitCase {
    bool existing;
    std::size_t size;
    std::string report;  // what the write and then the commit said
};

class FileStreamSizeLimitTest : public ::testing::TestWithParam<FileSizeLimitCase> {};

// Runs in a child process, whose file size limit stands in for a full disk.
std::string saveUnderSizeLimit(const std::string& name, const std::string& content) {
    return reportFromChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string report;
        try {
            rtl::FileStream stream(name);
            try {
                stream.write(content.data(), content.size());
                report = "written";
            } catch (const rtl::Exception& error) {
                report = error.message();
            }
            try {
                stream.commit();
                report += "|committed";
            } catch (const rtl::Exception& error) {
                report += "|" + error.message();
            }
        } catch (const rtl::Exception& error) {
            report = "create: " + error.message();
        }
        return report;
    });
}

TEST_P(FileStreamSizeLimitTest, ShortWriteLeavesTheOldFileAndNoTemporary) {
    const FileSizeLimitCase limit = GetParam();
    const TempDir dir;
    const std::string name = dir.file("good.bmp");
    const std::string good = "a good picture";
    if (limit.existing) {
        writeFile(name, good);
    }
    const std::string content = bytePattern(limit.size);

    EXPECT_EQ(saveUnderSizeLimit(name, content), limit.report);

    const bool saved = limit.report == "written|committed";
    if (saved) {
        EXPECT_EQ(readFile(name), content);
    } else if (limit.existing) {
        EXPECT_EQ(readFile(name), good);
    }
    EXPECT_EQ(dir.entries(), saved || limit.existing ? Names{"good.bmp"} : Names{});
}

// 900 bytes fit under the 1000-byte limit: the child itself can save, so a failure above is the limit's doing.
INSTANTIATE_TEST_SUITE_P(Limits, FileStreamSizeLimitTest,
                         ::testing::Values(FileSizeLimitCase{true, 5000, "Stream write error|Stream write error"},
                                           FileSizeLimitCase{false, 5000, "Stream write error|Stream write error"},
                                           FileSizeLimitCase{true, 900, "written|committed"},
                                           FileSizeLimitCase{false, 900, "written|committed"}));

class FileStreamUncommittedTest : public ::testing::TestWithParam<bool> {};

TEST_P(FileStreamUncommittedTest, DestructorLeavesTheDirectoryAsItWas) {
    const bool existing = GetParam();
    const TempDir dir;
    const std::string name = dir.file("picture.bmp");
    if (existing) {
        writeFile(name, "old");
    }
    {
        rtl::FileStream stream(name);
        stream.write("new", 3);
    }
    EXPECT_EQ(dir.entries(), existing ? Names{"picture.bmp"} : Names{});
    if (existing) {
        EXPECT_EQ(readFile(name), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(ExistingOrNot, FileStreamUncommittedTest, ::testing::Bool());

TEST(FileStreamTest, SavingThroughASymlinkUpdatesTheFileItPointsTo) {
    const TempDir dir;
    fs::create_directory(dir.path() / "other");
    writeFile(dir.file("other/real.bmp"), "old");
    fs::permissions(dir.file("other/real.bmp"), static_cast<fs::perms>(0640));
    fs::create_symlink("other/real.bmp", dir.path() / "link.bmp");

    save(dir.file("link.bmp"), "new");

    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.bmp"));
    EXPECT_EQ(fs::read_symlink(dir.path() / "link.bmp"), "other/real.bmp");
    EXPECT_EQ(readFile(dir.file("other/real.bmp")), "new");
    EXPECT_EQ(modeOf(dir.file("other/real.bmp")), 0640u);
    EXPECT_EQ(dir.entries(), (Names{"link.bmp", "other"}));
    EXPECT_EQ(dir.entries("other"), Names{"real.bmp"});
}

TEST(FileStreamTest, FailedRenameAtCommitIsACreateError) {
    const TempDir dir;
    const std::string name = dir.file("picture.bmp");
    rtl::FileStream stream(name);
    stream.write("new", 3);
    // Someone puts a directory where the file is to go.
    fs::remove(name);
    fs::create_directory(name);
    try {
        stream.commit();
        ADD_FAILURE() << "commit did not throw";
    } catch (const rtl::EFCreateError& error) {
        EXPECT_EQ(error.message(), "Cannot create file \"" + name + "\". Is a directory");
    }
    EXPECT_TRUE(fs::is_directory(name));
    EXPECT_EQ(dir.entries(), Names{"picture.bmp"});
}

TEST(FileStreamTest, PipeIsWrittenDirectlyAndStaysAPipe) {
    const TempDir dir;
    const std::string name = dir.file("pipe");
    ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    save(name, "through");

    std::array<char, 16> received{};
    const ssize_t got = ::read(reader, received.data(), received.size());
    ::close(reader);
    EXPECT_EQ(std::string(received.data(), got > 0 ? static_cast<std::size_t>(got) : 0), "through");
    EXPECT_TRUE(fs::is_fifo(name));
    EXPECT_EQ(dir.entries(), Names{"pipe"});
}

}  // namespace
