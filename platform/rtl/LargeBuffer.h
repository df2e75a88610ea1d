// Buffers of many megabytes that several threads fill at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rtl {

// size bytes, of no value set, on the largest pages the system offers for them, and faulted in by the calling thread:
// threads that share a 4 KB page each fault on its first touch and wait for one another in the kernel, which took
// more system time than the drawing of a fast picture on many threads. The pages are only advised; where the system
// declines, the buffer is as new[] gives it.
[[nodiscard]] std::unique_ptr<std::uint8_t[]> largeBuffer(std::size_t size);

}  // namespace rtl
