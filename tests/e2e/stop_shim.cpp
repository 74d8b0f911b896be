// Preloaded into the program by the end-to-end tests of killed and parallel
// runs: stops the process (SIGSTOP) once, at the point that
// LYNDRAVEL_TEST_STOP_AT names, so that the test can look at the directory,
// start another run, and then kill the stopped one or let it go on:
//   linkat:N      after the Nth linkat that succeeded (a temporary named)
//   renameat2:N   after the Nth renameat2 that succeeded (names exchanged)
//   renameat:N    after the Nth renameat that succeeded (a new name taken)
//   pread:N       after the Nth pread that succeeded (a checked copy read
//                 back from its file)
//   write:F:B     before the write that takes the Fth regular file written
//                 past B bytes
// Every call passes through unchanged.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

struct StopPoint {
    char call[16] = {};
    long count = 0;  // linkat, renameat2, renameat: the call's number
    long file = 0;   // write: which regular file written
    long long bytes = 0;
};

const StopPoint& stop_point() {
    static const StopPoint point = [] {
        StopPoint p;
        const char* wanted = std::getenv("LYNDRAVEL_TEST_STOP_AT");
        if (wanted == nullptr) return p;
        if (std::sscanf(wanted, "write:%ld:%lld", &p.file, &p.bytes) == 2) {
            std::strcpy(p.call, "write");
        } else if (std::sscanf(wanted, "%15[a-z0-9]:%ld", p.call, &p.count) != 2) {
            p.call[0] = '\0';
        }
        return p;
    }();
    return point;
}

std::mutex lock;
bool stopped = false;

// Counts a successful `call` and stops the process at the one named.
void after(const char* call) {
    static long calls = 0;
    const StopPoint& point = stop_point();
    if (std::strcmp(point.call, call) != 0) return;
    const std::lock_guard<std::mutex> hold(lock);
    if (stopped || ++calls != point.count) return;
    stopped = true;
    raise(SIGSTOP);
}

// Before a write of `count` bytes to `fd`: the regular files written so far,
// by device and inode, give each its number.
void before_write(int fd, size_t count) {
    const StopPoint& point = stop_point();
    if (std::strcmp(point.call, "write") != 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::lock_guard<std::mutex> hold(lock);
    static dev_t devs[16];
    static ino_t inos[16];
    static long seen = 0;
    long number = 0;
    for (long i = 0; i < seen && number == 0; ++i)
        if (devs[i] == st.st_dev && inos[i] == st.st_ino) number = i + 1;
    if (number == 0 && seen < 16) {
        devs[seen] = st.st_dev;
        inos[seen] = st.st_ino;
        number = ++seen;
    }
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (stopped || number != point.file || at + static_cast<long long>(count) <= point.bytes) return;
    stopped = true;
    raise(SIGSTOP);
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    before_write(fd, count);
    return real(fd, buf, count);
}

extern "C" int linkat(int olddir, const char* oldpath, int newdir, const char* newpath, int flags) {
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int r = real(olddir, oldpath, newdir, newpath, flags);
    if (r == 0) after("linkat");
    return r;
}

extern "C" int renameat2(int olddir, const char* oldpath, int newdir, const char* newpath, unsigned flags) {
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int r = real(olddir, oldpath, newdir, newpath, flags);
    if (r == 0) after("renameat2");
    return r;
}

extern "C" int renameat(int olddir, const char* oldpath, int newdir, const char* newpath) {
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    const int r = real(olddir, oldpath, newdir, newpath);
    if (r == 0) after("renameat");
    return r;
}

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    const ssize_t r = real(fd, buf, count, offset);
    if (r > 0) after("pread");
    return r;
}

extern "C" ssize_t pread64(int fd, void* buf, size_t count, off_t offset) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    const ssize_t r = real(fd, buf, count, offset);
    if (r > 0) after("pread");
    return r;
}
