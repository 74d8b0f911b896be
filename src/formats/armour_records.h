// The records of the sealed armour (sealed_armour.h), each one line of it:
// the bit string slot (36 bits), payload (8 bits a byte), CRC-16 (16 bits),
// padded with zero bits to a multiple of 5 and written 5 bits a character,
// most significant first, in the alphabet "0123456789ABCDEFGHJKMNPQRSTVWXYZ".
// The CRC (polynomial 0x1021, initial value 0xFFFF, no reflection, final
// xor 0xFFFF) covers the slot as 5 bytes, big-endian, and the payload. A record of
// n characters holds floor((5n - 52) / 8) payload bytes, and n is a valid
// length only when that leaves fewer than 5 padding bits.
//
// Slot s belongs to run s / 17 at place s % 17: places 0 to 15 hold data
// lines (40 bytes of the stream each, the last line of the stream 1 to 40),
// place 16 the run's repair line (the exclusive or of its data lines, each
// padded with zero bytes to the longest). The last slot, 2^36 - 1, is the
// closing record: the count of data lines (5 bytes, big-endian) and the
// length of the last one (1 byte).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lyn {

namespace records {
inline constexpr std::size_t kLineBytes = 40;  // a data line's payload
inline constexpr std::uint64_t kRunLines = 16;
inline constexpr std::uint64_t kRunSlots = kRunLines + 1;
inline constexpr unsigned kSlotBits = 36;
inline constexpr std::uint64_t kClosingSlot = (std::uint64_t{1} << kSlotBits) - 1;
inline constexpr std::size_t kClosingBytes = 6;
inline constexpr std::size_t kCountBytes = 5;
// The slot's 5 bytes and the CRC's 2 around the payload, as the CRC and the
// characters see them (the slot's top 4 bits are always zero).
inline constexpr std::size_t kSlotBytes = 5;
inline constexpr std::size_t kCrcBytes = 2;
// The runs whose repair line still has a slot below the closing one, and
// so the most data lines an armour can hold: more than 2^41 bytes.
inline constexpr std::uint64_t kMostRuns = kClosingSlot / kRunSlots;
inline constexpr std::uint64_t kMostLines = kMostRuns * kRunLines;
inline constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The characters of a record of `payload` bytes.
constexpr std::size_t record_chars(std::size_t payload) { return (52 + 8 * payload + 4) / 5; }
// The payload bytes of a record of `chars` characters; -1 when that is no
// valid length.
constexpr int payload_of_chars(std::size_t chars) {
    if (chars < record_chars(1) || chars > record_chars(kLineBytes)) return -1;
    const std::size_t bits = 5 * chars - 52;
    return bits % 8 < 5 ? static_cast<int>(bits / 8) : -1;
}
inline constexpr std::size_t kMostChars = record_chars(kLineBytes);        // 75
inline constexpr std::size_t kClosingChars = record_chars(kClosingBytes);  // 20

static_assert(kMostChars == 75 && kClosingChars == 20);
static_assert(payload_of_chars(75) == 40 && payload_of_chars(20) == 6 && payload_of_chars(13) == -1);
static_assert(kMostLines * kLineBytes > (std::uint64_t{1} << 41));
static_assert((kMostRuns - 1) * kRunSlots + kRunLines < kClosingSlot);
}  // namespace records

// Each byte's value in the alphabet, read in any case, with O taken as 0
// and I and L as 1; -1 for a byte outside it.
inline constexpr std::array<std::int8_t, 256> kRecordDigit = [] {
    std::array<std::int8_t, 256> digit{};
    digit.fill(-1);
    for (int v = 0; v < 32; ++v) {
        const auto c = static_cast<unsigned char>(records::kAlphabet[v]);
        digit[c] = static_cast<std::int8_t>(v);
        if (c >= 'A' && c <= 'Z') digit[c + 32] = static_cast<std::int8_t>(v);
    }
    for (const unsigned char c : {'O', 'o'}) digit[c] = 0;
    for (const unsigned char c : {'I', 'i', 'L', 'l'}) digit[c] = 1;
    return digit;
}();

// The CRC register after `size` bytes, continued from `crc` (0xFFFF to
// start); a record holds it xored with kCrcXor. The final xor keeps a
// record from reading as a valid record of another length at the same
// place: without it, a record whose CRC ends in a zero byte would also hold
// as one byte shorter, and a short record followed by zero bits as longer.
inline constexpr std::uint16_t kCrcXor = 0xFFFF;
std::uint16_t record_crc(const unsigned char* bytes, std::size_t size, std::uint16_t crc = 0xFFFF);

// Writes the record of `slot` and `payload` (1 to 40 bytes) at `out` (room
// for 75 characters); returns how many characters it wrote.
std::size_t encode_record(std::uint64_t slot, const unsigned char* payload, std::size_t size, char* out);

// A record read back.
struct Record {
    std::uint64_t slot = 0;
    std::size_t size = 0;  // payload bytes
    std::array<unsigned char, records::kLineBytes> payload{};
};

// The bits of up to 75 characters' values, from which a record of any
// valid length at their start is read: the lengths whose record holds are
// found together, from one pass of the CRC.
class RecordBits {
public:
    // Takes `count` values (0 to 31), at most 75.
    void load(const std::uint8_t* values, std::size_t count);
    // Bit P set for each payload size P (1 to 40) whose record fits in the
    // values, has zero padding bits and a CRC that holds.
    std::uint64_t holding();
    // The slot all of those records share: the first 36 bits.
    std::uint64_t slot() const;
    // The record of payload size `size`, one that holds.
    void record(std::size_t size, Record& record) const;
    // The record of the first `chars` values, when `chars` is a valid
    // length, its padding bits are zero and its CRC holds.
    bool read(std::size_t chars, Record& record);

private:
    // 4 zero bits, then the values' bits: the slot's 5 bytes, the payload
    // and the CRC each start on a byte.
    std::array<unsigned char, 48> bytes_{};
    std::size_t count_ = 0;
};

}  // namespace lyn
