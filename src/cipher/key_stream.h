// The repeating key: the key in use, its length STKODE and the position
// KODECOUNTER of the key character for the current byte. The key holds at
// most 255 characters; each operation starts a stream of its own, and its
// copy of the key is wiped when the stream ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/secret_memory.h"

namespace lyn {

class KeyStream {
public:
    static constexpr std::size_t kMaxKey = 255;

    // Starts the stream: KODECOUNTER 0, STKODE the key's length, the key
    // cut to its first 255 characters.
    explicit KeyStream(std::string_view key)
        : STKODE(static_cast<std::int16_t>(key.size() < kMaxKey ? key.size() : kMaxKey)) {
        for (std::int16_t pos = 1; pos <= STKODE; ++pos)
            characters_[static_cast<std::size_t>(pos)] = static_cast<std::uint8_t>(key[pos - 1]);
    }
    // The key's copy is wiped with the stream.
    ~KeyStream() { wipe_bytes(characters_.data(), characters_.size()); }
    KeyStream(const KeyStream&) = delete;
    KeyStream& operator=(const KeyStream&) = delete;

    // One step before each byte: KODECOUNTER advances, back to 1 after the
    // key's last character.
    void step() { KODECOUNTER = next_position(KODECOUNTER, STKODE); }
    static constexpr std::int16_t next_position(std::int16_t position, std::int16_t length) {
        return static_cast<std::int16_t>(position + 1 > length ? 1 : position + 1);
    }
    // The key character at KODECOUNTER. An empty key has none: it gives 0,
    // so the byte passes unchanged.
    std::uint8_t BOGST() const { return character(KODECOUNTER); }
    // The key character at a position from 0 to 255 (0 at positions the key
    // does not reach).
    std::uint8_t character(std::int16_t position) const {
        return characters_[static_cast<std::uint8_t>(position)];
    }

    std::int16_t STKODE;
    std::int16_t KODECOUNTER = 0;

private:
    // Position 1 to STKODE hold the key's characters; every other one 0.
    std::array<std::uint8_t, kMaxKey + 1> characters_{};
};

}  // namespace lyn
