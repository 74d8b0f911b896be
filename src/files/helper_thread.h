// Starts a helper thread for the file layer with every asynchronous signal
// blocked, so that a signal from outside is always handled on the main
// thread. The signals its own instructions raise (a fault) stay open, with
// an alternate stack of the thread's own, so that a fault there runs the
// process guard's handler as it would on the main thread. A thread that
// cannot be started is no error: the caller does the work itself. Nothing
// is thrown.
#pragma once

#include <csignal>
#include <optional>
#include <pthread.h>
#include <thread>
#include <utility>

#include "files/process_guard.h"

namespace lyn {

template <class Work>
std::optional<std::thread> start_helper_thread(Work&& work) noexcept {
    sigset_t mask;
    sigset_t saved;
    guard::helper_thread_mask(mask);
    pthread_sigmask(SIG_SETMASK, &mask, &saved);  // the new thread inherits this mask
    std::optional<std::thread> thread;
    try {
        thread.emplace([work = std::forward<Work>(work)]() mutable {
            const guard::FaultStack stack;
            work();
        });
    } catch (...) {
        thread.reset();
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return thread;
}

}  // namespace lyn
