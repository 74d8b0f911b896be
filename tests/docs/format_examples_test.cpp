// The worked examples of docs/format.md, read from that file and run
// through the program's own writers and readers: each example there is a
// fenced block after a line "<!-- example: NAME -->". So the document that
// others implement the formats from says what the program does.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "cipher/sealed_format.h"
#include "cipher/sealed_key.h"
#include "cipher/transform.h"
#include "operations/data_file.h"
#include "operations/file_codec.h"
#include "support/operation_fixture.h"
#include "support/sealed_samples.h"

namespace lyn {
namespace {

// The examples by name: each block's lines, each ended by a line feed.
std::map<std::string, std::string> read_examples() {
    std::ifstream in(LYNDRAVEL_SOURCE_DIR "/docs/format.md");
    std::map<std::string, std::string> examples;
    const std::string marker = "<!-- example: ";
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(marker, 0) != 0) continue;
        const std::string name = line.substr(marker.size(), line.find(' ', marker.size()) - marker.size());
        std::string fence;
        if (!std::getline(in, fence) || fence.rfind("```", 0) != 0) continue;  // the test then misses it
        std::string& text = examples[name];
        while (std::getline(in, line) && line.rfind("```", 0) != 0) text += line + '\n';
    }
    return examples;
}

const std::map<std::string, std::string>& examples() {
    static const std::map<std::string, std::string> all = read_examples();
    return all;
}

std::string example(const std::string& name) {
    const auto it = examples().find(name);
    EXPECT_NE(it, examples().end()) << "no example \"" << name << "\" in docs/format.md";
    return it == examples().end() ? std::string() : it->second;
}

// The bytes of a hexadecimal example: every two-digit token, after a
// "label:" where a line has one.
std::string hex_bytes(const std::string& text) {
    std::string bytes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        std::istringstream tokens(colon == std::string::npos ? line : line.substr(colon + 1));
        std::string token;
        while (tokens >> token) {
            EXPECT_TRUE(token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
                        std::isxdigit(static_cast<unsigned char>(token[1])))
                << "not a byte: " << token;
            bytes += static_cast<char>(std::stoi(token, nullptr, 16));
        }
    }
    return bytes;
}

// The inputs the examples are made of, as the document gives them.
constexpr std::string_view kOldKey = "ab";
const std::string kGreeting = "Hæ";  // in UTF-8: 48 c3 a6
constexpr std::string_view kSealedKey = "nøgle";
constexpr std::string_view kSealedPlain = "Mødes ved broen kl. 7\n";

class FormatExamples : public test::OperationTest {};

TEST_F(FormatExamples, FileEncoderWritesTheIntermediateFileAndTheArmour) {
    write("hils.txt", kGreeting);
    ASSERT_EQ(KODFIL(console, kOldKey, "hils.txt"), Outcome::done);
    EXPECT_EQ(read(test::kNew), example("intermediate-file"));
    EXPECT_EQ(read(test::kArmour), example("armour"));
}

TEST_F(FormatExamples, ArmourReadsBackToTheIntermediateFile) {
    write(test::kArmour, example("armour"));
    ASSERT_TRUE(test::indlaes_here(console).ok);
    EXPECT_EQ(read(test::kNew), example("intermediate-file"));
}

TEST_F(FormatExamples, EmptyInputGivesNoGroup) {
    write("tom.txt", "");
    ASSERT_EQ(KODFIL(console, kOldKey, "tom.txt"), Outcome::done);
    EXPECT_EQ(read(test::kNew), "TXT\n");
    EXPECT_EQ(read(test::kArmour), example("armour-empty-input"));
}

TEST_F(FormatExamples, DataFileBothWaysAndDecipheredAgain) {
    write(test::kNew, example("intermediate-file"));
    console.type("d.bin\rx");
    ASSERT_EQ(MAKEDATA(console), Outcome::done);
    EXPECT_EQ(read("d.bin"), hex_bytes(example("data-file")));

    MemoryConsole importer;
    importer.type("d.bin\rx");
    ASSERT_EQ(CONVDATA(importer), Outcome::done);
    EXPECT_EQ(read(test::kNew), example("data-file-imported"));
    std::string armour = example("armour");
    armour.replace(armour.find("ID0"), 3, "ID1");
    EXPECT_EQ(read(test::kArmour), armour);

    MemoryConsole decoder;
    ASSERT_EQ(DEKODFIL(decoder, kOldKey, "back.txt"), Outcome::done);
    EXPECT_EQ(read("back.txt"), kGreeting);
}

