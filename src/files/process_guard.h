// Process-wide cleanup that must also run inside a signal handler: the
// terminal settings to give back and the temporary files to remove. This is
// the one piece of state shared by the whole process, since a handler can
// reach nothing else.
#pragma once

#include <csignal>
#include <termios.h>

namespace lyn::guard {

// SIGTERM, SIGHUP, SIGQUIT and SIGINT restore the terminal, remove the
// temporary files and end the process by that same signal. SIGWINCH only
// marks the screen size as stale. SIGPIPE and SIGXFSZ are ignored.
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

// Holds back the signals that end the program while it lives, so that a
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

// True once after each SIGWINCH.
bool take_resize();

}  // namespace lyn::guard
