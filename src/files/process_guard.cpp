#include "files/process_guard.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lyn::guard {
namespace {

constexpr int kSlots = 8;
constexpr int kPathMax = 4096;

struct TempSlot {
    volatile sig_atomic_t used = 0;
    int directory = -1;
    char name[kPathMax] = {};
};

TempSlot temps[kSlots];
volatile sig_atomic_t terminal_fd = -1;
termios terminal_saved{};
volatile sig_atomic_t resized = 0;

extern "C" void on_fatal_signal(int sig) {
    const int saved_errno = errno;
    if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSADRAIN, &terminal_saved);
    for (TempSlot& slot : temps) {
        if (slot.used) unlinkat(slot.directory, slot.name, 0);
    }
    // The handler was installed with SA_RESETHAND, so the default action is
    // back; the signal stays blocked until we return, then ends the process.
    raise(sig);
    errno = saved_errno;
}

extern "C" void on_resize(int) { resized = 1; }

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

}  // namespace

SignalsHeld::SignalsHeld() {
    sigset_t fatal;
    sigemptyset(&fatal);
    for (int sig : kFatalSignals) sigaddset(&fatal, sig);
    pthread_sigmask(SIG_BLOCK, &fatal, &saved_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

void install_signal_handlers() {
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    fatal.sa_flags = SA_RESETHAND;
    sigemptyset(&fatal.sa_mask);
    for (int sig : kFatalSignals) sigaddset(&fatal.sa_mask, sig);
    for (int sig : kFatalSignals) sigaction(sig, &fatal, nullptr);

    struct sigaction winch {};
    winch.sa_handler = on_resize;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, nullptr);

    // A closed pipe or a file-size limit makes the write fail (EPIPE,
    // EFBIG) instead of killing the program: the failure is reported like
    // any other, the earlier file stays and no temporary is left.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void keep_out_of_core_dumps() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void remember_terminal(int fd, const termios& saved) {
    terminal_fd = -1;
    terminal_saved = saved;
    terminal_fd = fd;
}

void forget_terminal() { terminal_fd = -1; }

int register_temp(int directory, const char* name) {
    const std::size_t len = std::strlen(name);
    if (len >= static_cast<std::size_t>(kPathMax)) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (!temps[i].used) {
            temps[i].directory = directory;
            std::memcpy(temps[i].name, name, len + 1);
            temps[i].used = 1;
            return i;
        }
    }
    return -1;
}

void forget_temp(int slot) {
    if (slot >= 0 && slot < kSlots) temps[slot].used = 0;
}

bool take_resize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

}  // namespace lyn::guard
