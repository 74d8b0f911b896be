// The key stream and the byte transforms: each byte is combined by
// exclusive or with the next character of a repeating key and stored as a
// nibble pair, the high part (not shifted) plus 65 and the low nibble plus
// 65, each on a value line of the intermediate file.
#pragma once

#include <string_view>

#include "cipher/state.h"

namespace lyn {

// KODECOUNTER to 0, STKODE to the key's length.
void start_key_stream(WorkingState& s, std::string_view key);

// Advances KODECOUNTER, back to 1 after the key's last character.
inline void step_key_stream(WorkingState& s) {
    ++s.KODECOUNTER;
    if (s.KODECOUNTER > s.STKODE) s.KODECOUNTER = 1;
}

// The key character at KODECOUNTER; 0 for an empty key, so the byte passes
// unchanged instead of reading outside the key.
inline std::uint8_t key_character(const WorkingState& s, std::string_view key) {
    const auto pos = static_cast<std::size_t>(s.KODECOUNTER);
    return (pos >= 1 && pos <= key.size()) ? static_cast<std::uint8_t>(key[pos - 1]) : 0;
}

// Forward transform, steps 1 to 5: WORK2, BOGST and the nibble pair from
// WORK, before the stored offsets are added.
inline void combine(WorkingState& s, std::string_view key) {
    s.WORK2 = s.WORK;
    s.BOGST = key_character(s, key);
    s.WORK2 = static_cast<std::uint8_t>(s.WORK2 ^ s.BOGST);
    s.NIB1 = s.WORK2 & 0xF0;
    s.NIB2 = s.WORK2 & 0x0F;
}

// Forward transform, steps 6 and 7: the stored values, written to `out`.
inline void store_pair(WorkingState& s, OutputFile& out) {
    s.NIB1 = static_cast<std::uint8_t>(s.NIB1 + 65);
    s.NIB2 = static_cast<std::uint8_t>(s.NIB2 + 65);
    out.write_value_line(s.NIB1);
    out.write_value_line(s.NIB2);
}

inline void forward_transform(WorkingState& s, std::string_view key, OutputFile& out) {
    combine(s, key);
    store_pair(s, out);
}

// Reads a nibble pair from `in` and leaves the plain byte in WORK2.
inline void inverse_transform(WorkingState& s, std::string_view key, InputFile& in) {
    s.NIB1 = static_cast<std::uint8_t>(in.read_number());
    s.NIB2 = static_cast<std::uint8_t>(in.read_number());
    s.NIB1 = static_cast<std::uint8_t>(s.NIB1 - 65);
    s.NIB2 = static_cast<std::uint8_t>(s.NIB2 - 65);
    s.WORK2 = s.NIB1 | s.NIB2;
    s.BOGST = key_character(s, key);
    s.WORK2 = static_cast<std::uint8_t>(s.WORK2 ^ s.BOGST);
}

}  // namespace lyn
