// Process-wide cleanup that must also run inside a signal handler: the
// terminal settings to give back and the temporary files to remove. This is
// the one piece of state shared by the whole process, since a handler can
// reach nothing else.
#pragma once

#include <csignal>
#include <cstddef>
#include <termios.h>

namespace lyn::guard {

// Where AddressSanitizer or ThreadSanitizer runs, it takes the faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL) itself, on its own alternate stacks, to
// report them; the program then leaves them to it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LYNDRAVEL_FAULTS_TO_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LYNDRAVEL_FAULTS_TO_SANITIZER 1
#endif
#endif
#ifdef LYNDRAVEL_FAULTS_TO_SANITIZER
inline constexpr bool kCatchesFaults = false;
#else
inline constexpr bool kCatchesFaults = true;
#endif

// Every signal whose default action ends the process (SIGHUP, SIGINT,
// SIGQUIT, SIGTERM, SIGABRT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGSYS, SIGTRAP, SIGSTKFLT, SIGIO, SIGPWR, and the faults where
// kCatchesFaults holds) restores the terminal, removes the temporary files
// and ends the process by that same signal, so that the shell sees it; not
// SIGKILL and SIGSTOP, which no handler sees, nor the real-time signals.
// The handler makes only async-signal-safe calls and runs on an alternate
// stack (FaultStack), so a stack overflow is caught too; a fault inside it
// takes the default action at once. SIGWINCH only marks the screen size as
// stale. SIGPIPE and SIGXFSZ are ignored.
void install_signal_handlers();

// No core dump is ever written (RLIMIT_CORE 0) and the process is not
// dumpable, so neither a crash nor SIGQUIT puts keys or plain text on disk
// and other processes of the user cannot read its memory.
void keep_out_of_core_dumps();

// The terminal to restore on a signal, and its settings from before start.
void remember_terminal(int fd, const termios& saved);
void forget_terminal();

// Temporary files that a signal must not leave behind, by their directory
// (a descriptor that stays open meanwhile) and name. register_temp returns
// a slot (or -1 when all are taken) for forget_temp.
int register_temp(int directory, const char* name);
void forget_temp(int slot);

// Holds back every signal the handler takes while it lives, so that a
// temporary file cannot be created without being registered.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// The signal mask of a helper thread: everything blocked, so that a signal
// from outside is handled on the main thread, but for the signals a
// thread's own instructions raise (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS): blocked, the kernel would end the process on them without the
// handler. One of those sent from outside lands on a helper thread only
// while the main thread holds signals back; the handler hands it over to
// the main thread.
void helper_thread_mask(sigset_t& mask);

// An alternate signal stack for the calling thread while this lives, with
// a guard page below it; nothing where the faults are left to a sanitizer
// or the memory cannot be had.
class FaultStack {
public:
    FaultStack();
    ~FaultStack();
    FaultStack(const FaultStack&) = delete;
    FaultStack& operator=(const FaultStack&) = delete;

private:
    void* mapping_ = nullptr;
    std::size_t length_ = 0;
};

// True once after each SIGWINCH.
bool take_resize();

}  // namespace lyn::guard
