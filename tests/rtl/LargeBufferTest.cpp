// Tests of the buffers that the drawing threads fill: every byte theirs, and each whole huge page inside one advised
// to the kernel, as the kernel itself reports it.
#include "rtl/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20U;

// Whether the kernel gives huge pages to memory advised to take them.
bool kernelAdvisesHugePages() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// The VmFlags of the mapping that holds address, as /proc/self/smaps lists them; empty where none holds it.
std::string mappingFlags(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= address && address < end;
        } else if (inside && line.starts_with("VmFlags:")) {
            return line + " ";
        }
    }
    return {};
}

class LargeBufferTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LargeBufferTest, EveryByteIsWritableAndEachWholeHugePageInsideIsAdvised) {
    const std::size_t size = GetParam();
    const auto buffer = rtl::largeBuffer(size);
    ASSERT_NE(buffer, nullptr);
    // Under the address sanitizer, a buffer shorter than size fails here.
    std::memset(buffer.get(), 0xa5, size);
    EXPECT_EQ(buffer[0], 0xa5);
    EXPECT_EQ(buffer[size - 1], 0xa5);

    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.get());
    const std::uintptr_t first = (begin + hugePage - 1) / hugePage * hugePage;
    if (first + hugePage > begin + size) {
        GTEST_SKIP() << "no whole huge page lies inside this buffer";
    }
    if (!kernelAdvisesHugePages()) {
        GTEST_SKIP() << "this kernel gives no huge pages on advice";
    }
    for (std::uintptr_t page = first; page + hugePage <= begin + size; page += hugePage) {
        EXPECT_NE(mappingFlags(page).find(" hg "), std::string::npos)
            << "the huge page at " << std::hex << page << " is not advised: " << mappingFlags(page);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeBufferTest,
                         ::testing::Values(std::size_t{1}, std::size_t{4096}, hugePage - 1, 3 * hugePage,
                                           std::size_t{30} << 20U));

}  // namespace
