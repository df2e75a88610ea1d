// The choice between replacing a target and writing into it.
#include "rtl/WriteMode.h"

#include <cerrno>

namespace rtl {

WriteMode chooseWriteMode(const TargetFacts& target, int temporaryError) {
    if (target.exists && !target.regular) {
        return WriteMode::direct;
    }
    // A new file under another name would split the links or take the file from its owner, or could not be put
    // over a mount point at all (EBUSY, after the whole file was written).
    if (target.exists && (target.links > 1 || !target.ownedByWriter || target.mountPoint)) {
        return WriteMode::inPlace;
    }
    if (temporaryError == 0) {
        return WriteMode::replace;
    }
    // Only where the directory refuses a new file but the target itself takes writing, as a plain create would:
    // no right to write there, a read-only mount under a writable file, or a directory that takes no new names at
    // all (ENOENT, as /proc).
    const bool directoryRefuses =
        temporaryError == EACCES || temporaryError == EPERM || temporaryError == EROFS || temporaryError == ENOENT;
    return target.exists && directoryRefuses ? WriteMode::inPlace : WriteMode::fail;
}

}  // namespace rtl
