// The signals that stop the program (SIGINT, SIGTERM, SIGHUP) and the one that says the terminal changed its size
// (SIGWINCH). A stop ends the program in its handler, whatever the threads are doing, a write blocked on a pipe
// that no one reads included: the drawing needs no cleaning up that the system does not do when the process dies.
#pragma once

#include <csignal>
#include <string>
#include <string_view>

namespace rtl {
class FileStream;
}

namespace tools {

// Installs the handlers. A stop erases what `erase` says (the progress line), takes away the picture's temporary
// file if it has a name, says in one line on standard error what became of the file, shown as `shownName`, and ends
// the program by the signal itself, at its default action, as a shell expects of its children. A signal ignored
// from the start stays ignored, as for a job started in the background. Call once, before any other thread starts.
void catchStopSignals(const std::string& shownName, const std::string& erase);

// While it lives, a stop waits: hold it while the picture's file is created and while it is put in place, and
// while the file's state below changes, with no other thread running. It blocks the signals in this thread.
class HeldStops {
public:
    HeldStops();
    ~HeldStops();
    HeldStops(const HeldStops&) = delete;
    HeldStops& operator=(const HeldStops&) = delete;

private:
    sigset_t previous_{};
};

// What a stop does with the picture's file, told under HeldStops: what to take away beside the target, and whether
// the target itself is written.
void watchFile(const rtl::FileStream& stream, bool writesIntoTarget);
// The file is gone without a trace (a failure took it away) or complete; a stop now leaves it as it is.
void fileLeft(bool complete);

// Whether SIGWINCH came since the last call.
[[nodiscard]] bool terminalResized() noexcept;

// "SIGINT" and the like, for one of the stop signals.
[[nodiscard]] std::string_view stopSignalName(int signal) noexcept;

}  // namespace tools
