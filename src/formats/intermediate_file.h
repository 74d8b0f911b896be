// Plain value lines, the bulk of every file the system writes: a value of
// 1 to 4 decimal digits and its LF. Tables to write them with one copy, and
// scanners that read them straight from a buffer, with no branch on a
// line's length (lengths vary at random in enciphered content) and, over a
// run of lines, no wait for one line's end before the next is looked at.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lyn {

// The value lines "0\n" to "255\n", so a value line is one four-byte copy.
struct ValueLine {
    char text[4];
    unsigned char length;
};
inline constexpr std::array<ValueLine, 256> kValueLines = [] {
    std::array<ValueLine, 256> lines{};
    for (unsigned v = 0; v < 256; ++v) {
        ValueLine& line = lines[v];
        unsigned n = 0;
        if (v >= 100) line.text[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10) line.text[n++] = static_cast<char>('0' + v / 10 % 10);
        line.text[n++] = static_cast<char>('0' + v % 10);
        line.text[n++] = '\n';
        line.length = static_cast<unsigned char>(n);
    }
    return lines;
}();

// Four bytes of text, the first in the lowest byte.
inline std::uint32_t load4(const char* p) {
    std::uint32_t x;
    std::memcpy(&x, p, 4);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap32(x);
    return x;
}

// The value of the first `length` (1 to 4) bytes of `x`, all of them
// decimal digits: combined two by two, with leading zeros put in front.
inline unsigned digits_value(std::uint32_t x, unsigned length) {
    const std::uint32_t digits = (x & (0x0F0F0F0FU >> (8 * (4 - length)))) << (8 * (4 - length));
    const std::uint32_t pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FFU;
    return (pairs * 100 + (pairs >> 16)) & 0xFFFFU;
}

// The value of the `length` bytes at `p` (4 readable bytes) when they are 1
// to 4 decimal digits; false for anything else.
inline bool plain_value(const char* p, unsigned length, unsigned& value) {
    if (length - 1 > 3) return false;  // 0 wraps round
    const std::uint32_t mask = 0xFFFFFFFFU >> (8 * (4 - length));
    const std::uint32_t d = load4(p) & mask;
    // Bytes 0x30 to 0x39 only: high half 3, and still 3 after adding 6.
    const std::uint32_t threes = 0x30303030U & mask;
    if ((d & 0xF0F0F0F0U) != threes || ((d + 0x06060606U) & 0xF0F0F0F0U & mask) != threes) return false;
    value = digits_value(d, length);
    return true;
}

// Stores four bytes of text held as load4 gives them.
inline void store4(char* p, std::uint32_t x) {
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap32(x);
    std::memcpy(p, &x, 4);
}

// The high bit of each byte of `x` that is not a decimal digit.
inline std::uint32_t non_digits(std::uint32_t x) {
    // Zero where the high half is 3 and still 3 after adding 6 to the low
    // seven bits (no carry between bytes).
    const std::uint32_t off =
        ((x & 0xF0F0F0F0U) ^ 0x30303030U) | ((((x & 0x7F7F7F7FU) + 0x06060606U) & 0xF0F0F0F0U) ^ 0x30303030U);
    return (((off & 0x7F7F7F7FU) + 0x7F7F7F7FU) | off) & 0x80808080U;
}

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

// Bit i set where p[i] is an LF, for i from 0 to 63.
inline std::uint64_t line_ends_64(const char* p) {
    std::uint64_t ends = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (unsigned i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        ends |= std::uint64_t{bits} << (16 * i);
    }
#else
    for (unsigned i = 0; i < 64; ++i) ends |= std::uint64_t{p[i] == '\n'} << i;
#endif
    return ends;
}

// Bits of the 64 bytes at `p`, bit i for p[i]: LFs, decimal digits, zeros.
struct ByteClasses {
    std::uint64_t ends = 0;
    std::uint64_t digits = 0;
    std::uint64_t zeros = 0;
};
inline ByteClasses classify_64(const char* p) {
    ByteClasses c;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i below = _mm_set1_epi8('0' - 1);
    const __m128i above = _mm_set1_epi8('9' + 1);
    const __m128i zero = _mm_set1_epi8('0');
    for (unsigned i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // Signed compares: bytes from 128 up are below '0'.
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, below), _mm_cmplt_epi8(bytes, above));
        const auto bits = [](__m128i m) {
            return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(m))};
        };
        c.ends |= bits(_mm_cmpeq_epi8(bytes, lf)) << (16 * i);
        c.digits |= bits(digit) << (16 * i);
        c.zeros |= bits(_mm_cmpeq_epi8(bytes, zero)) << (16 * i);
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
        c.ends |= std::uint64_t{p[i] == '\n'} << i;
        c.digits |= std::uint64_t{p[i] >= '0' && p[i] <= '9'} << i;
        c.zeros |= std::uint64_t{p[i] == '0'} << i;
    }
#endif
    return c;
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

}  // namespace lyn
