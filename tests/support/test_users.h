// Users for the tests of a directory shared with others: numeric user and
// group IDs that no account has, a child process that runs as one of them,
// and objects handed to one. Only root can take on another user, so the
// tests that need one skip when not run as root.
#pragma once

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include "support/in_child.h"

namespace lyn::test {

using UserIds = std::pair<uid_t, gid_t>;

// The tests' reason to skip where another user is needed.
inline constexpr const char* kNeedsRoot = "acting as another user needs root";

// The `index`-th pair of IDs (0, 1, ...) that no account or group has.
inline UserIds unnamed_user(int index) {
    int found = -1;
    for (uid_t id = 47301;; ++id) {
        if (getpwuid(id) != nullptr || getgrgid(static_cast<gid_t>(id)) != nullptr) continue;
        if (++found == index) return {id, static_cast<gid_t>(id)};
    }
}

// Takes on `user` for good: no supplementary groups, then group, then user.
inline bool become(UserIds user) {
    return setgroups(0, nullptr) == 0 && setgid(user.second) == 0 && setuid(user.first) == 0;
}

// Runs `body` in a child process as `user`; its exit status, 125 when the
// child could not become that user, -1 when it did not exit.
template <typename Body>
int as_user(UserIds user, Body body) {
    return in_child([&] { return become(user) ? body() : 125; });
}

// Hands the object `name` (a link itself, not what it leads to) to `user`.
inline bool hand_to(const std::string& name, UserIds user) {
    return lchown(name.c_str(), user.first, user.second) == 0;
}

}  // namespace lyn::test
