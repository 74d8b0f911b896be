// How a name is opened, for files in a directory that others may write as
// well: every check is made on the object that is then used, never by name
// and then by name again. The one home of the rules for an output name:
//   - a name that does not exist is created, mode 0666 less the umask;
//   - a regular file the running user may write is replaced all or nothing
//     beside it, keeping its permission bits when it is the user's own and
//     never a setuid, setgid or sticky bit; another user's file becomes a
//     new file of mode 0666 less the umask; in a sticky directory only root
//     replaces another user's file;
//   - a symbolic link is followed only when it, and every further link it
//     leads through, belongs to the running user or to root; what it leads
//     to is handled by these rules (a regular file is replaced beside it,
//     so the link stays a link), and a link that leads nowhere is refused;
//   - a FIFO or character device is written in place only when it belongs
//     to the running user or to root, without ever opening anyone else's;
//   - a socket, a directory or anything else is refused;
//   - /proc/self/fd/N, /dev/fd/N and /dev/stdin, stdout, stderr name the
//     program's own descriptors, which are written as they are open.
// A file the program reads under a name of its own (KODET.TXT,
// NEWFILE.$$$) is read only when it is a regular file, or a link of the
// running user or root that leads to one (through such links only).
#pragma once

#include <string>
#include <sys/types.h>

#include "files/unique_fd.h"

namespace lyn {

struct OutputPlan {
    enum class Way { create, replace, in_place };
    Way way = Way::create;
    UniqueFd directory;  // create, replace: where the file goes (O_PATH)
    std::string base;    // create, replace: its name there
    mode_t mode = 0;     // create, replace: the mode it takes with its name
    // replace: the group it keeps (the user's own file's), or none (-1).
    gid_t group = static_cast<gid_t>(-1);
    UniqueFd in_place;  // in_place: the object, open for writing
};

// Decides how `name` is to be written; 0, or the errno of the refusal.
int plan_output(const std::string& name, OutputPlan& plan);

enum class NameOrigin {
    user,    // named by the user: followed wherever it leads
    program  // one of the program's fixed names: only trusted links followed
};

// Opens `name` for reading when it is a regular file (links followed as
// `origin` allows); the descriptor, or -1 with the errno in `error`.
UniqueFd open_regular(const std::string& name, NameOrigin origin, int& error);

}  // namespace lyn
