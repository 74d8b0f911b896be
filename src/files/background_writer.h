// Writes an output file's full buffers on a helper thread while the
// operation fills the next one, so that the cost of writing runs beside
// the cost of computing. One buffer is in the writer's hands at a time:
// handing over the next waits until it is done with the last. The first
// error is remembered; after it the writer still takes buffers and drops
// them, so the producer never waits on a dead writer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>

#include "files/io_buffer.h"

namespace lyn {

class BackgroundWriter {
public:
    BackgroundWriter() = default;
    ~BackgroundWriter() { (void)finish(); }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Starts writing to `fd`, which must stay open until finish(); false
    // when no thread could be started.
    [[nodiscard]] bool start(int fd);
    bool running() const { return thread_.has_value(); }

    // Hands over the first `size` bytes of `buffer` and gives the caller in
    // its place the buffer the writer is done with.
    void submit(IoBuffer& buffer, std::size_t size);
    // Waits until everything handed over is written and ends the thread;
    // returns the first error (an errno) of this run, or 0. With
    // `writeback`, the thread starts the file's writeback before it ends.
    int finish(bool writeback = false);

    // The first error so far, 0 while there is none.
    int error() const { return error_.load(std::memory_order_acquire); }

private:
    std::optional<std::thread> thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    IoBuffer held_;              // the writer's buffer
    std::size_t held_size_ = 0;  // bytes of it to write; 0 when the writer is idle
    bool stopping_ = false;
    bool writeback_ = false;
    std::atomic<int> error_{0};
    int fd_ = -1;

    void run();
    void write_all(const char* data, std::size_t size);
};

// Writes `size` bytes at `data` to `fd`, going on after partial writes and
// interruptions; 0 or the errno of the failure.
int write_fully(int fd, const char* data, std::size_t size);

// Starts writing the file's dirty pages to disk, without waiting for them:
// its blocks are allocated now, so a later change of names cannot reach the
// disk's journal before the content it names. Best effort.
void start_writeback(int fd) noexcept;

}  // namespace lyn
