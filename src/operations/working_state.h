// What outlives one operation: KODE, the key last typed at a message
// operation's prompt. Everything else an operation uses (its key stream,
// its bytes and nibble pairs, its intermediate-file handle KODEFIL) lives
// and ends with that operation.
#pragma once

#include <string>

namespace lyn {

struct WorkingState {
    std::string KODE;
};

}  // namespace lyn
