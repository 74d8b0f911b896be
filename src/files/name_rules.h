// How a name is opened, for files in a directory that others may write as
// well: every check is made on the object that is then used, never by name
// and then by name again. Every name, to write or to read, is found one part
// at a time by the walk of path_walk.h, which follows a symbolic link in any
// part of it only when the link belongs to the running user or to root, or
// to the owner of a folder that no one else may write; any other link is
// refused, however deep in the name or in a chain of links. The one home of
// the rules for an output name:
//   - a name that does not exist is created, mode 0666 less the umask;
//   - a regular file the running user may write is replaced all or nothing
//     beside it, keeping its permission bits when it is the user's own and
//     never a setuid, setgid or sticky bit; another user's file becomes a
//     new file of mode 0666 less the umask; in a sticky directory only root
//     replaces another user's file;
//   - what a followed link leads to is handled by these rules (a regular
//     file is replaced beside it, so the link stays a link), and a link
//     that leads nowhere is refused;
//   - a FIFO or character device is written in place only when it belongs
//     to the running user or to root, without ever opening anyone else's;
//   - a socket, a directory or anything else is refused;
//   - /proc/self/fd/N, /dev/fd/N and /dev/stdin, stdout, stderr name the
//     program's own descriptors, which are written as they are open;
//   - an output made from a file without sealing lets the group and others
//     read it no more than that file lets them (within_source).
// A file to read, named by the user or one of the program's own names
// (KODET.TXT, NEWFILE.$$$), is read only when the walk leads to a regular
// file; the names of the program's own descriptors are read through the
// descriptor held.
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

// Opens `name` for reading when it leads to a regular file; the
// descriptor, or -1 with the errno in `error`.
UniqueFd open_regular(const std::string& name, int& error);

// What decides who may read a file besides its owner: its permission bits
// and its group.
struct SourceAccess {
    mode_t mode = 0;
    gid_t group = 0;
};

// The bits of `mode` that an output of the running user, of group `group`,
// made from the file `source` describes, keeps: the owner's as they are
// (the running user read that file), the group's and others' no more than
// the file gives anyone who may be among them. A group other than the
// file's may hold anyone, so it gets no more than the file's group and
// others both get.
mode_t within_source(mode_t mode, gid_t group, const SourceAccess& source);

}  // namespace lyn
