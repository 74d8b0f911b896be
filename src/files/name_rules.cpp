#include "files/name_rules.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace lyn {
namespace {

// Objects of the running user and of root may be followed or written in
// place; anyone else's may have been planted.
bool trusted_owner(uid_t owner) { return owner == geteuid() || owner == 0; }

bool same_object(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path through which an open descriptor's object is opened anew.
std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

mode_t creation_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The program's own descriptors, which are written where they lead.
bool names_own_descriptor(std::string_view name) {
    return name.starts_with("/proc/self/fd/") || name.starts_with("/dev/fd/") || name.starts_with("/dev/std");
}

// A name's directory and last component.
struct Location {
    std::string directory;
    std::string base;
};
Location split(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(name)};
    return {slash == 0 ? "/" : std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

// Follows the link `name`, checked as `link`: only a link of the running
// user or root, and only while the name still is that link. The object it
// leads to, opened as a path, or -1 with the errno in `error`.
UniqueFd follow_trusted_link(const std::string& name, const struct stat& link, int& error) {
    if (!trusted_owner(link.st_uid)) {
        error = EACCES;
        return UniqueFd();
    }
    UniqueFd target(::open(name.c_str(), O_PATH | O_CLOEXEC));
    if (target.get() < 0) {
        error = errno;
        return target;
    }
    struct stat now {};
    if (lstat(name.c_str(), &now) != 0 || !same_object(now, link)) {
        error = EAGAIN;  // the name was changed meanwhile
        return UniqueFd();
    }
    return target;
}

// Where an open object lies now: its directory and its name there.
bool location_of(int fd, Location& where) {
    char path[PATH_MAX];
    const ssize_t n = readlink(fd_path(fd).c_str(), path, sizeof path - 1);
    if (n <= 0 || path[0] != '/') return false;
    where = split(std::string_view(path, static_cast<std::size_t>(n)));
    return !where.base.empty();
}

int plan_new(const std::string& name, OutputPlan& plan) {
    Location where = split(name);
    if (where.base.empty()) return EISDIR;
    plan.directory.reset(::open(where.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (plan.directory.get() < 0) return errno;
    plan.way = OutputPlan::Way::create;
    plan.base = std::move(where.base);
    plan.mode = creation_mode();
    return 0;
}

// A regular file, open as the path `file` and found at `where`: replaced
// beside it, when the running user may write it and the directory lets
// the user replace it.
int plan_replace(int file, const struct stat& st, Location where, OutputPlan& plan) {
    if (faccessat(AT_FDCWD, fd_path(file).c_str(), W_OK, AT_EACCESS) != 0) return errno;
    plan.directory.reset(::open(where.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (plan.directory.get() < 0) return errno;
    struct stat dir {};
    struct stat named {};
    if (fstat(plan.directory.get(), &dir) != 0) return errno;
    if (fstatat(plan.directory.get(), where.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!same_object(named, st)) return EAGAIN;
    const uid_t me = geteuid();
    if ((dir.st_mode & S_ISVTX) != 0 && st.st_uid != me && dir.st_uid != me && me != 0) return EPERM;
    plan.way = OutputPlan::Way::replace;
    plan.base = std::move(where.base);
    plan.mode = st.st_uid == me ? (st.st_mode & 0777) : creation_mode();
    return 0;
}

// An object that exists: open as the path `object`, at `where` when it is
// known.
int plan_existing(int object, const struct stat& st, const Location* where, OutputPlan& plan) {
    if (S_ISREG(st.st_mode)) {
        Location found;
        if (where == nullptr) {
            if (!location_of(object, found)) return ENOENT;
            where = &found;
        }
        return plan_replace(object, st, *where, plan);
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        // Never opened when planted: opening a FIFO waits for a reader.
        if (!trusted_owner(st.st_uid)) return EACCES;
        plan.in_place.reset(::open(fd_path(object).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (plan.in_place.get() < 0) return errno;
        plan.way = OutputPlan::Way::in_place;
        return 0;
    }
    return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
}

}  // namespace

int plan_output(const std::string& name, OutputPlan& plan) {
    plan = OutputPlan{};
    if (name.empty()) return ENOENT;
    if (names_own_descriptor(name)) {
        plan.in_place.reset(::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
        if (plan.in_place.get() < 0) return errno;
        plan.way = OutputPlan::Way::in_place;
        return 0;
    }
    UniqueFd at(::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (at.get() < 0) return errno == ENOENT ? plan_new(name, plan) : errno;
    struct stat st {};
    if (fstat(at.get(), &st) != 0) return errno;
    if (!S_ISLNK(st.st_mode)) {
        const Location where = split(name);
        return plan_existing(at.get(), st, &where, plan);
    }
    int error = 0;
    const UniqueFd target = follow_trusted_link(name, st, error);
    if (target.get() < 0) return error;
    struct stat target_st {};
    if (fstat(target.get(), &target_st) != 0) return errno;
    return plan_existing(target.get(), target_st, nullptr, plan);
}

UniqueFd open_regular(const std::string& name, NameOrigin origin, int& error) {
    error = 0;
    const int follow = origin == NameOrigin::user ? 0 : O_NOFOLLOW;
    UniqueFd at(::open(name.c_str(), O_PATH | O_CLOEXEC | follow));
    if (at.get() < 0) {
        error = errno;
        return at;
    }
    struct stat st {};
    if (fstat(at.get(), &st) != 0) {
        error = errno;
        return UniqueFd();
    }
    if (S_ISLNK(st.st_mode)) {
        at = follow_trusted_link(name, st, error);
        if (at.get() < 0) return at;
        if (fstat(at.get(), &st) != 0) {
            error = errno;
            return UniqueFd();
        }
    }
    // Only a regular file is opened: a FIFO would wait, a device could act.
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return UniqueFd();
    }
    UniqueFd fd(::open(fd_path(at.get()).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) error = errno;
    return fd;
}

}  // namespace lyn
