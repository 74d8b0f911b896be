// Preloaded into the program by the end-to-end fault tests: reads of the
// file that LYNDRAVEL_TEST_READ_FAULT_FILE names in the current directory
// at the time of the read (the same file, however it was opened) deliver
// its first LYNDRAVEL_TEST_READ_FAULT_AFTER bytes and then fail with EIO,
// as on a failing disk. Every other read passes through.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);

// Bytes of `fd` that may still be read before the failure; -1 when the
// descriptor is not the file that fails.
long long allowed(int fd) {
    const char* name = std::getenv("LYNDRAVEL_TEST_READ_FAULT_FILE");
    const char* after = std::getenv("LYNDRAVEL_TEST_READ_FAULT_AFTER");
    if (name == nullptr || after == nullptr || fd <= STDERR_FILENO) return -1;
    struct stat named {};
    struct stat opened {};
    if (stat(name, &named) != 0 || fstat(fd, &opened) != 0) return -1;
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return -1;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const long long left = std::atoll(after) - static_cast<long long>(at);
    return left > 0 ? left : 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t count) {
    static const ReadFn real = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
    const long long left = allowed(fd);
    if (left == 0) {
        errno = EIO;
        return -1;
    }
    if (left > 0 && static_cast<unsigned long long>(left) < count) count = static_cast<size_t>(left);
    return real(fd, buf, count);
}
