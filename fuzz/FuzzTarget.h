// The entry point that every fuzz target defines, called by libFuzzer or by the corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// A finding: stops the run where it is, so that libFuzzer keeps the input and the replay fails.
[[noreturn]] void report(const char* what);

}  // namespace fuzz
