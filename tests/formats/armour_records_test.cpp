/*
 * Checks single armour lines, called records, against literal numbers and by writing and reading
 * them back, then checks RecordWriter, which turns a byte stream into such lines. A record packs a
 * slot, a payload of 1 to 40 bytes and a CRC-16 into characters of 5 bits, and its length alone
 * tells the payload size. RecordWriter takes bytes through put, hands lines to a callback, and
 * needs finish for the last partial line, its repair line and the closing record.
 */
#include "formats/armour_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/record_writer.h"
#include "support/sealed_armour.h"

namespace lyn {
namespace {

using namespace records;

// The values of a record's characters.
std::vector<std::uint8_t> values_of(std::string_view text) {
    // A character outside the alphabet has the digit -1, which the cast turns into 255, well above
    // the highest real value of 31.
    std::vector<std::uint8_t> values;
    for (const char c : text)
        values.push_back(static_cast<std::uint8_t>(kRecordDigit[static_cast<unsigned char>(c)]));
    return values;
}

bool read_back(std::string_view text, Record& record) {
    // The values stay in a local vector until read returns, so the pointer given to load is valid
    // for both steps.
    RecordBits bits;
    const std::vector<std::uint8_t> values = values_of(text);
    bits.load(values.data(), values.size());
    return bits.read(values.size(), record);
}

// CRC-16 with polynomial 0x1021 and initial value 0xFFFF, not reflected:
// 0x29B1 for the usual check text, 0xD64E once xored with 0xFFFF.
TEST(ArmourRecords, CrcCheckValue) {
    const std::string check = "123456789";
    const std::uint16_t crc = record_crc(reinterpret_cast<const unsigned char*>(check.data()), check.size());
    // record_crc gives the CRC before the final exclusive or, so applying kCrcXor is a separate
    // step for whoever calls it.
    EXPECT_EQ(crc, 0x29B1);
    EXPECT_EQ(crc ^ kCrcXor, 0xD64E);
}

TEST(ArmourRecords, AlphabetInAnyCaseWithTheMisreadings) {
    for (int v = 0; v < 32; ++v) {
        const auto c = static_cast<unsigned char>(kAlphabet[v]);
        EXPECT_EQ(kRecordDigit[c], v) << c;
        EXPECT_EQ(kRecordDigit[static_cast<unsigned char>(std::tolower(c))], v) << c;
    }
    for (const char c : std::string("OoIiLl"))
        EXPECT_EQ(kRecordDigit[static_cast<unsigned char>(c)], c == 'O' || c == 'o' ? 0 : 1);
    // The last two bytes are negative where char is signed. The cast to unsigned char keeps the
    // index inside the table.
    for (const char c : std::string("Uu-> !.=\t\n\x80\xff"))
        EXPECT_EQ(kRecordDigit[static_cast<unsigned char>(c)], -1) << c;
}

// Payload bytes do not divide evenly into 5-bit characters, so some lengths fit no payload: 1 byte
// needs 52 + 8 = 60 bits, or 12 characters, and 2 bytes need 68 bits, or 14, which leaves 13
// invalid. Fewer than 5 padding bits means that no record is a whole character too long.
TEST(ArmourRecords, ValidLengthsAreOnePerPayloadSize) {
    std::vector<std::size_t> valid;
    for (std::size_t n = 0; n <= 80; ++n)
        if (payload_of_chars(n) >= 0) valid.push_back(n);
    ASSERT_EQ(valid.size(), kLineBytes);
    for (std::size_t p = 1; p <= kLineBytes; ++p) {
        EXPECT_EQ(valid[p - 1], record_chars(p));
        EXPECT_EQ(payload_of_chars(record_chars(p)), static_cast<int>(p));
        EXPECT_LT(5 * record_chars(p) - 52 - 8 * p, 5u) << "padding bits";
    }
    EXPECT_EQ(record_chars(1), 12u);
}

TEST(ArmourRecords, EveryPayloadSizeAndSlotThereAndBack) {
    const std::string bytes = test::pattern_stream(kLineBytes, 7);
    for (const std::uint64_t slot : {std::uint64_t{0}, std::uint64_t{16}, std::uint64_t{123456789},
                                     kMostRuns * kRunSlots - 1, kClosingSlot}) {
        for (std::size_t p = 1; p <= kLineBytes; ++p) {
            char text[kMostChars];
            const std::size_t n =
                encode_record(slot, reinterpret_cast<const unsigned char*>(bytes.data()), p, text);
            ASSERT_EQ(n, record_chars(p));
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_GE(kRecordDigit[static_cast<unsigned char>(text[i])], 0);
            Record record;
            ASSERT_TRUE(read_back(std::string_view(text, n), record)) << slot << " " << p;
            EXPECT_EQ(record.slot, slot);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.payload.data()), record.size),
                      bytes.substr(0, p));
        }
    }
}

