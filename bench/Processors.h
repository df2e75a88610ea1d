// The processors the benchmark program was given, and a guard that opens them all to a drawing on many threads.
#pragma once

#include <sched.h>

namespace bench {

// The processors the program may run on, before it keeps to one core.
inline cpu_set_t& allowedProcessors() {
    static cpu_set_t set;
    return set;
}

inline int allowedProcessorCount() {
    return CPU_COUNT(&allowedProcessors());
}

// Runs the drawing with every processor the program was given open to it, not only this core.
class OnEveryProcessor {
public:
    OnEveryProcessor() {
        sched_getaffinity(0, sizeof(pinned_), &pinned_);
        sched_setaffinity(0, sizeof(allowedProcessors()), &allowedProcessors());
    }
    ~OnEveryProcessor() { sched_setaffinity(0, sizeof(pinned_), &pinned_); }
    OnEveryProcessor(const OnEveryProcessor&) = delete;
    OnEveryProcessor& operator=(const OnEveryProcessor&) = delete;

private:
    cpu_set_t pinned_{};
};

}  // namespace bench
