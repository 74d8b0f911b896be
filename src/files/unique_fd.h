// Owns a file descriptor and closes it when it goes out of scope.
#pragma once

#include <cerrno>
#include <unistd.h>

namespace lyn {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor and takes `fd`; returns the errno of a failed
    // close, else 0. EINTR is no failure: the descriptor is gone on Linux.
    int reset(int fd = -1) {
        int err = 0;
        if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) err = errno;
        fd_ = fd;
        return err;
    }

private:
    int fd_ = -1;
};

}  // namespace lyn
