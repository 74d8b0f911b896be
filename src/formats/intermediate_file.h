// The intermediate file NEWFILE.$$$, the one home of its format: a type
// marker line, then one unsigned decimal value per line, each line ended by
// an LF. Enciphered content is stored as nibble pairs, two value lines per
// byte. Here are its name and markers, the table that formats its values,
// the writers of value and pair lines, and the readers that take plain
// value lines (1 to 4 digits and an LF, the bulk of every such file)
// straight from the input's buffer; any other line is read by the general
// number rule of the file layer.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "cipher/transform.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "formats/digit_scan.h"

namespace lyn {

inline constexpr const char* kIntermediateFile = "NEWFILE.$$$";
// The markers the armour's reader writes: "TXT" for a typed message, "DAT"
// for everything else (the file encoder writes a name's last characters).
inline constexpr std::string_view kTextMarker = "TXT";
inline constexpr std::string_view kDataMarker = "DAT";
// The readers keep this much of the marker line.
inline constexpr std::size_t kMarkerBound = 3;

// ---- writing ----

// The decimal text of 0 to 9999 in the two forms the files use: as a value
// line (the digits and an LF, in eight bytes so that a line is one copy)
// and as the armour's group (the digits padded with blanks to four).
struct alignas(16) DecimalText {
    char line[8];
    char group[4];
    std::uint8_t digits;
};
inline constexpr std::array<DecimalText, 10000> kDecimal = [] {
    std::array<DecimalText, 10000> table{};
    for (unsigned v = 0; v < 10000; ++v) {
        DecimalText& d = table[v];
        char reversed[4] = {};
        unsigned n = 0;
        for (unsigned rest = v; n == 0 || rest > 0; rest /= 10)
            reversed[n++] = static_cast<char>('0' + rest % 10);
        for (unsigned i = 0; i < 4; ++i) d.group[i] = i < n ? reversed[n - 1 - i] : ' ';
        for (unsigned i = 0; i < n; ++i) d.line[i] = reversed[n - 1 - i];
        d.line[n] = '\n';
        d.digits = static_cast<std::uint8_t>(n);
    }
    return table;
}();

// Copies the value line of `value` (0 to 9999) to `dst`, which has room
// for 8 bytes; returns its length.
inline std::size_t put_value_line(char* dst, unsigned value) {
    const DecimalText& d = kDecimal[value];
    std::memcpy(dst, d.line, sizeof d.line);
    return d.digits + 1u;
}

inline void write_value_line(OutputFile& out, unsigned value) {
    out.commit(put_value_line(out.reserve(sizeof(DecimalText::line)), value));
}

// The two value lines of each combined byte's nibble pair, "hi\nlo\n",
// with the text's length in the last byte, so that a byte is stored with
// one eight-byte copy.
struct PairLines {
    char text[7];
    std::uint8_t length;
};
inline constexpr std::array<PairLines, 256> kPairLines = [] {
    std::array<PairLines, 256> pairs{};
    for (unsigned c = 0; c < 256; ++c) {
        PairLines& pair = pairs[c];
        const NibblePair stored = split_nibbles(static_cast<std::uint8_t>(c));
        for (const unsigned value : {unsigned{stored.NIB1}, unsigned{stored.NIB2}}) {
            const DecimalText& d = kDecimal[value];
            for (unsigned i = 0; i <= d.digits; ++i) pair.text[pair.length++] = d.line[i];
        }
    }
    return pairs;
}();

// Stores a combined byte as its two value lines at `dst` (8 bytes of
// room); returns their length.
inline std::size_t put_pair_lines(char* dst, std::uint8_t WORK2) {
    const PairLines& lines = kPairLines[WORK2];
    std::memcpy(dst, &lines, sizeof lines);
    return lines.length;
}

inline void write_pair_lines(OutputFile& out, std::uint8_t WORK2) {
    out.commit(put_pair_lines(out.reserve(sizeof(PairLines)), WORK2));
}

// Stores bytes as they are (a sealed stream's) as their pair lines, a run
// at a time straight into the output's buffer.
inline void write_stored_bytes(OutputFile& out, std::string_view bytes) {
    constexpr std::size_t kRun = 4096;
    while (!bytes.empty()) {
        const std::string_view run = bytes.substr(0, kRun);
        char* const start = out.reserve(run.size() * sizeof(PairLines));
        char* dst = start;
        for (const char b : run) dst += put_pair_lines(dst, static_cast<std::uint8_t>(b));
        out.commit(static_cast<std::size_t>(dst - start));
        bytes.remove_prefix(run.size());
    }
}

// ---- scanning plain value lines in a buffer ----

// A plain value line at `p`, which must have 8 readable bytes: the bytes it
// takes (digits and LF), with the value in `value`; 0 for any other line.
inline unsigned scan_value_line(const char* p, unsigned& value) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    const std::uint64_t t = x ^ 0x0A0A0A0A0A0A0A0AULL;  // LF bytes become 0
    const std::uint64_t lf = (t - 0x0101010101010101ULL) & ~t & 0x8080808080808080ULL;
    if (lf == 0) return 0;
    const unsigned length = static_cast<unsigned>(std::countr_zero(lf)) / 8;
    return plain_value(p, length, value) ? length + 1 : 0;
}

