// Starts a helper thread for the file layer with every asynchronous signal
// blocked, so that a signal's handler always runs on the main thread. A
// thread that cannot be started is no error: the caller does the work
// itself. Nothing is thrown.
#pragma once

#include <csignal>
#include <optional>
#include <pthread.h>
#include <thread>
#include <utility>

namespace lyn {

template <class Work>
std::optional<std::thread> start_helper_thread(Work&& work) noexcept {
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);  // the new thread inherits this mask
    std::optional<std::thread> thread;
    try {
        thread.emplace(std::forward<Work>(work));
    } catch (...) {
        thread.reset();
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return thread;
}

}  // namespace lyn
