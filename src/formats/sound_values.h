// Whether a reading of an armour gives values the encoders could have
// written. Every enciphered byte is stored as a nibble pair: a first value
// whose distance from 65, modulo 256, is a multiple of 16, and a second
// value 65 to 80. A reading is sound when it has at least two values, an
// even number, each 0 to 255 exactly, and every pair in order is such a
// pair. The armour reader keeps its literal reading when it is sound and
// otherwise looks for a sound tolerant one. The single value 0, what
// earlier versions wrote for an empty message or file, is accepted where
// a sound reading is: it is never refused and never given up for another.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cipher/sealed_format.h"
#include "cipher/transform.h"

namespace lyn {

constexpr bool first_of_pair(unsigned v) { return v < 256 && ((v - 65) & 15) == 0; }
constexpr bool second_of_pair(unsigned v) { return v < 256 && ((v - 65) & 255) < 16; }

// The places a value can take in a pair, as two bits: 1 first, 2 second.
constexpr unsigned pair_roles(unsigned v) {
    return unsigned{first_of_pair(v)} | unsigned{second_of_pair(v)} << 1;
}
// The same looked up, for the values below 1000 of plain groups.
inline constexpr std::array<std::uint8_t, 1000> kPairRoles = [] {
    std::array<std::uint8_t, 1000> roles{};
    for (unsigned v = 0; v < roles.size(); ++v) roles[v] = static_cast<std::uint8_t>(pair_roles(v));
    return roles;
}();

// Whether a run of values are nibble pairs when its first value stands
// first in a pair, and when it stands second.
struct PairFit {
    bool from_first = true;
    bool from_second = true;
};
// From the roles of up to 32 values, value i's at bits 2i and 2i + 1.
constexpr PairFit pair_fit(std::uint64_t roles, unsigned n) {
    const std::uint64_t all = n >= 32 ? ~std::uint64_t{0} : (std::uint64_t{1} << (2 * n)) - 1;
    const std::uint64_t from_first = 0x9999999999999999ULL & all;   // first, second, first, ...
    const std::uint64_t from_second = 0x6666666666666666ULL & all;  // second, first, ...
    return {(roles & from_first) == from_first, (roles & from_second) == from_second};
}

// Whether value `v` keeps the pair pattern at place `place` of a reading
// (0 for its first value).
constexpr bool keeps_pattern(unsigned v, std::uint64_t place) {
    return (place & 1) == 0 ? first_of_pair(v) : second_of_pair(v);
}

// What is known of a finished reading.
struct Verdict {
    std::uint64_t values = 0;  // how many
    bool sound = false;
    bool empty_input = false;  // the single value 0
    // What its first stored bytes look like (sealed_format.h), sound or not.
    SealedKind head = SealedKind::not_sealed;
    bool accepted() const { return sound || empty_input; }
};

// The values of one reading, taken in order. The first ones are kept as
// the bytes they store (a pair each), so that a reading that begins like a
// sealed stream is known as one whether it is sound or not.
class SoundValues {
public:
    // Values the head is made of: two for each byte that recognition reads.
    static constexpr std::uint64_t kHeadValues = 2 * sealed::kRecognitionBytes;

    void add(unsigned v) {
        if (count_ == 0) zero_ = v == 0;
        if (count_ < kHeadValues) head_values_[count_] = static_cast<std::uint8_t>(v);
        ok_ = ok_ && keeps_pattern(v, count_);
        ++count_;
    }
    // `n` values at once, only once the head is complete.
    void add(PairFit fit, unsigned n) {
        ok_ = ok_ && ((count_ & 1) == 0 ? fit.from_first : fit.from_second);
        count_ += n;
    }
    // Whether values may be taken in bulk: the head needs no more.
    bool head_complete() const { return count_ >= kHeadValues; }
    bool sound() const { return ok_ && count_ >= 2 && (count_ & 1) == 0; }
    std::uint64_t count() const { return count_; }
    Verdict verdict() const { return {count_, sound(), count_ == 1 && zero_, head_kind()}; }

private:
    std::uint64_t count_ = 0;
    bool ok_ = true;
    bool zero_ = false;  // the first value is 0
    std::array<std::uint8_t, kHeadValues> head_values_{};

    // The stored bytes of the first values (a last value alone pairs with
    // 0, as a reader at the end of the file takes it), recognised.
    SealedKind head_kind() const {
        const std::uint64_t n = count_ < kHeadValues ? count_ : kHeadValues;
        char bytes[sealed::kRecognitionBytes] = {};
        for (std::uint64_t i = 0; i < n; i += 2) {
            const std::uint8_t second = i + 1 < n ? head_values_[i + 1] : 0;
            bytes[i / 2] = static_cast<char>(merge_nibbles(head_values_[i], second));
        }
        return recognise_sealed(std::string_view(bytes, (n + 1) / 2));
    }
};

}  // namespace lyn
