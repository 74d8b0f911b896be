// The encipher and decipher loops through the intermediate file: the
// stored pairs, the round trip for keys of every length, blocks split
// anywhere, and values the encoders never write.
#include "operations/cipher_loops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/operation_fixture.h"

namespace lyn {
namespace {

using test::enciphered;
using test::intermediate;
using test::values_of;

class CipherLoopsTest : public test::OperationTest {
protected:
    // Enciphers `plain` with `key` into the intermediate file, in blocks of
    // the given sizes (the rest in one block); returns the file's text.
    std::string encode(const std::string& plain, const std::string& key,
                       const std::vector<std::size_t>& splits = {}) {
        OutputFile out;
        EXPECT_TRUE(out.create(test::kNew));
        out.write("TXT\n");
        KeyStream stream(key);
        std::size_t at = 0;
        std::size_t steps = 0;
        for (std::size_t n : splits) {
            encipher_bytes(stream, std::string_view(plain).substr(at, n), out, [&] { ++steps; });
            at += n;
        }
        encipher_bytes(stream, std::string_view(plain).substr(at), out, [&] { ++steps; });
        EXPECT_EQ(steps, plain.size());
        EXPECT_TRUE(out.close());
        return read(test::kNew);
    }

    // Deciphers the intermediate file `file` with `key`.
    std::string decode(const std::string& file, const std::string& key) {
        write(test::kNew, file);
        InputFile in;
        EXPECT_TRUE(in.open(test::kNew));
        in.skip_line();
        KeyStream stream(key);
        std::string plain;
        decipher_pairs(
            stream, in, [] {}, [&](std::string_view run) { plain += run; });
        EXPECT_TRUE(in.at_end());
        return plain;
    }
};

TEST_F(CipherLoopsTest, WorkedExampleBothWays) {
    // An empty key combines with character 0, so the plain bytes are the
    // combined bytes of the example.
    const std::string combined = "\x29\x0B\xD7";
    const std::string file = encode(combined, "");
    EXPECT_EQ(file, "TXT\n97\n74\n65\n76\n17\n72\n");
    EXPECT_EQ(decode(file, ""), combined);

    // With a real key the same combined bytes come from other plain bytes.
    const std::string key = "q7";
    std::string plain;
    for (std::size_t i = 0; i < 3; ++i) plain += static_cast<char>(combined[i] ^ key[i % 2]);
    EXPECT_EQ(encode(plain, key), file);
    EXPECT_EQ(decode(file, key), plain);
}

TEST_F(CipherLoopsTest, RoundTripOfAllBytesWithKeysOfLength1_2_255) {
    std::string key255;
    for (int i = 0; i < 255; ++i) key255 += static_cast<char>(1 + (i * 37) % 255);
    const std::string plain = test::all_bytes() + test::all_bytes();  // past one key length
    for (const std::string& key : {std::string("z"), std::string("\xFF\x01"), key255}) {
        const std::string file = encode(plain, key);
        EXPECT_EQ(values_of(file), enciphered(plain, key)) << "key length " << key.size();
        EXPECT_EQ(decode(file, key), plain) << "key length " << key.size();
    }
}

TEST_F(CipherLoopsTest, BlocksSplitAnywhereContinueTheKey) {
    const std::string plain = test::all_bytes() + "a message across blocks";
    const std::string whole = encode(plain, "abc");
    for (const std::vector<std::size_t>& splits :
         {std::vector<std::size_t>{1}, {0, 2, 0, 5}, {100, 100, 1}}) {
        EXPECT_EQ(encode(plain, "abc", splits), whole) << splits.size() << " splits";
    }
}

TEST_F(CipherLoopsTest, ValuesTheEncodersNeverWrite) {
    struct Case {
        std::vector<unsigned> values;
        unsigned char plain;
        const char* why;
    };
    const Case cases[] = {
        {{321, 65}, 0x00, "321 acts as 65"},
        {{65, 321}, 0x00, "321 acts as 65 in the low value too"},
        {{66, 70}, 0x05, "the OR merges 1 into the low nibble 5"},
        {{97}, 0xBF, "a file ending inside a pair: low part 191"},
        {{}, 0xBF, "no pair at all: 191 OR 191"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(intermediate("TXT", c.values), ""), std::string(1, static_cast<char>(c.plain)))
            << c.why;
}

TEST_F(CipherLoopsTest, DecipherSkipsEmptyLinesAndReadsMalformedAsZero) {
    // An empty line between two values is skipped; a malformed value reads
    // as 0 (high part 191) and the next line is read as usual.
    EXPECT_EQ(decode("TXT\n97\n\n74\n", ""), "\x29");
    EXPECT_EQ(decode("TXT\nabc\n65\n97\n74\n", ""), std::string("\xBF\x29"));
}

}  // namespace
}  // namespace lyn
