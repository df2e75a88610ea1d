// Benchmarks of the exact arithmetic of deep views.
#pragma once

namespace bench {

// The exact arithmetic's iterations per second on one thread and on every processor, beside the brute-force
// iteration in MPFR, on a view 1E-320 wide around a minibrot.
void registerDeepBenchmarks(int processors);

}  // namespace bench
