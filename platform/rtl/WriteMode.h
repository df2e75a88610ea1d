// How a save puts its bytes into its target: beside it and renamed over it, into the target itself, or not at all.
#pragma once

#include <sys/types.h>

namespace rtl {

enum class WriteMode {
    // A temporary file in the target's directory, put in place when complete: a failure leaves the old file.
    replace,
    // Into the target itself, as a plain create would: a failure can leave it cut short.
    inPlace,
    // A pipe or a device takes the bytes as they come.
    direct,
    // A descriptor the process holds (standard output, /dev/fd/N) takes them where it stands: a pipe as they come, a
    // file at its offset, one open for appending at its end. Nothing is truncated or replaced.
    descriptor,
    // The save cannot go on; the error is the one that led here.
    fail
};

// What the save knows of its target once it has opened it for writing (or found that there is none).
struct TargetFacts {
    bool exists = false;
    bool regular = true;
    nlink_t links = 1;
    bool ownedByWriter = true;
    // Something is mounted on it (a bind mount, as a container's volume of one file): no rename can replace it.
    bool mountPoint = false;
};

// The mode for the target; temporaryError is 0 before a temporary file was tried, else the errno of that try.
[[nodiscard]] WriteMode chooseWriteMode(const TargetFacts& target, int temporaryError);

}  // namespace rtl
