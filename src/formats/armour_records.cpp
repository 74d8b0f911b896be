#include "formats/armour_records.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lyn {
namespace {

// The CRC's table, and the tables of a byte followed by 1 to 7 zero bytes,
// so that 8 bytes are taken at a time.
constexpr std::array<std::array<std::uint16_t, 256>, 8> kCrcTables = [] {
    std::array<std::array<std::uint16_t, 256>, 8> tables{};
    for (unsigned b = 0; b < 256; ++b) {
        auto crc = static_cast<std::uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        tables[0][b] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (unsigned b = 0; b < 256; ++b) {
            const std::uint16_t before = tables[k - 1][b];
            tables[k][b] = static_cast<std::uint16_t>((before << 8) ^ tables[0][before >> 8]);
        }
    }
    return tables;
}();

inline std::uint16_t crc_step(std::uint16_t crc, unsigned char b) {
    return static_cast<std::uint16_t>((crc << 8) ^ kCrcTables[0][((crc >> 8) ^ b) & 0xFF]);
}

}  // namespace

std::uint16_t record_crc(const unsigned char* bytes, std::size_t size, std::uint16_t crc) {
    const auto& t = kCrcTables;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const unsigned char* b = bytes + i;
        crc = static_cast<std::uint16_t>(t[7][b[0] ^ (crc >> 8)] ^ t[6][b[1] ^ (crc & 0xFF)] ^ t[5][b[2]] ^
                                         t[4][b[3]] ^ t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]]);
    }
    for (; i < size; ++i) crc = crc_step(crc, bytes[i]);
    return crc;
}

namespace {

// Two characters for each 10 bits, the first in the lower byte.
constexpr std::array<std::uint16_t, 1024> kCharPairs = [] {
    std::array<std::uint16_t, 1024> pairs{};
    for (unsigned v = 0; v < pairs.size(); ++v)
        pairs[v] = static_cast<std::uint16_t>(static_cast<unsigned char>(records::kAlphabet[v >> 5]) |
                                              static_cast<unsigned char>(records::kAlphabet[v & 31]) << 8);
    return pairs;
}();

}  // namespace

std::size_t encode_record(std::uint64_t slot, const unsigned char* payload, std::size_t size, char* out) {
    using namespace records;
    // The slot, payload and CRC as bytes, then zero bytes for the padding
    // and for whole groups of 8 characters; the slot's top 4 bits are zero
    // and are not written.
    constexpr std::size_t kRoom = 56;
    unsigned char bytes[kRoom];
    for (std::size_t i = 0; i < kSlotBytes; ++i)
        bytes[i] = static_cast<unsigned char>(slot >> (8 * (kSlotBytes - 1 - i)));
    std::memcpy(bytes + kSlotBytes, payload, size);
    const auto crc = static_cast<std::uint16_t>(record_crc(bytes, kSlotBytes + size) ^ kCrcXor);
    bytes[kSlotBytes + size] = static_cast<unsigned char>(crc >> 8);
    bytes[kSlotBytes + size + 1] = static_cast<unsigned char>(crc);
    std::memset(bytes + kSlotBytes + size + kCrcBytes, 0, kRoom - (kSlotBytes + size + kCrcBytes));

    // Each 40 bits, from the fifth bit on, as 8 characters.
    const std::size_t chars = record_chars(size);
    char text[80];
    for (std::size_t group = 0; group * 8 < chars; ++group) {
        std::uint64_t bits;
        std::memcpy(&bits, bytes + 5 * group, 8);
        if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
        bits >>= 20;  // the 40 bits after the first 4
        const auto at = [&](unsigned shift) { return std::uint64_t{kCharPairs[(bits >> shift) & 1023]}; };
        // The characters, the first in the lowest byte.
        std::uint64_t eight = at(30) | at(20) << 16 | at(10) << 32 | at(0) << 48;
        if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
        std::memcpy(text + 8 * group, &eight, 8);
    }
    std::memcpy(out, text, chars);
    return chars;
}

