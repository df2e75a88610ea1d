// The stop signals and SIGWINCH, taken by a thread of their own with sigwaitinfo: no handler runs inside another
// thread's call, and the thread that ends the program may take a lock and wait for a file to be put in place.
#include "StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <thread>
#include <utility>

#include "rtl/FileStream.h"

namespace tools {
namespace {

struct StopSignal {
    int number;
    std::string_view name;
};

constexpr std::array stopSignals{StopSignal{SIGINT, "SIGINT"}, StopSignal{SIGTERM, "SIGTERM"},
                                 StopSignal{SIGHUP, "SIGHUP"}};

// What a stop finds, under its lock.
struct Run {
    std::string shownName;
    std::string erase;
    // The target's directory and the name of the temporary file in it, while there is one to take away.
    int directory = -1;
    std::string temporary;
    bool writesIntoTarget = false;
    bool complete = false;
};

std::mutex runLock;
Run run;
std::atomic<bool> resized = false;

// Tells the user, where standard error takes the line at once: a stop never waits for a reader.
void say(const std::string& line) {
    pollfd ready{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0) {
        // A line shorter than PIPE_BUF goes into a pipe whole or not at all.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    }
}

[[noreturn]] void stop(int signal) {
    const std::lock_guard lock(runLock);
    if (!run.temporary.empty()) {
        ::unlinkat(run.directory, run.temporary.c_str(), 0);
    }
    const char* outcome = run.complete ? "is complete" : run.writesIntoTarget ? "is cut short" : "was not written";
    say(run.erase + "mandelbrot-render: stopped by " + std::string(stopSignalName(signal)) + "; " + run.shownName +
        " " + outcome + "\n");
    // Dies of the signal itself: its default action, with the signal no longer blocked in this thread.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    ::_exit(128 + signal);
}

void takeSignals(sigset_t taken) {
    for (;;) {
        const int signal = sigwaitinfo(&taken, nullptr);
        if (signal == SIGWINCH) {
            resized = true;
        } else if (signal > 0) {
            stop(signal);
        }
    }
}

}  // namespace

void catchStopSignals(std::string shownName, std::string erase) {
    {
        const std::lock_guard lock(runLock);
        run.shownName = std::move(shownName);
        run.erase = std::move(erase);
    }
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, SIGWINCH);
    for (const StopSignal& stop : stopSignals) {
        struct sigaction previous {};
        if (sigaction(stop.number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaddset(&taken, stop.number);
        }
    }
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    std::thread(takeSignals, taken).detach();
}

std::unique_lock<std::mutex> holdStops() {
    return std::unique_lock(runLock);
}

void watchFile(const rtl::FileStream& stream, bool writesIntoTarget) {
    run.directory = stream.directoryDescriptor();
    run.temporary = stream.temporaryName();
    run.writesIntoTarget = writesIntoTarget;
}

void fileLeft(bool complete) {
    run.temporary.clear();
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
