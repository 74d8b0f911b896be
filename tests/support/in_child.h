// Runs a piece of a test in a child process, for limits and users the test
// process itself must not take on.
#pragma once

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

}  // namespace lyn::test
