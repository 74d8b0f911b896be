// The cryptographic library's one-time set-up (it picks the fastest code
// for this processor and readies its random source), made on the first
// sealed work so that a start-up without it costs nothing.
#pragma once

#include <sodium.h>

namespace lyn {

// True once the library is ready; the set-up runs once, whichever thread
// asks first.
inline bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace lyn