// One changed character touches at most 5 adjacent bits, and a CRC-16 with this polynomial detects
// every burst of up to 16 bits. So each of the 31 other values has to fail at each position, not
// just nearly all of them.
TEST(ArmourRecords, AnyChangedCharacterOrPaddingBitFails) {
    char text[kMostChars];
    const std::string bytes = test::pattern_stream(kLineBytes, 3);
    const std::size_t n = encode_record(42, reinterpret_cast<const unsigned char*>(bytes.data()), 40, text);
    Record record;
    for (std::size_t i = 0; i < n; ++i) {
        for (int v = 0; v < 32; ++v) {
            std::string changed(text, n);
            if (changed[i] == kAlphabet[v]) continue;
            changed[i] = kAlphabet[v];
            EXPECT_FALSE(read_back(changed, record)) << i << " " << v;
        }
    }
    // The last character holds 2 bits of the CRC and 3 of padding.
    std::string padded(text, n);
    // Exclusive or with 1 flips the lowest padding bit and leaves the CRC bits alone, so only a
    // check of the padding itself can refuse this record.
    padded[n - 1] = kAlphabet[kRecordDigit[static_cast<unsigned char>(padded[n - 1])] ^ 1];
    EXPECT_FALSE(read_back(padded, record));
    // A record read at a length it was not written for.
    EXPECT_FALSE(read_back(std::string_view(text, n - 1), record));
}

// The characters of data lines, their line ends, slots, checks, repair
// lines and the closing record for each stream byte.
TEST(ArmourRecords, AtMost2Point1CharactersAByteAndLinesOfAtMost76) {
    double worst = 0;
    std::size_t worst_size = 0;
    std::vector<std::size_t> sizes;
    // A run holds 640 bytes, so this range meets every possible fill of the last line and the last
    // run. Very short streams cannot keep the limit: 3 bytes already take 17 characters of data
    // line and 17 of repair line.
    for (std::size_t size = 1024; size <= 6000; ++size) sizes.push_back(size);
    for (const std::size_t size : {65536u, 1u << 20}) sizes.push_back(size);
    for (const std::size_t size : sizes) {
        std::size_t chars = 0;
        std::size_t longest = 0;
        RecordWriter writer;
        const auto emit = [&](std::string_view line) {
            chars += line.size();
            longest = std::max(longest, line.size());
        };
        for (std::size_t i = 0; i < size; ++i) writer.put(static_cast<unsigned char>(i), emit);
        writer.finish(emit);
        const double ratio = static_cast<double>(chars) / static_cast<double>(size);
        if (ratio > worst) {
            worst = ratio;
            worst_size = size;
        }
        ASSERT_LE(longest, 76u);
        // A full run is 17 lines of 76 characters for 640 bytes, and 1292 / 640 is about 2.019. At
        // this size the closing record hardly counts.
        if (size == (1u << 20)) {
            EXPECT_LT(ratio, 2.02);
        }
    }
    EXPECT_LE(worst, 2.1) << "at " << worst_size << " bytes";
}

