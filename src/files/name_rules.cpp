#include "files/name_rules.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_identity.h"
#include "files/path_walk.h"

namespace lyn {
namespace {

mode_t creation_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The descriptor that a name of the program's own descriptors names
// (/proc/self/fd/N, /dev/fd/N, /dev/stdin, /dev/stdout, /dev/stderr), or -1.
int descriptor_named(std::string_view name) {
    if (name == "/dev/stdin") return STDIN_FILENO;
    if (name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    for (const std::string_view dir : {"/proc/self/fd/", "/dev/fd/"}) {
        if (!name.starts_with(dir)) continue;
        const std::string_view number = name.substr(dir.size());
        int fd = -1;
        const auto [end, err] = std::from_chars(number.data(), number.data() + number.size(), fd);
        if (err == std::errc() && end == number.data() + number.size() && !number.empty()) return fd;
    }
    return -1;
}

// One of the program's own descriptors, written as it is open rather than
// opened anew: what it leads to (a terminal or a pipe handed down by
// another user) need not be the running user's to open.
int plan_own_descriptor(int own, OutputPlan& plan) {
    const int flags = fcntl(own, F_GETFL);
    if (flags < 0) return errno;
    if ((flags & O_ACCMODE) == O_RDONLY) return EBADF;
    plan.in_place.reset(fcntl(own, F_DUPFD_CLOEXEC, 0));
    if (plan.in_place.get() < 0) return errno;
    plan.way = OutputPlan::Way::in_place;
    return 0;
}

int plan_new(Found& found, OutputPlan& plan) {
    plan.way = OutputPlan::Way::create;
    plan.directory = std::move(found.directory);
    plan.base = std::move(found.base);
    plan.mode = creation_mode();
    return 0;
}

// A regular file: replaced beside it, when the running user may write it
// and the directory lets the user replace it.
int plan_replace(Found& found, OutputPlan& plan) {
    if (faccessat(AT_FDCWD, fd_path(found.object.get()).c_str(), W_OK, AT_EACCESS) != 0) return errno;
    struct stat dir {};
    struct stat named {};
    if (fstat(found.directory.get(), &dir) != 0) return errno;
    if (fstatat(found.directory.get(), found.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!same_object(named, found.st)) return EAGAIN;  // the name was changed meanwhile
    const uid_t me = geteuid();
    if ((dir.st_mode & S_ISVTX) != 0 && found.st.st_uid != me && dir.st_uid != me && me != 0) return EPERM;
    plan.way = OutputPlan::Way::replace;
    plan.directory = std::move(found.directory);
    plan.base = std::move(found.base);
    plan.mode = found.st.st_uid == me ? (found.st.st_mode & 0777) : creation_mode();
    if (found.st.st_uid == me) plan.group = found.st.st_gid;
    return 0;
}

// An object that exists and is no link.
int plan_existing(Found& found, OutputPlan& plan) {
    const struct stat& st = found.st;
    if (S_ISREG(st.st_mode)) return plan_replace(found, plan);
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        // Never opened when planted: opening a FIFO waits for a reader.
        if (!trusted_owner(st.st_uid)) return EACCES;
        plan.in_place.reset(::open(fd_path(found.object.get()).c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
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
    if (const int own = descriptor_named(name); own >= 0) return plan_own_descriptor(own, plan);
    Found found;
    const int err = walk(name, found);
    // Only the name given may be missing; a link that leads nowhere is refused.
    if (err == ENOENT && found.directory.get() >= 0) return plan_new(found, plan);
    if (err != 0) return err;
    return plan_existing(found, plan);
}

UniqueFd open_regular(const std::string& name, int& error) {
    error = 0;
    Found found;
    if (const int own = descriptor_named(name); own >= 0) {
        // Reached through the descriptor held, as it is open: no name is
        // followed to it, and it may no longer have one.
        found.object.reset(fcntl(own, F_DUPFD_CLOEXEC, 0));
        error = found.object.get() < 0 ? errno : fstat(found.object.get(), &found.st) == 0 ? 0 : errno;
    } else {
        error = walk(name, found);
    }
    if (error != 0) return UniqueFd();
    // Only a regular file is opened: a FIFO would wait, a device could act.
    if (!S_ISREG(found.st.st_mode)) {
        error = S_ISDIR(found.st.st_mode) ? EISDIR : EINVAL;
        return UniqueFd();
    }
    UniqueFd fd(::open(fd_path(found.object.get()).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) error = errno;
    return fd;
}

mode_t within_source(mode_t mode, gid_t group, const SourceAccess& source) {
    const mode_t others = source.mode & 07;
    const mode_t its_group = (source.mode >> 3) & 07;
    const mode_t as_group = group == source.group ? its_group : its_group & others;
    return (mode & 0700) | (mode & (as_group << 3)) | (mode & others);
}

}  // namespace lyn
