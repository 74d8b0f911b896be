// The key stream and the byte transforms on their own: the nibble table,
// the worked example, the key positions and the empty key.
#include "cipher/transform.h"

#include <gtest/gtest.h>

#include <string>

#include "cipher/key_stream.h"

namespace lyn {
namespace {

// Checks the byte path piece by piece. `combine` applies a key character by exclusive or,
// `split_nibbles` turns the result into two stored values, and `merge_nibbles` goes back. Each
// half is stored with 65 added modulo 256: for 0xC0 the high value is 192 + 65 = 257, stored as 1.
// The key character comes from KeyStream, where `step` must run before `BOGST` is read.
TEST(Transform, NibbleTableForEveryCombinedByte) {
    // Stored high value of each high nibble, from 0x00 to 0xF0.
    const unsigned high[16] = {65, 81, 97, 113, 129, 145, 161, 177, 193, 209, 225, 241, 1, 17, 33, 49};
    for (unsigned b = 0; b < 256; ++b) {
        const NibblePair pair = split_nibbles(static_cast<std::uint8_t>(b));
        EXPECT_EQ(pair.NIB1, high[b >> 4]) << "combined byte " << b;
        EXPECT_EQ(pair.NIB2, (b & 15) + 65) << "combined byte " << b;
        EXPECT_EQ(merge_nibbles(pair.NIB1, pair.NIB2), b) << "combined byte " << b;
    }
    // The edge rows named for the format.
    struct Row {
        std::uint8_t combined, NIB1, NIB2;
    };
    for (const Row& r : {Row{0x00, 65, 65}, Row{0xFF, 49, 80}, Row{0xC0, 1, 65}, Row{0x3F, 113, 80}}) {
        // The conversion to int makes a failure print a number, since a std::uint8_t prints as a
        // character.
        EXPECT_EQ(split_nibbles(r.combined).NIB1, r.NIB1) << int{r.combined};
        EXPECT_EQ(split_nibbles(r.combined).NIB2, r.NIB2) << int{r.combined};
    }
}

TEST(Transform, WorkedExample) {
    // Combined bytes 0x29, 0x0B and 0xD7 are stored as 97 74, 65 76, 17 72;
    // 17 - 65 is 208 = 0xD0 modulo 256.
    struct Row {
        std::uint8_t combined, NIB1, NIB2;
    };
    for (const Row& r : {Row{0x29, 97, 74}, Row{0x0B, 65, 76}, Row{0xD7, 17, 72}}) {
        const NibblePair pair = split_nibbles(r.combined);
        EXPECT_EQ(pair.NIB1, r.NIB1);
        EXPECT_EQ(pair.NIB2, r.NIB2);
        EXPECT_EQ(merge_nibbles(r.NIB1, r.NIB2), r.combined);
    }
    // The key's exclusive or, both ways.
    EXPECT_EQ(combine(combine(0x41, 'q'), 'q'), 0x41);
    EXPECT_EQ(combine(0x29 ^ '7', '7'), 0x29);
}

// Merging subtracts 65 from each value modulo 256 and joins the results by OR, without a range
// check, so any pair gives some byte. A low value of 0 becomes 191, or 0xBF, whose high bits spill
// into the high half.
TEST(Transform, ValuesTheForwardTransformNeverStores) {
    struct Case {
        std::uint8_t NIB1, NIB2, combined;
        const char* why;
    };
    const Case cases[] = {
        {66, 65, 0x01, "a high part of 1"},
        {66, 70, 0x05, "the OR merges 1 into the low nibble 5"},
        {97, 0, 0xBF, "a missing low value (0): low part 191"},
        {17, 0, 0xFF, "0xD0 OR 191"},
        {0, 0, 0xBF, "no pair at all: 191 OR 191"},
    };
    for (const Case& c : cases) EXPECT_EQ(merge_nibbles(c.NIB1, c.NIB2), c.combined) << c.why;
}

// Positions count from 1, with 0 meaning that no step was taken. Key "ab" gives 1, 2, 1, 2; 600
// steps pass the end of a 255-character key twice.
TEST(KeyStream, PositionRepeatsWithoutGap) {
    for (const std::string& key : {std::string("a"), std::string("ab"), std::string(255, 'k')}) {
        KeyStream stream(key);
        EXPECT_EQ(stream.KODECOUNTER, 0);
        EXPECT_EQ(stream.STKODE, static_cast<std::int16_t>(key.size()));
        for (std::size_t n = 1; n <= 600; ++n) {
            stream.step();
            ASSERT_EQ(static_cast<std::size_t>(stream.KODECOUNTER), (n - 1) % key.size() + 1)
                << "byte " << n << " key length " << key.size();
            ASSERT_EQ(stream.BOGST(), static_cast<std::uint8_t>(key[(n - 1) % key.size()]));
        }
    }
}

// Step 256 shows the cut: it must return to the first character, 1, whereas the dropped character
// at index 255 would be 56.
TEST(KeyStream, KeyKeepsItsFirst255Characters) {
    std::string key;
    for (int i = 0; i < 300; ++i) key += static_cast<char>(1 + i % 200);
    KeyStream stream(key);
    EXPECT_EQ(stream.STKODE, 255);
    for (std::size_t n = 1; n <= 600; ++n) {
        stream.step();
        ASSERT_EQ(stream.BOGST(), static_cast<std::uint8_t>(key[(n - 1) % 255])) << "byte " << n;
    }
}

// With no characters to run through, the position stays at 1 on each step instead of growing.
TEST(KeyStream, EmptyKeyGivesCharacterZero) {
    KeyStream stream("");
    EXPECT_EQ(stream.STKODE, 0);
    for (int n = 0; n < 3; ++n) {
        stream.step();
        EXPECT_EQ(stream.KODECOUNTER, 1);
        EXPECT_EQ(stream.BOGST(), 0);
    }
}

}  // namespace
}  // namespace lyn
