// The stop signals' handler, which ends the program itself, in calls that a handler may make: no thread of its own
// (a second thread hangs inside the AArch64 emulator of the cross check), no wait for a drawing to look.
#include "StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>

#include "rtl/FileStream.h"

namespace tools {
namespace {

struct StopSignal {
    int number;
    std::string_view name;
};

constexpr std::array stopSignals{StopSignal{SIGINT, "SIGINT"}, StopSignal{SIGTERM, "SIGTERM"},
                                 StopSignal{SIGHUP, "SIGHUP"}};

// A text that a handler can read: fixed storage, cut at its size.
template <std::size_t size>
struct FixedText {
    std::array<char, size> bytes{};
    std::size_t length = 0;

    void set(std::string_view text) noexcept {
        length = std::min(text.size(), size - 1);
        std::copy_n(text.data(), length, bytes.data());
        bytes.at(length) = '\0';
    }
    [[nodiscard]] std::string_view view() const noexcept { return {bytes.data(), length}; }
};

// What a stop finds. Written only with the signals held in the one thread there is, or before the drawing threads
// start, so that a handler in any thread reads it whole.
struct Run {
    FixedText<PATH_MAX * 4> shownName;
    FixedText<16> erase;
    // The target's directory and the name of the temporary file in it, while there is one to take away.
    int directory = -1;
    FixedText<NAME_MAX + 1> temporary;
    bool writesIntoTarget = false;
    bool complete = false;
};

Run run;
std::atomic<bool> stopping = false;
std::atomic<bool> resized = false;
static_assert(std::atomic<bool>::is_always_lock_free);

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const StopSignal& stop : stopSignals) {
        sigaddset(&set, stop.number);
    }
    return set;
}

// The line, built without allocating: the handler may have interrupted the allocator.
class Line {
public:
    Line& operator<<(std::string_view text) noexcept {
        const std::size_t length = std::min(text.size(), bytes_.size() - length_);
        std::copy_n(text.data(), length, bytes_.data() + length_);
        length_ += length;
        return *this;
    }
    // Where standard error takes the line at once: a stop never waits for a reader. A line no longer than
    // PIPE_BUF goes into a pipe whole or not at all.
    void say() const noexcept {
        pollfd ready{STDERR_FILENO, POLLOUT, 0};
        if (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0) {
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes_.data(), length_);
        }
    }

private:
    std::array<char, PIPE_BUF> bytes_{};
    std::size_t length_ = 0;
};

extern "C" void stopNow(int signal) {
    // Another stop signal at the same time, in another thread: the first ends the program.
    if (stopping.exchange(true)) {
        return;
    }
    if (run.temporary.length > 0) {
        ::unlinkat(run.directory, run.temporary.bytes.data(), 0);
    }
    const std::string_view outcome = run.complete           ? "is complete"
                                     : run.writesIntoTarget ? "is cut short"
                                                            : "was not written";
    Line line;
    line << run.erase.view() << "mandelbrot-render: stopped by " << stopSignalName(signal) << "; "
         << run.shownName.view() << " " << outcome << "\n";
    line.say();
    // Dies of the signal itself: its default action, with the signal no longer blocked in this thread.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

extern "C" void noteResize(int /*signal*/) {
    resized = true;
}

}  // namespace

void catchStopSignals(const std::string& shownName, const std::string& erase) {
    run.shownName.set(shownName);
    run.erase.set(erase);
    struct sigaction action {};
    action.sa_handler = &stopNow;
    // One stop at a time in a thread; a call that another signal interrupts goes on.
    action.sa_mask = stopSet();
    action.sa_flags = SA_RESTART;
    for (const StopSignal& stop : stopSignals) {
        struct sigaction previous {};
        if (sigaction(stop.number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(stop.number, &action, nullptr);
        }
    }
    struct sigaction resize {};
    resize.sa_handler = &noteResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, nullptr);
}

HeldStops::HeldStops() {
    const sigset_t stops = stopSet();
    pthread_sigmask(SIG_BLOCK, &stops, &previous_);
}

HeldStops::~HeldStops() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void watchFile(const rtl::FileStream& stream, bool writesIntoTarget) {
    run.directory = stream.directoryDescriptor();
    run.temporary.set(stream.temporaryName());
    run.writesIntoTarget = writesIntoTarget;
}

void fileLeft(bool complete) {
    run.temporary.set("");
    run.complete = complete;
}

bool terminalResized() noexcept {
    return resized.exchange(false);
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
