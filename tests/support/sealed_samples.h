// Sealed streams for tests: written and read with the stream's own writer
// and reader, in pieces of the sizes a test chooses, with the cheapest
// limits readers accept unless a test asks for others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/sealed_key.h"
#include "cipher/sealed_stream.h"

namespace lyn::test {

// One pass of the key derivation over 8 KiB: a few milliseconds.
inline constexpr SealLimits kCheapLimits{1, 8};

// A memory check that lets every derivation through.
inline bool any_memory_fits(std::uint64_t) { return true; }

// A key derived from `key` for `limits` and a fresh salt; aborts when the
// derivation fails.
SealedKey cheap_key(std::string_view key, SealLimits limits = kCheapLimits);

// Pushes `plain` through a writer with `key`, in pieces of the sizes in
// `pieces` (cycled; the whole at once when empty). The stream's bytes.
std::string seal_with(const SealedKey& key, std::string_view plain,
                      const std::vector<std::size_t>& pieces = {});
// The same with a key derived from `key` with kCheapLimits.
std::string seal_text(std::string_view key, std::string_view plain,
                      const std::vector<std::size_t>& pieces = {});

// What a reader made of a stream.
struct Opened {
    SealOutcome outcome = SealOutcome::ok;
    std::string plain;     // every byte pulled, also before a failure
    bool derived = false;  // whether the head was sound enough to derive a key
};

// Reads `stream` in pieces as above, with the key `key_for` gives for the
// stream's head (none: the stream stays unopened and fails).
Opened open_stream(std::string_view stream, const std::vector<std::size_t>& pieces,
                   const std::function<const SealedKey*(const SealedHead&)>& key_for);
// Reads `stream` with a key derived from `key` for the stream's own head,
// in pieces as above.
Opened open_text(std::string_view key, std::string_view stream, const std::vector<std::size_t>& pieces = {});
// The same with a key derived already; `derived` tells whether the head
// asked for it.
Opened open_with(const SealedKey& key, std::string_view stream, const std::vector<std::size_t>& pieces = {});

}  // namespace lyn::test
