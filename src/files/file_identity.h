// Telling objects apart and reaching an open one again: two stat results
// name the same object when device and inode agree, and an open descriptor
// (even an O_PATH one) is opened anew through /proc/self/fd, so that what
// was checked is what is used.
#pragma once

#include <string>
#include <sys/stat.h>

namespace lyn {

inline bool same_object(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

inline std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace lyn
