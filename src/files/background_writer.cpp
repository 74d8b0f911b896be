/*
 * Passes buffers from a producer to one thread by swapping, with held_size_ as the turn marker:
 * nonzero gives held_ to the thread, zero gives it back. Both sides wait on the same condition
 * variable. A run goes start, any number of submits, then finish, which joins the thread and
 * collects the error.
 */
#include "files/background_writer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "files/helper_thread.h"

namespace lyn {

int write_fully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

void start_writeback(int fd) noexcept { (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool BackgroundWriter::start(int fd) {
    if (thread_) return true;
    fd_ = fd;
    held_size_ = 0;
    stopping_ = false;
    writeback_ = false;
    error_.store(0, std::memory_order_release);
    // Allocated before the first submit, whose swap hands this buffer to the caller to fill.
    held_.allocate();
    thread_ = start_helper_thread([this] { run(); });
    return thread_.has_value();
}

void BackgroundWriter::submit(IoBuffer& buffer, std::size_t size) {
    if (size == 0) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_size_ == 0; });
    std::swap(buffer, held_);
    held_size_ = size;
    lock.unlock();
    changed_.notify_all();
}

int BackgroundWriter::finish(bool writeback) {
    if (!thread_) return 0;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        writeback_ = writeback;
    }
    changed_.notify_all();
    thread_->join();
    thread_.reset();
    return error_.exchange(0, std::memory_order_acq_rel);
}

void BackgroundWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return held_size_ != 0 || stopping_; });
        // Tested before stopping_ matters, so a buffer handed over just before finish is still
        // written.
        if (held_size_ == 0) {  // stopping, with everything written
            if (writeback_ && error() == 0) start_writeback(fd_);
            return;
        }
        const std::size_t size = held_size_;
        // Writing without the lock is sound because submit cannot swap held_ until held_size_ is
        // zero again.
        lock.unlock();
        if (error() == 0) write_all(held_.data(), size);  // after a failure, dropped
        lock.lock();
        held_size_ = 0;
        changed_.notify_all();
    }
}

void BackgroundWriter::write_all(const char* data, std::size_t size) {
    if (const int err = write_fully(fd_, data, size); err != 0) {
        int none = 0;
        // Stores only over 0, so a later failure cannot replace the first.
        error_.compare_exchange_strong(none, err, std::memory_order_acq_rel);
    }
}

}  // namespace lyn
