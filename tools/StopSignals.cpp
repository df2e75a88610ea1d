// The signals that stop a drawing, noted by a handler that does nothing else.
#include "StopSignals.h"

#include <array>
#include <atomic>
#include <csignal>

namespace tools {
namespace {

struct StopSignal {
    int number;
    std::string_view name;
};

constexpr std::array stopSignals{StopSignal{SIGINT, "SIGINT"}, StopSignal{SIGTERM, "SIGTERM"},
                                 StopSignal{SIGHUP, "SIGHUP"}};

// Lock-free, so that the handler may set it.
std::atomic<int> caughtSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteSignal(int signal) {
    int none = 0;
    caughtSignal.compare_exchange_strong(none, signal);
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = &noteSignal;
    sigemptyset(&action.sa_mask);
    // A call that the signal interrupts goes on; the drawing stops at its next look.
    action.sa_flags = SA_RESTART;
    for (const StopSignal& stop : stopSignals) {
        // A signal ignored from the start stays ignored, as for a job started in the background.
        struct sigaction previous {};
        if (sigaction(stop.number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(stop.number, &action, nullptr);
        }
    }
}

int caughtStopSignal() noexcept {
    return caughtSignal.load();
}

std::string_view stopSignalName(int signal) noexcept {
    for (const StopSignal& stop : stopSignals) {
        if (stop.number == signal) {
            return stop.name;
        }
    }
    return "a signal";
}

}  // namespace tools