TEST(RecordWriter, SlotsRepairLinesAndTheClosingRecord) {
    const std::string stream = test::pattern_stream(16 * 40 + 40 + 17, 5);  // a run, one full line, 17 bytes
    std::vector<std::string> lines;
    RecordWriter writer;
    const auto emit = [&](std::string_view line) {
        ASSERT_EQ(line.back(), '\n');
        lines.emplace_back(line.substr(0, line.size() - 1));
    };
    for (const char c : stream) ASSERT_TRUE(writer.put(static_cast<unsigned char>(c), emit));
    writer.finish(emit);
    ASSERT_EQ(lines.size(), 16u + 1 + 2 + 1 + 1);
    std::vector<Record> records(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_TRUE(read_back(lines[i], records[i])) << i;
    // The second run starts at slot 17. Its repair line takes slot 33 = 17 + 16 although the run
    // has only two lines, so the place of a repair slot does not depend on how full its run is.
    const std::vector<std::uint64_t> slots = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,           10,
                                              11, 12, 13, 14, 15, 16, 17, 18, 33, kClosingSlot};
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].slot, slots[i]) << i;
    // Each repair line: the exclusive or of its run, padded with zeros.
    for (const auto& [from, count, repair] : {std::tuple{0u, 16u, 16u}, std::tuple{17u, 2u, 19u}}) {
        std::array<unsigned char, 40> x{};
        // These are positions in the list of lines, not slots: the repair line at position 19 has
        // slot 33. The 17-byte line adds nothing to bytes 17 to 39, which therefore equal those of
        // the line before it.
        for (std::size_t i = from; i < from + count; ++i)
            for (std::size_t b = 0; b < records[i].size; ++b) x[b] ^= records[i].payload[b];
        EXPECT_EQ(records[repair].size, 40u);
        EXPECT_EQ(x, records[repair].payload);
    }
    EXPECT_EQ(records[18].size, 17u);
    // The stream gave 18 data lines, the last with 17 bytes. Six payload bytes make 52 + 48 = 100
    // bits, exactly 20 characters.
    const Record& closing = records.back();
    ASSERT_EQ(closing.size, 6u);
    EXPECT_EQ(std::vector<unsigned>(closing.payload.begin(), closing.payload.begin() + 6),
              (std::vector<unsigned>{0, 0, 0, 0, 18, 17}));
    EXPECT_EQ(lines.back().size(), 20u);
}

TEST(RecordWriter, SingleShortLineHasAShortRepairLine) {
    std::vector<std::string> lines;
    RecordWriter writer;
    const auto emit = [&](std::string_view line) { lines.emplace_back(line); };
    for (const char c : std::string("abc")) ASSERT_TRUE(writer.put(static_cast<unsigned char>(c), emit));
    writer.finish(emit);
    ASSERT_EQ(lines.size(), 3u);
    // The repair line is only as long as the longest line of its run, not filled up to 40 bytes.
    // Three bytes make 76 bits, or 16 characters, and the line end adds one.
    EXPECT_EQ(lines[0].size(), record_chars(3) + 1);
    EXPECT_EQ(lines[1].size(), record_chars(3) + 1);
    Record repair;
    ASSERT_TRUE(read_back(lines[1].substr(0, lines[1].size() - 1), repair));
    EXPECT_EQ(repair.slot, 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(repair.payload.data()), repair.size), "abc");
}

TEST(RecordWriter, RefusesALinePastItsLimit) {
    RecordWriter writer(2);
    std::size_t records = 0;
    const auto emit = [&](std::string_view) { ++records; };
    for (std::size_t i = 0; i < 80; ++i) ASSERT_TRUE(writer.put(1, emit));
    // The 81st byte would open a third line. The refusal shows only in the return value, so a
    // caller that ignores it loses bytes. Without finish, the count below includes no repair line
    // or closing record.
    EXPECT_FALSE(writer.put(1, emit));
    EXPECT_EQ(writer.lines(), 2u);
    EXPECT_EQ(records, 2u);
}

}  // namespace
}  // namespace lyn
