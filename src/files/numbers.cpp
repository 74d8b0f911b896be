/*
 * Turns number text into values and 16-bit values back into decimal text. The scanner is a state
 * machine fed one byte at a time, and the first stray byte fixes the error position for good. The
 * conversion to 16 bits feeds it and then checks for a stray byte before completeness, since
 * either makes the value meaningless.
 */
#include "files/numbers.h"

#include <algorithm>

namespace lyn {

static int digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Above every base, so the one comparison in take_digit refuses stray bytes and digits too
    // large for the base alike.
    return 99;
}

void NumberScanner::take_digit(unsigned char c) {
    const int d = digit_value(c);
    if (d >= static_cast<int>(base_)) {
        reject();
        return;
    }
    const std::uint64_t before = value_;
    value_ = value_ * base_ + static_cast<unsigned>(d);
    // Tested on the value before the wrap: in base 10, 1844674407370955161 may still take a 5 but
    // not a 6. Scanning goes on, so complete() can hold while valid() does not.
    if (before > (UINT64_MAX - static_cast<unsigned>(d)) / base_) overflow_ = true;
    state_ = digits;
}

void NumberScanner::feed(unsigned char c) {
    ++fed_;
    switch (state_) {
    case bad: return;
    case start:
        if (c == '+' || (c == '-' && allow_minus_)) {
            negative_ = (c == '-');
            state_ = sign;
            return;
        }
        [[fallthrough]];
    case sign:
        switch (c) {
        case '$':
        case 'x':
        case 'X':
            base_ = 16;
            state_ = prefix;
            return;
        case '%':
            base_ = 2;
            state_ = prefix;
            return;
        case '&':
            base_ = 8;
            state_ = prefix;
            return;
        case '0': state_ = zero; return;
        default: take_digit(c); return;
        }
    case zero:
        if (c == 'x' || c == 'X') {
            base_ = 16;
            state_ = prefix;
            return;
        }
        // A leading zero alone keeps base 10: "010" is ten.
        take_digit(c);
        return;
    case prefix:
    case digits: take_digit(c); return;
    }
}

Int16Conversion text_to_int16(std::string_view text) {
    std::size_t skip = 0;
    while (skip < text.size() && (text[skip] == ' ' || text[skip] == '\t')) ++skip;
    NumberScanner scan(true);
    for (unsigned char c : text.substr(skip)) scan.feed(c);
    Int16Conversion out;
    if (scan.bad_position() != 0) {
        // Counted from 1 in the whole text: "  12a" gives 2 + 3 = 5.
        out.error_position = skip + scan.bad_position();
    } else if (!scan.complete()) {
        out.error_position = text.size() + 1;  // empty, or a sign or prefix alone
    } else {
        // Overflow is no error here: 65536 divides 2^64, so the low 16 bits survive the wrap.
        // "65535" gives -1 and "-32769" gives 32767.
        const std::uint64_t v = scan.negative() ? (0 - scan.value()) : scan.value();
        out.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    }
    return out;
}

namespace {

// Writes the decimal digits of `value` into `out` (room for 20 digits) and
// returns how many were written.
std::size_t format_unsigned(std::uint64_t value, char* out) {
    char tmp[20];
    std::size_t n = 0;
    // Runs at least once, so zero yields "0"; digits come out lowest first.
    do {
        tmp[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::reverse_copy(tmp, tmp + n, out);
    return n;
}

}  // namespace

std::string int16_to_text(std::int16_t value, std::size_t bound) {
    char buf[8];
    std::size_t n = 0;
    // Negated as int, where 32768 fits.
    std::uint64_t magnitude = static_cast<std::uint64_t>(value < 0 ? -static_cast<int>(value) : value);
    if (value < 0) buf[n++] = '-';
    n += format_unsigned(magnitude, buf + n);
    return std::string(buf, std::min(n, bound));
}

}  // namespace lyn
