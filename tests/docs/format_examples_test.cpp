// The worked examples of docs/format.md, read from that file and run
// through the program's own writers and readers: each example there is a
// fenced block after a line "<!-- example: NAME -->". So the document that
// others implement the formats from says what the program does.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cipher/sealed_format.h"
#include "cipher/sealed_key.h"
#include "cipher/transform.h"
#include "operations/data_file.h"
#include "operations/file_codec.h"
#include "support/operation_fixture.h"
#include "support/sealed_armour.h"
#include "support/sealed_samples.h"

namespace lyn {
namespace {

// The examples of a document by name: each block's lines, each ended by a
// line feed.
std::map<std::string, std::string> read_examples(const char* document = LYNDRAVEL_SOURCE_DIR
                                                 "/docs/format.md") {
    std::ifstream in(document);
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

// The stream as the encoders store it in the intermediate file.
std::string stored_as_pairs(const std::string& stream) {
    std::string intermediate = "TXT\n";
    for (const char byte : stream) {
        const NibblePair pair = split_nibbles(static_cast<std::uint8_t>(byte));
        intermediate += std::to_string(pair.NIB1) + '\n' + std::to_string(pair.NIB2) + '\n';
    }
    return intermediate;
}

TEST_F(FormatExamples, SealedStreamCarriedAsNibblePairsDeciphers) {
    const std::string stream = hex_bytes(example("sealed-stream"));
    const std::string intermediate = stored_as_pairs(stream);
    const std::string start = example("sealed-intermediate-file");
    EXPECT_EQ(intermediate.substr(0, start.size()), start);

    write(test::kNew, intermediate);
    ASSERT_TRUE(test::genkod_here(console));
    EXPECT_EQ(read(test::kArmour), example("sealed-armour"));
    MemoryConsole decoder;
    ASSERT_EQ(DEKODFIL(decoder, kSealedKey, "back.txt"), Outcome::done);
    EXPECT_EQ(read("back.txt"), kSealedPlain);
}

TEST(FormatExamplesSealed, SealedArmourReadsBackAndIsMended) {
    const std::string stream = hex_bytes(example("sealed-stream"));
    for (const char* name : {"sealed-armour", "sealed-armour-mended"}) {
        const test::SealedRead read = test::read_sealed(example(name));
        EXPECT_TRUE(read.sound()) << name;
        EXPECT_EQ(read.tag, '0') << name;
        EXPECT_TRUE(read.stream == stream) << name;
    }
    // The repair line changed too: the line of the first line not mended.
    std::string twice = example("sealed-armour-mended");
    const std::size_t repair = twice.find("> 00000083");
    ASSERT_NE(repair, std::string::npos);
    twice[repair + 20] = twice[repair + 20] == 'Q' ? 'R' : 'Q';
    EXPECT_TRUE(test::read_sealed(twice).damaged_at(10));
}

// A reader of the sealed armour written from the document alone: a record
// a line, quoting taken off, a line whose check fails mended from its
// run's repair line.
std::string read_records_as_documented(const std::string& armour) {
    const std::string alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    const auto check = [](const std::vector<std::uint8_t>& bytes) {
        std::uint16_t crc = 0xFFFF;
        for (const std::uint8_t b : bytes) {
            crc = static_cast<std::uint16_t>(crc ^ (b << 8));
            for (int k = 0; k < 8; ++k)
                crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        return static_cast<std::uint16_t>(crc ^ 0xFFFF);
    };
    std::map<std::uint64_t, std::vector<std::uint8_t>> lines;  // by slot
    std::uint64_t count = 0;
    std::size_t last_length = 0;
    std::istringstream in(armour);
    std::string line;
    bool opened = false;
    while (std::getline(in, line)) {
        const std::size_t body = line.find_first_not_of("> ");
        line = body == std::string::npos ? "" : line.substr(body);
        if (!opened) {
            opened = line == "LYNSEGL2-ID0" || line == "LYNSEGL2-ID1";
            continue;
        }
        std::string bits;
        for (const char c : line) {
            const std::size_t v = alphabet.find(c);
            if (v == std::string::npos) break;
            for (int k = 4; k >= 0; --k) bits += ((v >> k) & 1) != 0 ? '1' : '0';
        }
        if (bits.size() != 5 * line.size() || bits.size() < 60) continue;
        const std::size_t payload = (bits.size() - 52) / 8;
        const std::size_t padding = bits.size() - 52 - 8 * payload;
        if (padding >= 5 || bits.find('1', 52 + 8 * payload) != std::string::npos) continue;
        const auto number = [&](std::size_t from, std::size_t n) {
            return std::stoull(bits.substr(from, n), nullptr, 2);
        };
        const std::uint64_t slot = number(0, 36);
        std::vector<std::uint8_t> bytes;  // the slot as 5 bytes, then the payload
        for (int k = 4; k >= 0; --k) bytes.push_back(static_cast<std::uint8_t>(slot >> (8 * k)));
        for (std::size_t i = 0; i < payload; ++i)
            bytes.push_back(static_cast<std::uint8_t>(number(36 + 8 * i, 8)));
        if (check(bytes) != number(36 + 8 * payload, 16)) continue;
        const std::vector<std::uint8_t> data(bytes.begin() + 5, bytes.end());
        if (slot == (std::uint64_t{1} << 36) - 1) {
            for (std::size_t i = 0; i < 5; ++i) count = count << 8 | data[i];
            last_length = data[5];
            break;
        }
        lines.emplace(slot, data);
    }
    std::string stream;
    for (std::uint64_t d = 0; d < count; ++d) {
        const std::uint64_t run = d / 16;
        const std::size_t length = d + 1 == count ? last_length : 40;
        std::vector<std::uint8_t> data;
        if (const auto it = lines.find(17 * run + d % 16); it != lines.end()) {
            data = it->second;
        } else {  // the repair line and the run's other lines
            data = lines.at(17 * run + 16);
            data.resize(40);
            for (std::uint64_t other = 16 * run; other < std::min(count, 16 * run + 16); ++other) {
                if (other == d) continue;
                const std::vector<std::uint8_t>& o = lines.at(17 * run + other % 16);
                for (std::size_t i = 0; i < o.size(); ++i) data[i] ^= o[i];
            }
            data.resize(length);
        }
        stream.append(data.begin(), data.end());
    }
    return stream;
}

TEST(FormatExamplesSealed, SealedArmourReaderFromTheDocument) {
    const std::string stream = hex_bytes(example("sealed-stream"));
    EXPECT_TRUE(read_records_as_documented(example("sealed-armour")) == stream);
    EXPECT_TRUE(read_records_as_documented(example("sealed-armour-mended")) == stream);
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

// The sealed block the README shows is one the program wrote and reads: a
// sound armour of the second form whose stream opens with the README's
// key (the writers' own limits: a real key derivation) to its message.
TEST(ReadmeExample, TheSealedBlockShownOpens) {
    const std::map<std::string, std::string> readme = read_examples(LYNDRAVEL_SOURCE_DIR "/README.md");
    ASSERT_EQ(readme.count("sealed-block"), 1u) << "no example \"sealed-block\" in README.md";
    const test::SealedRead read = test::read_sealed(readme.at("sealed-block"));
    ASSERT_TRUE(read.sound());
    EXPECT_EQ(read.tag, '0');
    SealedHead head;
    ASSERT_EQ(read_sealed_head(read.stream, head), SealOutcome::ok);
    SealedKey key;
    ASSERT_EQ(key.derive("hemmelig noegle", head.params, test::any_memory_fits), SealOutcome::ok);
    const test::Opened opened = test::open_with(key, read.stream);
    EXPECT_EQ(opened.outcome, SealOutcome::ok);
    EXPECT_EQ(opened.plain, "Vi ses ved broen kl. 7.");
}

}  // namespace
}  // namespace lyn
