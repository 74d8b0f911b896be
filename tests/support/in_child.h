// Runs a piece of a test in a child process, for limits and users the test
// process itself must not take on, and reads what the process uses, to set
// such limits from.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lyn::test {

// Runs `body` in a child process and returns its exit status (what `body`
// returned), or -1 if it did not exit.
template <typename Body>
int in_child(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The bytes of a "Name:  N kB" field of /proc/self/status ("VmSize",
// "VmData"); 0 when there is none.
inline std::uint64_t status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    std::uint64_t kib = 0;
    while (status >> word)
        if (word == field + ":" && status >> kib) return kib * 1024;
    return 0;
}

}  // namespace lyn::test
