// Tests of the choice between replacing a save's target, writing into it and giving up.
#include "rtl/WriteMode.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

struct WriteModeCase {
    std::string name;
    rtl::TargetFacts target;
    int temporaryError;
    rtl::WriteMode mode;
};

class WriteModeTest : public ::testing::TestWithParam<WriteModeCase> {};

TEST_P(WriteModeTest, ChoosesTheModeOfAPlainCreateThatKeepsTheOldFileWherePossible) {
    EXPECT_EQ(rtl::chooseWriteMode(GetParam().target, GetParam().temporaryError), GetParam().mode);
}

constexpr rtl::TargetFacts none{false, true, 0, true};
constexpr rtl::TargetFacts ownFile{true, true, 1, true};
constexpr rtl::TargetFacts linkedFile{true, true, 2, true};
constexpr rtl::TargetFacts othersFile{true, true, 1, false};
constexpr rtl::TargetFacts pipe{true, false, 1, true};

using rtl::WriteMode;

INSTANTIATE_TEST_SUITE_P(
    Targets, WriteModeTest,
    ::testing::Values(WriteModeCase{"NewFile", none, 0, WriteMode::replace},
                      WriteModeCase{"OwnFile", ownFile, 0, WriteMode::replace},
                      // A rename would split the links or give the file to the writer.
                      WriteModeCase{"OtherHardLinks", linkedFile, 0, WriteMode::inPlace},
                      WriteModeCase{"AnotherUsersFile", othersFile, 0, WriteMode::inPlace},
                      WriteModeCase{"AnotherUsersLinkedFile", {true, true, 3, false}, 0, WriteMode::inPlace},
                      // A bind mount on the target: the rename over it would fail with EBUSY.
                      WriteModeCase{"MountPoint", {true, true, 1, true, true}, 0, WriteMode::inPlace},
                      WriteModeCase{"PipeOrDevice", pipe, 0, WriteMode::direct},
                      WriteModeCase{"PipeThatIsNotOurs", {true, false, 1, false}, 0, WriteMode::direct},
                      // The directory refuses a temporary file, the target takes writing.
                      WriteModeCase{"UnwritableDirectory", ownFile, EACCES, WriteMode::inPlace},
                      WriteModeCase{"DirectoryThatForbids", ownFile, EPERM, WriteMode::inPlace},
                      WriteModeCase{"ReadOnlyMountUnderAWritableFile", ownFile, EROFS, WriteMode::inPlace},
                      WriteModeCase{"DirectoryWithoutNewNames", ownFile, ENOENT, WriteMode::inPlace},
                      // Failures that a plain create would meet too, or that say nothing of the directory's rights: the
                      // old file stays as it is.
                      WriteModeCase{"NoSpaceForTheTemporary", ownFile, ENOSPC, WriteMode::fail},
                      WriteModeCase{"QuotaForTheTemporary", ownFile, EDQUOT, WriteMode::fail},
                      WriteModeCase{"InputOutputError", ownFile, EIO, WriteMode::fail},
                      WriteModeCase{"TooManyOpenFiles", ownFile, EMFILE, WriteMode::fail},
                      // With no old file there is nothing to write into.
                      WriteModeCase{"NewFileInUnwritableDirectory", none, EACCES, WriteMode::fail},
                      WriteModeCase{"NewFileOnReadOnlyMount", none, EROFS, WriteMode::fail},
                      WriteModeCase{"NewFileWithoutSpace", none, ENOSPC, WriteMode::fail}),
    [](const ::testing::TestParamInfo<WriteModeCase>& test) { return test.param.name; });

}  // namespace
