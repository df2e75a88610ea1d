// Runs part of a test in a child process, for what only a whole process can change (its user, its limits).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>

// The text that body returns in the child, or "child failed: ..." when the child does not end well.
inline std::string reportFromChild(const std::function<std::string()>& body) {
    std::array<int, 2> pipeEnds{};
    if (::pipe(pipeEnds.data()) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string report = body();
        const bool sent = ::write(pipeEnds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string report;
    std::array<char, 512> chunk{};
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], chunk.data(), chunk.size())) > 0) {
        report.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "child failed: " + report;
}
