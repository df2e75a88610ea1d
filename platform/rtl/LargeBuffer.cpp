#include "rtl/LargeBuffer.h"

#include <sys/mman.h>

namespace rtl {

namespace {

// The size of the kernel's transparent huge pages on x86-64 and on AArch64 with 4 KB pages, and of its smallest.
constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20U;
constexpr std::size_t smallPage = 4096;

}  // namespace

std::unique_ptr<std::uint8_t[]> largeBuffer(std::size_t size) {
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    // Only whole huge pages inside the buffer can be advised.
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.get());
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(hugePage - 1);
    if (last > first) {
        // An advice: where it is refused (no huge pages in this kernel), the buffer works as it is.
        static_cast<void>(::madvise(buffer.get() + (first - begin), last - first, MADV_HUGEPAGE));
    }
    // Faulted in here, one page after the other, before any other thread touches it.
    for (std::size_t at = 0; at < size; at += smallPage) {
        buffer[at] = 0;
    }
    return buffer;
}

}  // namespace rtl
