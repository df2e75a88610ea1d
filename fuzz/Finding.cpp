// How a fuzz target reports a finding: a message, then a crash that libFuzzer and the replay both see.
#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.h"

namespace fuzz {

void report(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

}  // namespace fuzz
