#include "cipher/transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/operation_fixture.h"

namespace lyn {
namespace {

using test::enciphered;
using test::intermediate;
using test::values_of;

class TransformTest : public test::OperationTest {
protected:
    // Enciphers `plain` with `key` into the intermediate file; returns its text.
    std::string encode(const std::string& plain, const std::string& key) {
        OutputFile out;
        EXPECT_TRUE(out.create(test::kNew));
        out.write("TXT\n");
        start_key_stream(state, key);
        for (char c : plain) {
            step_key_stream(state);
            state.WORK = static_cast<std::uint8_t>(c);
            forward_transform(state, key, out);
        }
        EXPECT_TRUE(out.close());
        return read(test::kNew);
    }

    // Deciphers the intermediate file `file` with `key`, `pairs` pairs.
    std::string decode(const std::string& file, const std::string& key, std::size_t pairs) {
        write(test::kNew, file);
        InputFile in;
        EXPECT_TRUE(in.open(test::kNew));
        in.read_line(3);
        start_key_stream(state, key);
        std::string plain;
        for (std::size_t i = 0; i < pairs; ++i) {
            step_key_stream(state);
            inverse_transform(state, key, in);
            plain += static_cast<char>(state.WORK2);
        }
        EXPECT_TRUE(in.at_end());
        return plain;
    }
};

TEST_F(TransformTest, NibbleTableForEveryCombinedByte) {
    // Stored high value of each high nibble, from 0x00 to 0xF0.
    const unsigned high[16] = {65, 81, 97, 113, 129, 145, 161, 177, 193, 209, 225, 241, 1, 17, 33, 49};
    const std::string key = "K";
    std::string plain;
    for (int b = 0; b < 256; ++b) plain += static_cast<char>(b ^ 'K');  // combined byte b
    const std::vector<unsigned> values = values_of(encode(plain, key));
    ASSERT_EQ(values.size(), 512u);
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(values[2 * b], high[b >> 4]) << "combined byte " << b;
        EXPECT_EQ(values[2 * b + 1], (b & 15) + 65) << "combined byte " << b;
    }
    // The edge rows named for the format.
    EXPECT_EQ(values[0x00 * 2], 65u);
    EXPECT_EQ(values[0x00 * 2 + 1], 65u);
    EXPECT_EQ(values[0xFF * 2], 49u);
    EXPECT_EQ(values[0xFF * 2 + 1], 80u);
    EXPECT_EQ(values[0xC0 * 2], 1u);
    EXPECT_EQ(values[0xC0 * 2 + 1], 65u);
    EXPECT_EQ(values[0x3F * 2], 113u);
    EXPECT_EQ(values[0x3F * 2 + 1], 80u);
}

TEST_F(TransformTest, WorkedExampleBothWays) {
    // An empty key combines with character 0, so the plain bytes are the
    // combined bytes of the example.
    const std::string combined = "\x29\x0B\xD7";
    const std::string file = encode(combined, "");
    EXPECT_EQ(file, "TXT\n97\n74\n65\n76\n17\n72\n");
    EXPECT_EQ(decode(file, "", 3), combined);

    // With a real key the same combined bytes come from other plain bytes.
    const std::string key = "q7";
    std::string plain;
    for (std::size_t i = 0; i < 3; ++i) plain += static_cast<char>(combined[i] ^ key[i % 2]);
    EXPECT_EQ(encode(plain, key), file);
    EXPECT_EQ(decode(file, key, 3), plain);
}

TEST_F(TransformTest, RoundTripOfAllBytesWithKeysOfLength1_2_255) {
    std::string key255;
    for (int i = 0; i < 255; ++i) key255 += static_cast<char>(1 + (i * 37) % 255);
    const std::string plain = test::all_bytes() + test::all_bytes();  // past one key length
    for (const std::string& key : {std::string("z"), std::string("\xFF\x01"), key255}) {
        const std::string file = encode(plain, key);
        EXPECT_EQ(values_of(file), enciphered(plain, key)) << "key length " << key.size();
        EXPECT_EQ(decode(file, key, plain.size()), plain) << "key length " << key.size();
    }
}

TEST_F(TransformTest, KeyPositionRepeatsWithoutGap) {
    for (const std::string& key : {std::string("a"), std::string("ab"), std::string(255, 'k')}) {
        start_key_stream(state, key);
        EXPECT_EQ(state.KODECOUNTER, 0);
        EXPECT_EQ(state.STKODE, static_cast<std::int16_t>(key.size()));
        for (std::size_t n = 1; n <= 600; ++n) {
            step_key_stream(state);
            ASSERT_EQ(static_cast<std::size_t>(state.KODECOUNTER), (n - 1) % key.size() + 1)
                << "byte " << n << " key length " << key.size();
        }
    }
}

TEST_F(TransformTest, ValuesTheForwardTransformNeverWrites) {
    struct Case {
        std::vector<unsigned> values;
        unsigned char plain;
        const char* why;
    };
    const Case cases[] = {
        {{321, 65}, 0x00, "321 acts as 65"},
        {{65, 321}, 0x00, "321 acts as 65 in the low value too"},
        {{66, 65}, 0x01, "a high part of 1"},
        {{66, 70}, 0x05, "the OR merges 1 into the low nibble 5"},
        {{97}, 0xBF, "a file ending inside a pair: low part 191"},
        {{17}, 0xFF, "0xD0 OR 191"},
        {{}, 0xBF, "no pair at all: 191 OR 191"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(intermediate("TXT", c.values), "", 1), std::string(1, static_cast<char>(c.plain)))
            << c.why;
}

TEST_F(TransformTest, InverseSkipsEmptyLinesAndReadsMalformedAsZero) {
    // An empty line between two values is skipped; a malformed value reads
    // as 0 (high part 191) and the next line is read as usual.
    EXPECT_EQ(decode("TXT\n97\n\n74\n", "", 1), "\x29");
    EXPECT_EQ(decode("TXT\nabc\n65\n97\n74\n", "", 2), std::string("\xBF\x29"));
}

TEST_F(TransformTest, EmptyKeyPassesBytesUnchanged) {
    const std::string plain = test::all_bytes();
    const std::string file = encode(plain, "");
    EXPECT_EQ(state.STKODE, 0);
    EXPECT_EQ(state.BOGST, 0);
    EXPECT_EQ(values_of(file), enciphered(plain, std::string(1, '\0')));
    EXPECT_EQ(decode(file, "", plain.size()), plain);
}

}  // namespace
}  // namespace lyn
