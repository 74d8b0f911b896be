// Finding an object by name one part at a time, so that no symbolic link
// another user planted, in any part of the name, decides where the program
// reads or writes. The walk starts at the current folder (at / for an
// absolute name); each part is opened as a path without following it
// (O_PATH | O_NOFOLLOW) and checked on what was opened, and ".." is the
// physical parent of the folder opened. A link is followed, its text
// resolved the same way from the folder it stands in, at most 40 in all,
// only when it belongs to the running user or to root, or to the owner of
// that folder when no one else but root may write the folder. The kernel
// never follows a link on the program's behalf, so none of this depends on
// the machine's fs.protected_* settings; a name whose folder part holds no
// link at all is answered by openat2 in one call.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "files/unique_fd.h"

namespace lyn {

// Objects of the running user and of root may be followed or written in
// place; anyone else's may have been planted.
inline bool trusted_owner(uid_t owner) { return owner == geteuid() || owner == 0; }

// Where a name leads, with its links followed.
struct Found {
    UniqueFd object;     // what the name leads to, opened as a path (O_PATH)
    UniqueFd directory;  // the folder it stands in (O_PATH)
    std::string base;    // its name there
    struct stat st {};   // the object's
};

inline constexpr int kMostLinks = 40;  // as many as the kernel follows in one name

// Resolves `name`; 0, or the errno of the failure or refusal (EACCES for a
// link that may not be followed, ELOOP past the last link allowed). When
// the name's own last part is missing, ENOENT comes with `directory` and
// `base` set, saying where it would be made; a link that leads nowhere
// gives ENOENT with `directory` unset.
int walk(std::string_view name, Found& found);

}  // namespace lyn