// The armour writer's common case: plain value lines without a leading
// zero, whose group is the line's digits padded with blanks. For each
// window of 64 bytes that holds only such lines (up to its last LF), hands
// each line's group, as load4 gives it, to `group(text)` and adds to
// `taken`, without going past `most`; stops at the first other window, or
// where fewer than 8 bytes would remain after it. Returns where it stopped,
// at a line's start.
template <class Group>
const char* scan_plain_groups(const char* p, const char* last, std::size_t most, std::size_t& taken,
                              Group&& group) {
    while (last - p >= 64 + 8 && most - taken >= 64) {
        const ByteClasses c = classify_64(p);
        if (c.ends == 0) break;
        const auto stop = static_cast<unsigned>(64 - std::countl_zero(c.ends));  // after the last LF
        const std::uint64_t region = stop == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << stop) - 1;
        const std::uint64_t digits = c.digits & region;
        const std::uint64_t starts = ((c.ends << 1) | 1) & region;
        const bool plain = ((digits | c.ends) & region) == region  // digits and LFs only
                           && (starts & c.ends) == 0               // no empty line
                           && (digits & digits >> 1 & digits >> 2 & digits >> 3 & digits >> 4) == 0 &&
                           (c.zeros & starts & digits >> 1) == 0;  // no leading zero
        if (!plain) break;
        unsigned start = 0;
        for (std::uint64_t ends = c.ends; ends != 0; ends &= ends - 1) {
            const auto end = static_cast<unsigned>(std::countr_zero(ends));
            const std::uint32_t mask = 0xFFFFFFFFU >> (8 * (4 - (end - start)));
            group((load4(p + start) & mask) | (0x20202020U & ~mask));
            start = end + 1;
        }
        taken += static_cast<std::size_t>(std::popcount(c.ends));
        p += stop;
    }
    return p;
}

// Hands each plain value line from `p` on to `line(value, start)`, where
// `start` is where the line begins, until `line` returns false, a line is
// not plain, or fewer than 8 bytes would remain before `last` after the
// line. Returns where the first line not taken begins. Lines are found 64
// bytes at a time, so each line's work is independent of the one before.
template <class Line>
const char* scan_plain_lines(const char* p, const char* last, Line&& line) {
    unsigned value = 0;
    while (last - p >= 64 + 8) {
        std::uint64_t ends = line_ends_64(p);
        unsigned start = 0;
        while (ends != 0) {
            const auto end = static_cast<unsigned>(std::countr_zero(ends));
            ends &= ends - 1;
            if (!plain_value(p + start, end - start, value) || !line(value, p + start)) return p + start;
            start = end + 1;
        }
        if (start == 0) return p;  // a line longer than 64 bytes
        p += start;
    }
    while (last - p >= 8) {
        const unsigned n = scan_value_line(p, value);
        if (n == 0 || !line(value, p)) return p;
        p += n;
    }
    return p;
}

// ---- reading ----

// True when a value follows the read position. Bytes of 32 or less
// (blanks, control bytes, line ends) are what a number's reading passes
// over before its text, so a rest made only of them holds no value: a
// marker line followed by blank lines is as empty as the marker line alone.
// Those bytes are skipped, which changes nothing for the numbers read next.
inline bool holds_value(InputFile& in) {
    for (std::string_view block = in.peek_block(); !block.empty(); block = in.peek_block()) {
        std::size_t blanks = 0;
        while (blanks < block.size() && static_cast<unsigned char>(block[blanks]) <= 32) ++blanks;
        in.consume(blanks);
        if (blanks < block.size()) return true;
    }
    return false;
}

// The pair lines of each byte found again from their text: the text (at
// most 7 bytes, as a little-endian number) times this multiplier gives
// each of the 256 a key of its own in the top 11 bits (found by a search;
// the table below checks it).
inline constexpr std::uint64_t kPairKeyMultiplier = 0xdaaf8875ae56c979ULL;
constexpr unsigned pair_key(std::uint64_t text) {
    return static_cast<unsigned>((text * kPairKeyMultiplier) >> 53);
}
constexpr std::uint64_t pair_text(unsigned b) {
    std::uint64_t text = 0;
    for (unsigned i = 0; i < kPairLines[b].length; ++i)
        text |= std::uint64_t{static_cast<unsigned char>(kPairLines[b].text[i])} << (8 * i);
    return text;
}
inline constexpr std::array<std::uint8_t, 2048> kPairByte = [] {
    std::array<std::uint8_t, 2048> bytes{};
    for (unsigned b = 0; b < 256; ++b) bytes[pair_key(pair_text(b))] = static_cast<std::uint8_t>(b);
    return bytes;
}();
static_assert([] {
    for (unsigned b = 0; b < 256; ++b)
        if (kPairByte[pair_key(pair_text(b))] != b) return false;
    return true;
}());