void RecordBits::load(const std::uint8_t* values, std::size_t count) {
    count_ = count;
    // Eight values are 40 bits, five bytes; the 4 zero bits in front shift
    // each group by half a byte, its last 4 bits carried into the next.
    std::uint8_t padded[80] = {};
    std::memcpy(padded, values, count);
    unsigned char out[64];
    std::uint64_t carry = 0;
    const std::size_t groups = (count + 7) / 8;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint8_t* v = padded + 8 * g;
        const std::uint64_t w = std::uint64_t{v[0]} << 35 | std::uint64_t{v[1]} << 30 |
                                std::uint64_t{v[2]} << 25 | std::uint64_t{v[3]} << 20 |
                                std::uint64_t{v[4]} << 15 | std::uint64_t{v[5]} << 10 |
                                std::uint64_t{v[6]} << 5 | std::uint64_t{v[7]};
        std::uint64_t five = ((carry << 40 | w) >> 4) << 24;  // the 5 bytes at the top
        if constexpr (std::endian::native == std::endian::little) five = __builtin_bswap64(five);
        std::memcpy(out + 5 * g, &five, 8);
        carry = w & 0xF;
    }
    out[5 * groups] = static_cast<unsigned char>(carry << 4);
    const std::size_t written = 5 * groups + 1;
    std::memcpy(bytes_.data(), out, std::min(written, bytes_.size()));
    if (written < bytes_.size()) std::memset(bytes_.data() + written, 0, bytes_.size() - written);
}

std::uint64_t RecordBits::holding() {
    using namespace records;
    // The CRC register after each prefix of the bytes. One byte-wise chain
    // over all of them would make each step wait for the one before; so the
    // registers at each 8-byte boundary come first, 8 bytes a step, and the
    // bytes after each boundary are stepped from it: six short chains the
    // processor runs side by side.
    constexpr std::size_t kEnd = kSlotBytes + kLineBytes;  // the longest record's CRC input
    const auto& t = kCrcTables;
    std::uint16_t at8[6];
    std::uint16_t crc = 0xFFFF;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 6; ++k) {
        const unsigned char* b = bytes_.data() + 8 * k;
        at8[k] = crc;
        crc = static_cast<std::uint16_t>(t[7][b[0] ^ (crc >> 8)] ^ t[6][b[1] ^ (crc & 0xFF)] ^ t[5][b[2]] ^
                                         t[4][b[3]] ^ t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]]);
    }
    std::uint16_t after[kEnd + 1];
#pragma GCC unroll 48
    for (std::size_t k = 0; k < 6; ++k) {
        std::uint16_t c = at8[k];
        after[8 * k] = c;
#pragma GCC unroll 8
        for (std::size_t j = 1; j < 8; ++j) {
            if (8 * k + j > kEnd) break;
            c = crc_step(c, bytes_[8 * k + j - 1]);
            after[8 * k + j] = c;
        }
    }
    // Every length is judged, with no early exit, so that the loop unrolls
    // into straight code.
    std::uint64_t sizes = 0;
#pragma GCC unroll 40
    for (std::size_t size = 1; size <= kLineBytes; ++size) {
        const std::size_t chars = record_chars(size);
        const auto stored =
            static_cast<std::uint16_t>(bytes_[kSlotBytes + size] << 8 | bytes_[kSlotBytes + size + 1]);
        const std::size_t pad = 5 * chars - 52 - 8 * size;
        const bool ok = (after[kSlotBytes + size] ^ kCrcXor) == stored &&
                        (pad == 0 || (bytes_[kSlotBytes + size + kCrcBytes] >> (8 - pad)) == 0) &&
                        chars <= count_;
        sizes |= std::uint64_t{ok} << size;
    }
    return sizes;
}

std::uint64_t RecordBits::slot() const {
    std::uint64_t slot = 0;
    for (std::size_t i = 0; i < records::kSlotBytes; ++i) slot = slot << 8 | bytes_[i];
    return slot;
}

void RecordBits::record(std::size_t size, Record& record) const {
    record.slot = slot();
    record.size = size;
    std::memcpy(record.payload.data(), bytes_.data() + records::kSlotBytes, size);
}

bool RecordBits::read(std::size_t chars, Record& record) {
    const int size = chars <= count_ ? records::payload_of_chars(chars) : -1;
    if (size < 0 || (holding() >> size & 1) == 0) return false;
    this->record(static_cast<std::size_t>(size), record);
    return true;
}

}  // namespace lyn
