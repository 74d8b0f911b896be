#include "files/path_walk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

namespace lyn {
namespace {

UniqueFd open_folder(const char* name) { return UniqueFd(::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC)); }

// The folder part of a name (up to and with its last slash) in one call,
// refused by the kernel when any part of it is a link: the walk then
// decides. -1 where the kernel has no openat2.
UniqueFd open_folder_without_links(const std::string& folder) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return UniqueFd(static_cast<int>(syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how)));
#else
    (void)folder;
    return UniqueFd();
#endif
}

// A link that stands in `folder` may be followed (the header's rule). The
// group bits stand for every entry of an access control list, so a folder
// that lets anyone else write shows a group or other write bit.
bool may_follow(const struct stat& link, int folder) {
    if (trusted_owner(link.st_uid)) return true;
    struct stat dir {};
    return fstat(folder, &dir) == 0 && dir.st_uid == link.st_uid && (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A walk under way: the folder reached and the parts still to resolve.
struct Walker {
    UniqueFd at;
    std::string rest;  // the parts left, slashes between; never ends in one
    std::size_t pos = 0;
    int links = 0;
    bool own_last = true;  // the last part to come is the name's own, no link's

    // Puts `text` before the parts left; an absolute text starts again at
    // /, and a text that ends in a slash names a folder, as "text/." does.
    int push(std::string_view text) {
        std::string parts(text);
        if (parts.ends_with('/')) parts += '.';
        if (pos < rest.size()) {
            parts += '/';
            parts.append(rest, pos);
        }
        rest = std::move(parts);
        pos = 0;
        if (text.starts_with('/')) {
            at = open_folder("/");
            if (at.get() < 0) return errno;
        }
        return 0;
    }
    // The next part; there is one whenever the name was not empty.
    std::string next() {
        while (pos < rest.size() && rest[pos] == '/') ++pos;
        const std::size_t end = std::min(rest.find('/', pos), rest.size());
        std::string part = rest.substr(pos, end - pos);
        pos = end;
        return part;
    }
    bool at_last() const { return rest.find_first_not_of('/', pos) == std::string::npos; }
};

int resolve(Walker& w, Found& found) {
    for (;;) {
        std::string part = w.next();
        const bool last = w.at_last();
        // "." and ".." need no rule of their own: opened in the folder
        // reached, they are that folder and its physical parent.
        UniqueFd object(openat(w.at.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (object.get() < 0) {
            const int err = errno;
            if (err == ENOENT && last && w.own_last) {
                found.directory = std::move(w.at);
                found.base = std::move(part);
            }
            return err;
        }
        struct stat st {};
        if (fstat(object.get(), &st) != 0) return errno;
        if (S_ISLNK(st.st_mode)) {
            if (!may_follow(st, w.at.get())) return EACCES;
            if (w.links == kMostLinks) return ELOOP;
            ++w.links;
            // Read from the link that was checked, never by its name again.
            char target[PATH_MAX];
            const ssize_t n = readlinkat(object.get(), "", target, sizeof target);
            if (n < 0) return errno;
            if (n == 0) return ENOENT;
            if (static_cast<std::size_t>(n) == sizeof target) return ENAMETOOLONG;
            if (last) w.own_last = false;
            if (const int err = w.push(std::string_view(target, static_cast<std::size_t>(n))); err != 0)
                return err;
            continue;
        }
        if (last) {
            found.object = std::move(object);
            found.directory = std::move(w.at);
            found.base = std::move(part);
            found.st = st;
            return 0;
        }
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        w.at = std::move(object);
    }
}

}  // namespace

int walk(std::string_view name, Found& found) {
    found = Found{};
    if (name.empty()) return ENOENT;
    Walker w;
    // The common case first: a folder part without a link, then the last
    // part walked from there.
    if (const std::size_t slash = name.rfind('/');
        slash != std::string_view::npos && slash + 1 < name.size()) {
        w.at = open_folder_without_links(std::string(name.substr(0, slash + 1)));
        if (w.at.get() >= 0) {
            w.rest = name.substr(slash + 1);
            return resolve(w, found);
        }
    }
    if (!name.starts_with('/')) {
        w.at = open_folder(".");
        if (w.at.get() < 0) return errno;
    }
    if (const int err = w.push(name); err != 0) return err;
    return resolve(w, found);
}

}  // namespace lyn
