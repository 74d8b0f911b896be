// The process guard's handler in a child process with the handlers
// installed and a temporary registered: a stack overflow and abort(), on
// the main thread and on a helper thread, and a fault's signal sent from
// outside while a temporary is being named. The child ends by that signal
// and its temporary is gone.
#include "files/process_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "files/helper_thread.h"
#include "files/temporary.h"
#include "support/scratch_dir.h"

namespace lyn {
namespace {

// Deeper without end: each frame holds a kilobyte the compiler cannot
// drop, and the sum after the call keeps it from becoming a loop; the end
// test reads memory the compiler cannot know.
volatile int no_end = 0;
[[gnu::noinline]] int overflow(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return no_end != 0 ? 0 : overflow(depth + 1) + frame[0];
}

struct Ending {
    const char* what;
    int sig;
    bool fault;
    bool on_helper;
    void (*end)();
};

void overflow_the_stack() { (void)overflow(0); }
void call_abort() { std::abort(); }

// The child's wait status: it installs the handlers, names a temporary in
// the current directory, then ends as `c` says (on a helper thread, which it
// waits for).
int child_ended_by(const Ending& c) {
    const pid_t child = fork();
    if (child == 0) {
        guard::install_signal_handlers();
        Temporary temp;
        if (create_temporary(AT_FDCWD, temp) != 0) _exit(100);
        if (c.on_helper) {
            auto thread = start_helper_thread(c.end);
            if (!thread) _exit(101);
            thread->join();
        } else {
            c.end();
        }
        _exit(102);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

TEST(ProcessGuard, FaultAndAbortEndByTheirSignalWithoutTemporary) {
    const Ending cases[] = {
        {"stack overflow", SIGSEGV, true, false, overflow_the_stack},
        {"stack overflow on a helper thread", SIGSEGV, true, true, overflow_the_stack},
        {"abort", SIGABRT, false, false, call_abort},
        {"abort on a helper thread", SIGABRT, false, true, call_abort},
    };
    for (const Ending& c : cases) {
        if (c.fault && !guard::kCatchesFaults) continue;  // the sanitizer reports it instead
        test::ScratchDir dir;
        const int status = child_ended_by(c);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig)
            << c.what << ": wait status " << status << ", expected " << sigabbrev_np(c.sig);
        EXPECT_EQ(dir.listing(), "") << c.what << ": the temporary is left";
    }
}

// Whether `sig` waits for the calling thread itself (SigPnd of its status,
// not the process's shared set).
bool pending_here(int sig) {
    std::ifstream status("/proc/thread-self/status");
    std::string word;
    while (status >> word) {
        if (word != "SigPnd:") continue;
        status >> word;
        return (std::stoull(word, nullptr, 16) >> (sig - 1) & 1) != 0;
    }
    return false;
}

// Sent from outside while the main thread holds signals back, SIGSEGV can
// only land on a helper thread, where faults are let through; it must wait
// for the main thread, so that the temporary being named is registered and
// then removed.
TEST(ProcessGuard, AFaultsSignalSentWhileSignalsAreHeldWaitsForTheMainThread) {
    if (!guard::kCatchesFaults) GTEST_SKIP() << "this build leaves SIGSEGV to the sanitizer";
    test::ScratchDir dir;
    int named[2];
    ASSERT_EQ(pipe(named), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(named[0]);
        guard::install_signal_handlers();
        int idle[2];
        if (pipe(idle) != 0) _exit(100);
        auto helper = start_helper_thread([&idle] {
            char c = 0;
            (void)!read(idle[0], &c, 1);  // waits for good
        });
        if (!helper) _exit(101);
        Temporary temp;
        {
            const guard::SignalsHeld held;
            kill(getpid(), SIGSEGV);
            for (int i = 0; i < 10000 && !pending_here(SIGSEGV); ++i) usleep(1000);
            if (create_temporary(AT_FDCWD, temp) != 0) _exit(102);
            (void)!write(named[1], "n", 1);
        }
        _exit(103);
    }
    close(named[1]);
    char c = 0;
    EXPECT_EQ(read(named[0], &c, 1), 1) << "the child ended before its temporary was named";
    close(named[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "wait status " << status;
    EXPECT_EQ(dir.listing(), "");
}

}  // namespace
}  // namespace lyn
