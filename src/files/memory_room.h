// How much more memory this process may take, asked before a costly key
// derivation so that a limit gives a clear failure instead of a killed run:
// the address-space and data limits less what is in use, the control
// group's limit less its use (and those of the groups above it), and the
// memory the system has available. A source that cannot be read sets no
// limit.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace lyn {

inline constexpr std::uint64_t kNoMemoryLimit = std::numeric_limits<std::uint64_t>::max();
// Kept free beside a large allocation for the rest of the program: its
// buffers, a helper thread's stack, the libraries' own.
inline constexpr std::uint64_t kMemoryMargin = std::uint64_t{32} << 20;

// The bytes this process may still take, the least any source leaves;
// kNoMemoryLimit when none limits it. `root` is put before every /proc and
// /sys path read (tests give a made-up tree); the resource limits are the
// process's own.
std::uint64_t memory_room(const std::string& root = "");

// Whether `bytes` more, and the margin beside them, fit the room.
bool memory_fits(std::uint64_t bytes);

}  // namespace lyn
