// The key stream and the byte transforms: each byte is combined by
// exclusive or with the next character of a repeating key and stored as a
// nibble pair, the high part (not shifted) plus 65 and the low nibble plus
// 65, each on a value line of the intermediate file.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "operations/working_state.h"

namespace lyn {

// KODECOUNTER to 0, STKODE to the key's length.
void start_key_stream(WorkingState& s, std::string_view key);

// Advances KODECOUNTER, back to 1 after the key's last character.
inline void step_key_stream(WorkingState& s) {
    ++s.KODECOUNTER;
    if (s.KODECOUNTER > s.STKODE) s.KODECOUNTER = 1;
}

// The key character at a position from 1; 0 for an empty key, so the byte
// passes unchanged instead of reading outside the key.
inline std::uint8_t key_character_at(std::string_view key, std::int16_t position) {
    const auto pos = static_cast<std::size_t>(position);
    return (pos >= 1 && pos <= key.size()) ? static_cast<std::uint8_t>(key[pos - 1]) : 0;
}

// The key character at KODECOUNTER.
inline std::uint8_t key_character(const WorkingState& s, std::string_view key) {
    return key_character_at(key, s.KODECOUNTER);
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

// What store_pair writes for each combined byte: both value lines, "hi\nlo\n",
// then the text's length in the last byte, so the file encoder writes a
// byte with one eight-byte copy.
struct PairLines {
    char text[7];
    unsigned char length;
};
inline constexpr std::array<PairLines, 256> kPairLines = [] {
    std::array<PairLines, 256> pairs{};
    for (unsigned c = 0; c < 256; ++c) {
        PairLines& pair = pairs[c];
        const unsigned stored[2] = {((c & 0xF0) + 65) & 0xFF, (c & 0x0F) + 65};
        for (const unsigned value : stored) {
            const ValueLine& line = kValueLines[value];
            for (unsigned i = 0; i < line.length; ++i) pair.text[pair.length++] = line.text[i];
        }
    }
    return pairs;
}();

// A key stream step and the forward transform for each byte of `bytes`,
// with `each()` at every step (the spinner), leaving the file and the
// working state as the byte-by-byte calls would: a table copy per byte,
// the key position in a local, and the last byte by the ordinary calls.
template <class Each>
void forward_run(WorkingState& s, std::string_view key, std::string_view bytes, OutputFile& out,
                 Each&& each) {
    if (bytes.empty()) return;
    const std::int16_t length = s.STKODE;
    std::array<std::uint8_t, 256> chars{};
    for (std::int16_t pos = 1; pos <= length; ++pos) {
        chars[static_cast<std::size_t>(pos)] = key_character_at(key, pos);
    }
    std::int16_t pos = s.KODECOUNTER;
    const std::size_t fast = bytes.size() - 1;
    constexpr std::size_t kRun = 4096;
    for (std::size_t i = 0; i < fast;) {
        const std::size_t stop = i + std::min(fast - i, kRun);
        char* const start = out.reserve((stop - i) * sizeof(PairLines));
        char* dst = start;
        for (; i < stop; ++i) {
            if (++pos > length) pos = 1;
            each();
            const auto combined = static_cast<std::uint8_t>(bytes[i]) ^ chars[static_cast<std::size_t>(pos)];
            const PairLines& lines = kPairLines[combined];
            std::memcpy(dst, &lines, sizeof lines);
            dst += lines.length;
        }
        out.commit(static_cast<std::size_t>(dst - start));
    }
    s.KODECOUNTER = pos;
    step_key_stream(s);
    each();
    s.WORK = static_cast<std::uint8_t>(bytes.back());
    forward_transform(s, key, out);
}

// Inverse transform, steps 1 to 5, on the two numbers of a pair as read:
// leaves the plain byte in WORK2.
inline void inverse_pair(WorkingState& s, std::string_view key, std::uint64_t first, std::uint64_t second) {
    s.NIB1 = static_cast<std::uint8_t>(first);
    s.NIB2 = static_cast<std::uint8_t>(second);
    s.NIB1 = static_cast<std::uint8_t>(s.NIB1 - 65);
    s.NIB2 = static_cast<std::uint8_t>(s.NIB2 - 65);
    s.WORK2 = s.NIB1 | s.NIB2;
    s.BOGST = key_character(s, key);
    s.WORK2 = static_cast<std::uint8_t>(s.WORK2 ^ s.BOGST);
}

// Reads a nibble pair from `in` and leaves the plain byte in WORK2.
inline void inverse_transform(WorkingState& s, std::string_view key, InputFile& in) {
    const std::uint64_t first = in.read_number();
    const std::uint64_t second = in.read_number();
    inverse_pair(s, key, first, second);
}

}  // namespace lyn