// The byte of the `length` bytes at `p` (8 readable), when they are a pair
// of value lines exactly as the encoders write a nibble pair
// (put_pair_lines); -1 for any other text.
inline int pair_byte(const char* p, unsigned length) {
    if (length > 7) return -1;
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    x &= (std::uint64_t{1} << (8 * length)) - 1;
    const std::uint8_t b = kPairByte[pair_key(x)];
    // The pair's text and its length in the last byte, as one number.
    static_assert(sizeof(PairLines) == 8);
    std::uint64_t lines;
    std::memcpy(&lines, &kPairLines[b], sizeof lines);
    if constexpr (std::endian::native == std::endian::big) lines = __builtin_bswap64(lines);
    return lines == (x | std::uint64_t{length} << 56) ? b : -1;
}

// Stored bytes straight from the buffer: each pair of value lines written
// exactly as the encoders write a nibble pair is one byte, stored at `out`,
// at most `most` of them, up to a pair in any other form or until fewer
// than 80 bytes would remain. Lines are found 64 bytes at a time, so each
// pair's work is independent of the one before. Returns how many it took.
inline std::size_t take_pair_bytes(InputFile& in, unsigned char* out, std::size_t most) {
    const std::string_view block = in.peek_block();
    const char* p = block.data();
    const char* const last = p + block.size();
    std::size_t taken = 0;
    while (last - p >= 64 + 16 && most - taken >= 32) {
        std::uint64_t ends = line_ends_64(p);
        unsigned start = 0;
        while ((ends & (ends - 1)) != 0) {  // two line ends or more
            ends &= ends - 1;
            const auto second_end = static_cast<unsigned>(std::countr_zero(ends));
            ends &= ends - 1;
            const int b = pair_byte(p + start, second_end + 1 - start);
            if (b < 0) {
                in.consume(static_cast<std::size_t>(p + start - block.data()));
                return taken;
            }
            out[taken++] = static_cast<unsigned char>(b);
            start = second_end + 1;
        }
        if (start == 0) break;  // no whole pair in 64 bytes: not this form
        p += start;
    }
    in.consume(static_cast<std::size_t>(p - block.data()));
    return taken;
}

// Reads numbers two at a time, as read_number would, and hands each pair to
// `pair(first, second)` until the file is at its end after a pair; the
// first pair is read in any case. Runs of plain value lines are taken
// straight from the buffer. `pair` must not use the file.
template <class Pair>
void read_pairs(InputFile& in, Pair&& pair) {
    for (;;) {
        // By the general rule: blanks, other number forms, a line across
        // the buffer's end.
        const std::uint64_t first = in.read_number();
        const std::uint64_t second = in.read_number();
        pair(first, second);
        if (in.at_end()) return;
        // Pairs of plain value lines, each leaving bytes after it in the
        // buffer, so the end test after it is false.
        const std::string_view block = in.peek_block();
        unsigned held = 0;
        const char* pair_start = nullptr;
        const char* stop = scan_plain_lines(block.data(), block.data() + block.size(),
                                            [&](unsigned value, const char* start) {
                                                if (pair_start == nullptr) {
                                                    held = value;
                                                    pair_start = start;
                                                } else {
                                                    pair(std::uint64_t{held}, std::uint64_t{value});
                                                    pair_start = nullptr;
                                                }
                                                return true;
                                            });
        in.consume(static_cast<std::size_t>((pair_start != nullptr ? pair_start : stop) - block.data()));
    }
}

// A plain value line at the read position, taken whole when it lies in the
// buffer; false, with nothing read, for any other line.
inline bool read_plain_value(InputFile& in, unsigned& value) {
    const std::string_view block = in.peek_block();
    unsigned v = 0;
    std::size_t n = 0;
    while (n < block.size() && n < 4 && static_cast<unsigned>(block[n] - '0') < 10) {
        v = v * 10 + static_cast<unsigned>(block[n] - '0');
        ++n;
    }
    if (n == 0 || n == block.size() || block[n] != '\n') return false;
    in.consume(n + 1);
    value = v;
    return true;
}

// Hands the value of each plain value line at the read position to
// `value(v)`, at most `most` of them, stopping at any other line and before
// the buffer's last bytes, so that bytes remain after each line taken: the
// end test after it is false. Returns how many it took. `value` must not
// use the file.
template <class Value>
std::size_t take_plain_values(InputFile& in, std::size_t most, Value&& value) {
    const std::string_view block = in.peek_block();
    std::size_t taken = 0;
    const char* stop =
        scan_plain_lines(block.data(), block.data() + block.size(), [&](unsigned v, const char*) {
            if (taken == most) return false;
            ++taken;
            value(v);
            return true;
        });
    in.consume(static_cast<std::size_t>(stop - block.data()));
    return taken;
}

// The same for the armour writer's groups (scan_plain_groups): whole windows
// of plain value lines without leading zeros, each line's group text to
// `group(text)`.
template <class Group>
std::size_t take_plain_groups(InputFile& in, std::size_t most, Group&& group) {
    const std::string_view block = in.peek_block();
    std::size_t taken = 0;
    const char* stop = scan_plain_groups(block.data(), block.data() + block.size(), most, taken, group);
    in.consume(static_cast<std::size_t>(stop - block.data()));
    return taken;
}

}  // namespace lyn