TEST(FormatExamplesSealed, HeadFieldsAsTheLayoutSays) {
    const std::string stream = hex_bytes(example("sealed-stream"));
    ASSERT_EQ(stream.size(), 57 + kSealedPlain.size() + 17);
    EXPECT_EQ(recognise_sealed(stream), SealedKind::sealed);
    SealedHead head;
    ASSERT_EQ(read_sealed_head(stream, head), SealOutcome::ok);
    EXPECT_EQ(head.params.limits, (SealLimits{1, 8}));
}

TEST(FormatExamplesSealed, ProgramsReaderOpensIt) {
    const std::string stream = hex_bytes(example("sealed-stream"));
    SealedHead head;
    ASSERT_EQ(read_sealed_head(stream, head), SealOutcome::ok);
    SealedKey key;
    ASSERT_EQ(key.derive(kSealedKey, head.params, test::any_memory_fits), SealOutcome::ok);
    const test::Opened opened = test::open_with(key, stream);
    EXPECT_EQ(opened.outcome, SealOutcome::ok);
    EXPECT_EQ(opened.plain, kSealedPlain);

    SealedKey other;
    ASSERT_EQ(other.derive("nøgle ", head.params, test::any_memory_fits), SealOutcome::ok);
    EXPECT_EQ(test::open_with(other, stream).outcome, SealOutcome::wrong_key_or_damaged);
}

TEST_F(FormatExamples, SealedStreamCarriedAsNibblePairsDeciphers) {
    const std::string stream = hex_bytes(example("sealed-stream"));
    std::string intermediate = "TXT\n";
    for (const char byte : stream) {
        const NibblePair pair = split_nibbles(static_cast<std::uint8_t>(byte));
        intermediate += std::to_string(pair.NIB1) + '\n' + std::to_string(pair.NIB2) + '\n';
    }
    const std::string start = example("sealed-intermediate-file");
    EXPECT_EQ(intermediate.substr(0, start.size()), start);

    write(test::kNew, intermediate);
    ASSERT_TRUE(test::genkod_here(console));
    MemoryConsole decoder;
    ASSERT_EQ(DEKODFIL(decoder, kSealedKey, "back.txt"), Outcome::done);
    EXPECT_EQ(read("back.txt"), kSealedPlain);
}

// A reader written from the document alone, with the library's calls as
// the document names them: what someone implementing the format would do.
TEST(FormatExamplesSealed, ReaderFromTheDocumentOpensIt) {
    ASSERT_GE(sodium_init(), 0);
    const std::string s = hex_bytes(example("sealed-stream"));
    ASSERT_GE(s.size(), 57u + 17u);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    auto u32le = [&](std::size_t at) {
        return std::uint32_t{p[at]} | std::uint32_t{p[at + 1]} << 8 | std::uint32_t{p[at + 2]} << 16 |
               std::uint32_t{p[at + 3]} << 24;
    };
    ASSERT_EQ(s.substr(0, 8), "LYN-AEAD");
    ASSERT_EQ(p[8], 1);
    const std::uint32_t ops = u32le(9);
    const std::uint32_t memory_kib = u32le(13);

    unsigned char key[32];
    ASSERT_EQ(crypto_pwhash(key, sizeof key, kSealedKey.data(), kSealedKey.size(), p + 17, ops,
                            std::size_t{memory_kib} * 1024, crypto_pwhash_ALG_ARGON2ID13),
              0);
    crypto_secretstream_xchacha20poly1305_state state;
    ASSERT_EQ(crypto_secretstream_xchacha20poly1305_init_pull(&state, p + 33, key), 0);
    // One chunk: the last, so it carries the final tag; the first, so the
    // 33 bytes before the stream header are its additional data.
    std::string plain(s.size() - 57 - 17, '\0');
    unsigned long long plain_size = 0;
    unsigned char tag = 0xFF;
    ASSERT_EQ(
        crypto_secretstream_xchacha20poly1305_pull(&state, reinterpret_cast<unsigned char*>(plain.data()),
                                                   &plain_size, &tag, p + 57, s.size() - 57, p, 33),
        0);
    EXPECT_EQ(tag, crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    EXPECT_EQ(plain_size, kSealedPlain.size());
    EXPECT_EQ(plain, kSealedPlain);
}

}  // namespace
}  // namespace lyn
