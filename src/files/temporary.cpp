/*
 * Makes temporary files in a given folder and clears away those that ended runs left there. An
 * unnamed file is tried first, and one created under a random name takes its place where the file
 * system has none. Named files are locked and registered with the process guard: the lock tells
 * other runs that the file is in use, the registration lets a signal remove it. The folder's
 * descriptor must stay open until remove_temporary or forget_temporary ends the registration.
 */
#include "files/temporary.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "files/file_identity.h"
#include "files/process_guard.h"

namespace lyn {
namespace {

constexpr std::string_view kPrefix = ".lyndravel-";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;
constexpr int kTries = 100;
// Covers the moment in create_named when a file has its name but not yet its lock, and would look
// abandoned.
constexpr time_t kLeftoverAge = 60;  // seconds since its last change

std::string random_name() {
    unsigned char bytes[kRandomLetters] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No random source: the clock and the process differ enough, and a
        // name that is taken is tried again.
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        auto mix = static_cast<unsigned long>(ts.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 20);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005UL + 1442695040888963407UL;
        }
    }
    std::string name(kPrefix);
    // Byte 200 gives 200 % 62 = 14, the letter O. The slight lean towards the first eight letters
    // does no harm, as a taken name is refused and another tried.
    for (const unsigned char b : bytes) name += kLetters[b % kLetters.size()];
    return name;
}

bool is_temporary_name(std::string_view name) {
    if (name.size() != kPrefix.size() + kRandomLetters || !name.starts_with(kPrefix)) return false;
    return name.substr(kPrefix.size()).find_first_not_of(kLetters) == std::string_view::npos;
}

// Gives the unnamed, locked file a name; the name and its registration with
// the process guard come together, so a signal cannot leave it behind.
int name_unnamed(int dir, Temporary& temp) {
    const std::string self = fd_path(temp.fd.get());
    for (int i = 0; i < kTries; ++i) {
        std::string name = random_name();
        const guard::SignalsHeld held;
        // linkat never replaces an existing name, so a clash shows as EEXIST and costs one try.
        if (linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp.slot = guard::register_temp(dir, name.c_str());
            temp.name = std::move(name);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Where the file system has no unnamed files: created under its name, then
// locked.
int create_named(int dir, Temporary& temp) {
    for (int i = 0; i < kTries; ++i) {
        std::string name = random_name();
        {
            const guard::SignalsHeld held;
            temp.fd.reset(
                openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (temp.fd.get() >= 0) {
                temp.slot = guard::register_temp(dir, name.c_str());
                temp.name = std::move(name);
            }
        }
        // Signals are let through again before this call, which may wait. If it fails, the file
        // still has its name and slot, so the caller must call remove_temporary.
        if (temp.fd.get() >= 0) return flock(temp.fd.get(), LOCK_EX) == 0 ? 0 : errno;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace

int create_temporary(int dir, Temporary& temp) {
    temp = Temporary{};
    temp.fd.reset(openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (temp.fd.get() >= 0) {
        // Locked before it is named, so no other run can find it by name without its lock.
        if (flock(temp.fd.get(), LOCK_EX) != 0) return errno;
        return name_unnamed(dir, temp);
    }
    // These errors can mean that unnamed files are not supported here; others, such as EACCES, are
    // returned as they are.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    return create_named(dir, temp);
}

UniqueFd create_private_file(int dir, int& error) {
    error = 0;
    // With O_TMPFILE, O_EXCL forbids linking the file into a folder later.
    UniqueFd fd(openat(dir, ".", O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = errno;
        return UniqueFd();
    }
    Temporary named;
    if (const int err = create_named(dir, named); err != 0) {
        remove_temporary(dir, named);
        error = err;
        return UniqueFd();
    }
    remove_temporary(dir, named);  // its name goes at once
    return std::move(named.fd);
}

void remove_temporary(int dir, Temporary& temp) {
    // The name goes before the registration: a signal in between only tries to remove a name
    // already gone, while the other order could leave the file behind.
    if (!temp.name.empty()) unlinkat(dir, temp.name.c_str(), 0);
    forget_temporary(temp);
}

void forget_temporary(Temporary& temp) {
    guard::forget_temp(temp.slot);
    temp.slot = -1;
    temp.name.clear();
}

void remove_leftovers(int dir) {
    const int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* entries = fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    const time_t old = time(nullptr) - kLeftoverAge;
    const uid_t me = geteuid();
    while (const dirent* entry = readdir(entries)) {
        const char* name = entry->d_name;
        if (!is_temporary_name(name)) continue;
        struct stat named {};
        if (fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // At time 1000 the limit is 940: a file last changed at 939 goes on to the lock test, one
        // changed at 940 is left.
        if (!S_ISREG(named.st_mode) || named.st_uid != me || named.st_mtime >= old) continue;
        // A live run holds its temporary's lock; a dead one's is free.
        const UniqueFd held(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (held.get() < 0 || flock(held.get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat locked {};
        struct stat now {};
        if (fstat(held.get(), &locked) != 0 || fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // The name may have passed to another file before the lock was taken, so it is removed
        // only if it still leads to the file locked here.
        if (same_object(locked, now)) unlinkat(dir, name, 0);
    }
    closedir(entries);
}

}  // namespace lyn
