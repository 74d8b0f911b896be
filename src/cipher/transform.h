// The byte transforms. Forward: the plain byte XOR the key character gives
// the combined byte, stored as a nibble pair, its high part (not shifted
// down) plus 65, wrapping at 256, and its low nibble plus 65. Inverse: the
// two stored values less 65 each, merged by a bitwise or, XOR the key
// character. Values the forward transform never stores are not refused:
// they go through the same 8-bit arithmetic.
#pragma once

#include <cstdint>

namespace lyn {

// The exclusive or with the key character, both ways.
constexpr std::uint8_t combine(std::uint8_t byte, std::uint8_t BOGST) {
    return static_cast<std::uint8_t>(byte ^ BOGST);
}

// The stored values of one combined byte.
struct NibblePair {
    std::uint8_t NIB1;  // high part + 65, modulo 256: 65, 81, ... 241, 1, 17, 33, 49
    std::uint8_t NIB2;  // low nibble + 65: 65 to 80
};

constexpr NibblePair split_nibbles(std::uint8_t WORK2) {
    return {static_cast<std::uint8_t>((WORK2 & 0xF0) + 65), static_cast<std::uint8_t>((WORK2 & 0x0F) + 65)};
}

// The combined byte of two stored values, each taken modulo 256.
constexpr std::uint8_t merge_nibbles(std::uint8_t NIB1, std::uint8_t NIB2) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(NIB1 - 65) |
                                     static_cast<std::uint8_t>(NIB2 - 65));
}

}  // namespace lyn
