// Number and character rules shared by every file and prompt: bounded
// strings, upper-casing, the number text scanner and the 16-bit conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lyn {

inline constexpr std::size_t kMaxString = 255;

// Keeps the first `bound` bytes, as every bounded string does.
inline std::string bounded(std::string_view text, std::size_t bound = kMaxString) {
    return std::string(text.substr(0, bound));
}

// Only the letters a to z change; every other byte stays as it is.
constexpr unsigned char upcase(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Scans the text of a number one byte at a time: an optional sign, an
// optional base prefix ("$", "x", "X", "0x", "0X" hexadecimal, "%" binary,
// "&" octal) and one or more digits of that base. The value accumulates
// modulo 2^64; a value that leaves 64 bits is not valid.
class NumberScanner {
public:
    explicit NumberScanner(bool allow_minus) : allow_minus_(allow_minus) {}

    void feed(unsigned char c);
    // Valid so far and complete: at least one digit and nothing stray.
    bool complete() const { return state_ == digits || state_ == zero; }
    bool valid() const { return complete() && !overflow_; }
    bool negative() const { return negative_; }
    std::uint64_t value() const { return value_; }
    // Position (from 1) of the first byte that is not allowed; 0 if none.
    std::size_t bad_position() const { return bad_at_; }

private:
    enum State : std::uint8_t { start, sign, zero, prefix, digits, bad };
    bool allow_minus_;
    State state_ = start;
    bool negative_ = false;
    bool overflow_ = false;
    unsigned base_ = 10;
    std::uint64_t value_ = 0;
    std::size_t fed_ = 0;
    std::size_t bad_at_ = 0;

    void take_digit(unsigned char c);
    void reject() {
        state_ = bad;
        bad_at_ = fed_;
    }
};

// Decimal text to a 16-bit signed number: leading blanks and tabs skipped,
// an optional sign, digits to the end. The value is taken modulo 65536.
struct Int16Conversion {
    std::int16_t value = 0;
    std::size_t error_position = 0;  // 0 when the text is valid
};
Int16Conversion text_to_int16(std::string_view text);

// A 16-bit signed number as decimal text, cut to `bound` characters.
std::string int16_to_text(std::int16_t value, std::size_t bound);

}  // namespace lyn
