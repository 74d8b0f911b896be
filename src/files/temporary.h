// The temporary file that an output is written to before it takes its
// name: created unnamed (O_TMPFILE, where the file system has it), locked,
// then named ".lyndravel-" and six letters or digits, mode 0600 all the
// while, and locked for as long as its run holds it. A run that writes into
// a directory first removes there the temporaries of runs that died: those
// of the running user, older than a minute, whose lock it can take at once.
#pragma once

#include <string>

#include "files/unique_fd.h"

namespace lyn {

struct Temporary {
    UniqueFd fd;       // open for reading and writing, locked
    std::string name;  // its name in the directory
    int slot = -1;     // its slot in the process guard, for signals
};

// Creates a temporary in the directory `dir` (a descriptor); 0, or the
// errno of the failure. Signals that end the program remove it.
int create_temporary(int dir, Temporary& temp);

// Removes the temporary's name, if it still has one, and forgets it.
void remove_temporary(int dir, Temporary& temp);

// The name now belongs to something else: the process guard forgets it.
void forget_temporary(Temporary& temp);

// Removes what dead runs left in the directory `dir` (rules above).
void remove_leftovers(int dir);

// A file of mode 0600 in the directory `dir` that never takes a name
// (O_TMPFILE with O_EXCL, so it cannot be linked later), or, where the file
// system has no unnamed files, one whose name is removed as soon as it is
// created: reachable through its descriptor only. -1 with `error` set when
// it cannot be made.
UniqueFd create_private_file(int dir, int& error);

}  // namespace lyn
