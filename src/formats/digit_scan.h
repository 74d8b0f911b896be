// Bit tricks for decimal text, shared by the readers of the intermediate
// file and the armour: up to four digits read from one 32-bit load, with no
// branch on their number, and the line ends and digits of 64 bytes found at
// once, so that a run of lines is taken without waiting for one line's end
// before the next is looked at; and an armour data line's bytes sorted into
// line ends, digits and blanks 16 at a time, four groups each.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lyn {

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

#if defined(__SSE2__)
// Bit i set where byte i of `bytes` is `c`.
inline unsigned bits_of(__m128i bytes, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}
// Bit i set where byte i of `bytes` is a decimal digit. Signed compares:
// bytes from 128 up are below '0'.
inline unsigned digit_bits(__m128i bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)))));
}
#endif

// Bits of the 64 bytes at `p`, bit i for p[i]: LFs, decimal digits, zeros.
struct ByteClasses {
    std::uint64_t ends = 0;
    std::uint64_t digits = 0;
    std::uint64_t zeros = 0;
};
inline ByteClasses classify_64(const char* p) {
    ByteClasses c;
    for (unsigned i = 0; i < 4; ++i) {
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        c.ends |= std::uint64_t{bits_of(bytes, '\n')} << (16 * i);
        c.digits |= std::uint64_t{digit_bits(bytes)} << (16 * i);
        c.zeros |= std::uint64_t{bits_of(bytes, '0')} << (16 * i);
#else
        for (unsigned j = 16 * i; j < 16 * i + 16; ++j) {
            c.ends |= std::uint64_t{p[j] == '\n'} << j;
            c.digits |= std::uint64_t{p[j] >= '0' && p[j] <= '9'} << j;
            c.zeros |= std::uint64_t{p[j] == '0'} << j;
        }
#endif
    }
    return c;
}

// Bits of the 16 bytes at `p`, bit i for p[i]: line ends (LF or CR),
// decimal digits, blanks.
struct LineBytes16 {
    std::uint32_t ends = 0;
    std::uint32_t digits = 0;
    std::uint32_t blanks = 0;
};
inline LineBytes16 classify_16(const char* p) {
    LineBytes16 c;
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    c.ends = bits_of(bytes, '\n') | bits_of(bytes, '\r');
    c.digits = digit_bits(bytes);
    c.blanks = bits_of(bytes, ' ');
#else
    for (unsigned i = 0; i < 16; ++i) {
        c.ends |= std::uint32_t{p[i] == '\n' || p[i] == '\r'} << i;
        c.digits |= std::uint32_t{p[i] >= '0' && p[i] <= '9'} << i;
        c.blanks |= std::uint32_t{p[i] == ' '} << i;
    }
#endif
    return c;
}

// Whether the 16 bytes of `c` are four groups of the armour writer's form
// for values below 1000: one to three digits, then blanks.
inline bool plain_groups(const LineBytes16& c) {
    const std::uint32_t d = c.digits;
    return (d | c.blanks) == 0xFFFFU           // digits and blanks only
           && (d & 0x1111U) == 0x1111U         // each group begins with a digit
           && (d & 0x8888U) == 0               // and ends with a blank
           && (d & ~(d << 1) & 0xEEEEU) == 0;  // no digit after a blank
}

}  // namespace lyn
