#include "files/process_guard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lyn::guard {
namespace {

constexpr int kSlots = 8;
constexpr int kPathMax = 4096;
// Room for the handler's few calls, with plenty to spare.
constexpr std::size_t kFaultStackBytes = 64 * 1024;

// A handler may run on a helper thread (a fault there), so what it reads is
// published through lock-free atomics, which a handler may use.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

struct TempSlot {
    std::atomic<int> used{0};
    int directory = -1;
    char name[kPathMax] = {};
};

TempSlot temps[kSlots];
std::atomic<int> terminal_fd{-1};
termios terminal_saved{};
volatile sig_atomic_t resized = 0;
std::atomic<pid_t> main_thread{0};
struct sigaction ending {};  // the handler's action, to give it back after a hand-over

// The signals that end the run and that the handler takes, the faults
// apart. SIGSTKFLT, SIGIO and SIGPWR end a process as the others do.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGABRT, SIGALRM,   SIGUSR1, SIGUSR2,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGSTKFLT, SIGIO,   SIGPWR};
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// What a thread's own instruction raises is delivered to that thread.
constexpr int kOwnThreadSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

bool own_thread_signal(int sig) {
    return std::find(std::begin(kOwnThreadSignals), std::end(kOwnThreadSignals), sig) !=
           std::end(kOwnThreadSignals);
}

template <class Each>
void for_each_handled(Each&& each) {
    for (const int sig : kEndingSignals) each(sig);
    if constexpr (kCatchesFaults) {
        for (const int sig : kFaults) each(sig);
    }
}

sigset_t handled_set() {
    sigset_t set;
    sigemptyset(&set);
    for_each_handled([&](int sig) { sigaddset(&set, sig); });
    return set;
}

extern "C" void on_ending_signal(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    // A fault's signal sent from outside (si_code 0 or less) can land on a
    // helper thread only while the main thread holds signals back, in the
    // middle of naming a temporary. Handed over to the main thread, it is
    // handled there once the name is registered.
    if (info != nullptr && info->si_code <= 0 && own_thread_signal(sig) && gettid() != main_thread.load()) {
        sigaction(sig, &ending, nullptr);  // SA_RESETHAND took it away
        tgkill(getpid(), main_thread.load(), sig);
        errno = saved_errno;
        return;
    }
    if (const int fd = terminal_fd.load(); fd >= 0) tcsetattr(fd, TCSADRAIN, &terminal_saved);
    for (TempSlot& slot : temps) {
        if (slot.used.load()) unlinkat(slot.directory, slot.name, 0);
    }
    // SA_RESETHAND put the default action back. Raised again and let
    // through, the signal ends the process here, by that same signal,
    // before any other one held back meanwhile.
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    errno = saved_errno;
}

extern "C" void on_resize(int) { resized = 1; }

}  // namespace

SignalsHeld::SignalsHeld() {
    static const sigset_t handled = handled_set();
    pthread_sigmask(SIG_BLOCK, &handled, &saved_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

void helper_thread_mask(sigset_t& mask) {
    sigfillset(&mask);
    for (const int sig : kOwnThreadSignals) sigdelset(&mask, sig);
}

FaultStack::FaultStack() {
    if constexpr (!kCatchesFaults) return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t wanted = std::max(kFaultStackBytes, static_cast<std::size_t>(SIGSTKSZ));
    const std::size_t usable = (wanted + page - 1) / page * page;
    void* mapping =
        mmap(nullptr, page + usable, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return;
    // The guard page: a handler that overran its stack faults there (and,
    // with its signal held, takes the default action) instead of writing
    // over whatever lies below.
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = usable;
    if (mprotect(mapping, page, PROT_NONE) != 0 || sigaltstack(&stack, nullptr) != 0) {
        munmap(mapping, page + usable);
        return;
    }
    mapping_ = mapping;
    length_ = page + usable;
}

FaultStack::~FaultStack() {
    if (mapping_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(mapping_, length_);
}

void install_signal_handlers() {
    main_thread = gettid();
    // The main thread's alternate stack, for the rest of the run.
    static const FaultStack main_stack;

    ending.sa_sigaction = on_ending_signal;
    // SA_RESETHAND: the default action is back as the handler starts. Every
    // signal it takes is held back while it runs, so a second one waits,
    // and a fault inside the handler, arriving held back, takes the default
    // action at once instead of running the handler again.
    ending.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    ending.sa_mask = handled_set();
    for_each_handled([](int sig) { sigaction(sig, &ending, nullptr); });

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
        if (!temps[i].used.load()) {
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
