// The sealed stream: round trips in any pieces, a stream stored by an
// earlier build read back byte for byte, every kind of damage refused with
// its outcome, recognition by the first bytes, and the key derivation's
// limits and reuse.
#include "cipher/sealed_stream.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "files/memory_room.h"
#include "support/in_child.h"
#include "support/sealed_samples.h"

namespace lyn {
namespace {

using namespace sealed;
using test::kCheapLimits;

// Drives sealed streams from parameters to key to bytes and back, mostly through the test helpers.
// A key is derived from a text and a set of parameters; the stream starts with those parameters,
// so a reader first parses the head, then derives the key, then opens the chunks. Streams come
// from the writer, from a stored file, or from libsodium calls made here, which can produce chunk
// orders and tags the writer does not. A wrong key and a damaged stream share this one outcome,
// because a failed authentication cannot tell them apart.
constexpr auto kDamaged = SealOutcome::wrong_key_or_damaged;

// Bytes 0, 1, 2, ... 250, 0, 1, ...: no chunk looks like another.
std::string counting(std::size_t size) {
    // The period 251 does not divide a power of two, so blocks of such a size start at different
    // values: byte 65536 is 25, not 0. Swapped or repeated chunks would therefore show in the
    // plain text.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// The length of a sealed stream of `plain` bytes.
std::size_t sealed_size(std::size_t plain) {
    // The added 1 counts the final chunk, which is there even when it is empty. A plain text of
    // exactly kChunkPlain bytes gives 1 + 1 = 2 chunks, a full one and an empty final one; 0 bytes
    // give one chunk.
    return kHeadBytes + plain + kChunkOverhead * (plain / kChunkPlain + 1);
}

// ---- round trips ----

TEST(SealedStream, RoundTripsInAnyPieces) {
    // One key serves all sizes and piecings, so the derivation runs once and not for each round.
    const SealedKey key = test::cheap_key("kodeord");
    const std::vector<std::vector<std::size_t>> piecings = {{}, {1}, {7, 65537, 3}, {65536}, {4096}, {65553}};
    for (const std::size_t size : {0, 1, 65535, 65536, 65537, 200000}) {
        const std::string plain = counting(size);
        for (const auto& pieces : piecings) {
            if (size > 70000 && pieces == std::vector<std::size_t>{1}) continue;  // enough single bytes above
            SCOPED_TRACE(testing::Message()
                         << size << " bytes, pieces of " << testing::PrintToString(pieces));
            const std::string stream = test::seal_with(key, plain, pieces);
            ASSERT_EQ(stream.size(), sealed_size(size));
            // Read in other pieces: the reader takes chunks of the fixed
            // size only, so the chunking is the stream's own, whatever
            // pieces the writer got.
            const test::Opened back = test::open_with(key, stream, {1000});
            EXPECT_EQ(back.outcome, SealOutcome::ok);
            EXPECT_TRUE(back.plain == plain);
        }
    }
}

// The two limits differ, so a head that stored them in the wrong order would fail. The layout
// checked here is 8 bytes of magic, the version at 8, the operations at 9, the memory at 13, both
// little-endian, and 16 bytes of salt at 17. The expected strings are built with explicit lengths
// because they hold zero bytes, where a plain literal would end.
TEST(SealedStream, HeadHoldsTheParameters) {
    const SealedKey key = test::cheap_key("kodeord", {2, 9});
    const std::string stream = test::seal_with(key, "");
    EXPECT_EQ(stream.substr(0, 9), std::string("LYN-AEAD\x01", 9));
    EXPECT_EQ(stream.substr(9, 8), std::string("\x02\0\0\0\x09\0\0\0", 8));
    EXPECT_EQ(stream.substr(17, 16), std::string(key.params().salt.begin(), key.params().salt.end()));
    // An empty input: the head and an empty final chunk.
    EXPECT_EQ(stream.size(), kHeadBytes + kChunkOverhead);
    SealedHead head;
    ASSERT_EQ(read_sealed_head(stream, head), SealOutcome::ok);
    EXPECT_EQ(head.params, key.params());
    EXPECT_EQ(test::open_with(key, stream).outcome, SealOutcome::ok);
}

TEST(SealedStream, TwoEncipheringsDiffer) {
    // A fresh salt for each; and under one derived key, a fresh stream header.
    EXPECT_NE(fresh_seal_params().salt, fresh_seal_params().salt);
    const SealedKey key = test::cheap_key("kodeord");
    const std::string plain = counting(1000);
    const std::string one = test::seal_with(key, plain);
    const std::string two = test::seal_with(key, plain);
    // The first kBoundBytes depend only on the key's parameters and so agree; the random stream
    // header comes right after them and changes everything sealed under it.
    EXPECT_EQ(one.substr(0, kBoundBytes), two.substr(0, kBoundBytes));
    EXPECT_NE(one.substr(kBoundBytes), two.substr(kBoundBytes));
    EXPECT_EQ(test::open_with(key, two).plain, plain);
}

// ---- the stored stream ----

// The key and plain bytes of the stored stream: the key holds letters
// beyond ASCII, taken as their UTF-8 bytes; the plain text fills a chunk
// and a little of the next.
constexpr std::string_view kFixtureKey = "Fyrtårnet på Skagen, nøgle 7";
// Rebuilds the stored stream's plain text, so a change to the wording, the numbering or the length
// breaks the comparison with the file. The loop ends only once the text is long enough, so the
// resize only cuts and never pads with zero bytes; the cut may fall inside a line.
std::string fixture_plain() {
    std::string plain;
    for (int line = 1; plain.size() < kChunkPlain + 64; ++line)
        plain += "Linje " + std::to_string(line) + ": blåbærgrød med fløde på Ærø.\n";
    plain.resize(kChunkPlain + 64);
    return plain;
}

// A file that cannot be opened reads as an empty string, which the caller's check of the size then
// reports.
std::string read_binary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Guards the format against changes that a round trip would miss, since there writer and reader
// change together.
TEST(SealedStream, StoredStreamWithWriterLimitsReadsBack) {
    const std::string stream = read_binary(LYNDRAVEL_TESTS_DIR "/cipher/data/sealed_v1.bin");
    ASSERT_EQ(stream.size(), sealed_size(kChunkPlain + 64));
    SealedHead head;
    ASSERT_EQ(read_sealed_head(stream, head), SealOutcome::ok);
    EXPECT_EQ(head.params.limits, kWriterLimits);
    // Pins the numbers themselves: 3 operations and 262144 KiB, which is 256 MiB. Other writer
    // limits would need a new stored stream, as the old one carries these in its head.
    EXPECT_EQ(kWriterLimits, (SealLimits{3, 262144}));

    SealedKey key;
    // Uses the real memory check with the full writer limits, so this test fails on a machine that
    // cannot spare that memory.
    ASSERT_EQ(key.derive(kFixtureKey, head.params, memory_fits), SealOutcome::ok);
    for (const auto& pieces : {std::vector<std::size_t>{}, std::vector<std::size_t>{1000}}) {
        const test::Opened back = test::open_with(key, stream, pieces);
        EXPECT_EQ(back.outcome, SealOutcome::ok);
        EXPECT_TRUE(back.plain == fixture_plain());
    }
}

// ---- damage ----

// A stream made by hand, chunk by chunk, with the tags and the binding a
// test chooses: what no writer makes, but a reader must refuse or accept.
struct HandChunk {
    // The text is made by `counting`, which starts again from 0 in each chunk.
    std::size_t plain;
    unsigned char tag;
};
// Builds the stream in the order a reader meets it: the bound bytes, the stream header, then the
// sealed chunks. The state moves on with each push, so a chunk opens only at its own place in the
// sequence. The bound bytes go into the first chunk as additional data, which ties the readable
// head to the sealed part; with `bind_first` false no chunk gets them.
std::string hand_made(const SealedKey& key, const std::vector<HandChunk>& chunks, bool bind_first = true) {
    const auto bound = bound_bytes(key.params());
    std::string stream(reinterpret_cast<const char*>(bound.data()), bound.size());
    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char header[kStreamHeaderBytes];
    // Fills both the state and the random header, so it must run before the header is appended and
    // before the first push.
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, key.bytes());
    stream.append(reinterpret_cast<const char*>(header), sizeof header);
    bool first = true;
    for (const HandChunk& chunk : chunks) {
        const std::string plain = counting(chunk.plain);
        // The push writes the text's length plus libsodium's fixed overhead and checks no bounds,
        // so the buffer must have its full size beforehand.
        std::string sealed(chunk.plain + kChunkOverhead, '\0');
        const bool bind = first && bind_first;
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<unsigned char*>(sealed.data()), nullptr,
            reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), bind ? bound.data() : nullptr,
            bind ? bound.size() : 0, chunk.tag);
        stream += sealed;
        first = false;
    }
    return stream;
}

// In libsodium the final tag is the push and rekey bits together, 1 | 2 = 3. A reader that tested
// one bit instead of the whole value would take a push or rekey tag for the end.
constexpr unsigned char kMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr unsigned char kFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
constexpr unsigned char kPush = crypto_secretstream_xchacha20poly1305_TAG_PUSH;
constexpr unsigned char kRekey = crypto_secretstream_xchacha20poly1305_TAG_REKEY;

TEST(SealedStream, HandMadeStreamsByTheirTags) {
    const SealedKey key = test::cheap_key("kodeord");
    struct Case {
        const char* what;
        std::vector<HandChunk> chunks;
        bool bind_first;
        SealOutcome outcome;
    };
    // These chunks authenticate under the right key, so most refusals rest on the reader's own
    // rules: a message tag on each full chunk, a final tag on the last one, and nothing after it.
    // In "short chunks" both chunks together are smaller than one full sealed chunk, so a reader
    // that cuts by the fixed size meets them as one piece. A head without a chunk is refused too,
    // whereas an empty input still has its empty final chunk.
    const std::vector<Case> cases = {
        {"as a writer makes it", {{kChunkPlain, kMessage}, {5, kFinal}}, true, SealOutcome::ok},
        {"a final chunk of full size",
         {{kChunkPlain, kMessage}, {kChunkPlain, kFinal}},
         true,
         SealOutcome::ok},
        {"final before the end", {{kChunkPlain, kFinal}, {5, kFinal}}, true, kDamaged},
        {"no final chunk", {{kChunkPlain, kMessage}, {5, kMessage}}, true, kDamaged},
        {"a push tag", {{kChunkPlain, kPush}, {5, kFinal}}, true, kDamaged},
        {"a rekey tag last", {{5, kRekey}}, true, kDamaged},
        {"the head not bound", {{5, kFinal}}, false, kDamaged},
        {"short chunks", {{100, kMessage}, {5, kFinal}}, true, kDamaged},
        {"no chunk at all", {}, true, kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::Opened back = test::open_with(key, hand_made(key, c.chunks, c.bind_first), {3000});
        EXPECT_EQ(back.outcome, c.outcome);
        if (c.outcome != SealOutcome::ok) continue;
        std::string plain;
        for (const HandChunk& chunk : c.chunks) plain += counting(chunk.plain);
        EXPECT_TRUE(back.plain == plain);
    }
}

// Overwrites four existing bytes, lowest first, so `at + 4` must not exceed the string's size. For
// example 1048577, or 0x00100001, becomes 01 00 10 00.
void put_u32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(SealedStream, DamageIsRefusedWithItsOutcome) {
    const std::string plain = counting(150000);  // three chunks
    const std::string good = test::seal_text("kodeord", plain);
    // Offsets at which each sealed chunk starts. The first two have the full sealed size; the
    // third is shorter and runs to the end of the stream.
    const std::size_t chunk1 = kHeadBytes, chunk2 = kHeadBytes + kChunkSealed, chunk3 = chunk2 + kChunkSealed;
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
        SealOutcome outcome;
        bool derives;  // whether the head still leads to a key derivation
    };
    // Captures the position by value, because the returned function runs long after the call to
    // `flip` has ended. It changes the lowest bit only, so 'L' (0x4C) becomes 'M' (0x4D).
    const auto flip = [](std::size_t at) {
        return [at](std::string& s) { s[at] = static_cast<char>(s[at] ^ 0x01); };
    };
    // Where `derives` is false, the head alone is enough to refuse the stream, before the costly
    // derivation. Operations 2 and memory 9 KiB are permitted values, so they do lead to a
    // derivation, but to another key, and the first chunk then fails. A higher version is told
    // apart from damage only when the magic is intact.
    const std::vector<Case> cases = {
        {"magic, first byte", flip(0), kDamaged, false},
        {"magic, one byte", [](std::string& s) { s[5] = 'B'; }, kDamaged, false},
        {"magic, two bytes",
         [](std::string& s) {
             s[0] = 'l';
             s[7] = 'd';
         },
         kDamaged, false},
        {"version 0", [](std::string& s) { s[8] = 0; }, kDamaged, false},
        {"version 2", [](std::string& s) { s[8] = 2; }, SealOutcome::newer_version, false},
        {"version 255", [](std::string& s) { s[8] = '\xff'; }, SealOutcome::newer_version, false},
        {"operations 2", [](std::string& s) { put_u32(s, 9, 2); }, kDamaged, true},
        {"operations 0", [](std::string& s) { put_u32(s, 9, 0); }, kDamaged, false},
        {"operations 11", [](std::string& s) { put_u32(s, 9, 11); }, kDamaged, false},
        {"memory 9 KiB", [](std::string& s) { put_u32(s, 13, 9); }, kDamaged, true},
        {"memory 7 KiB", [](std::string& s) { put_u32(s, 13, 7); }, kDamaged, false},
        {"memory above 1 GiB", [](std::string& s) { put_u32(s, 13, 1048577); }, kDamaged, false},
        {"salt", flip(20), kDamaged, true},
        {"stream header", flip(40), kDamaged, true},
        {"first chunk, its tag", flip(chunk1), kDamaged, true},
        {"second chunk, its middle", flip(chunk2 + 30000), kDamaged, true},
        {"last chunk, its last byte", flip(good.size() - 1), kDamaged, true},
        {"chunks swapped",
         [&](std::string& s) {
             // The right side is built completely from the old content before it is assigned, so
             // the pieces do not disturb each other.
             s = s.substr(0, chunk1) + s.substr(chunk2, kChunkSealed) + s.substr(chunk1, kChunkSealed) +
                 s.substr(chunk3);
         },
         kDamaged, true},
        {"last chunk dropped", [&](std::string& s) { s.resize(chunk3); }, kDamaged, true},
        {"a chunk appended", [&](std::string& s) { s += s.substr(chunk2, kChunkSealed); }, kDamaged, true},
        {"last chunk repeated", [&](std::string& s) { s += s.substr(chunk3); }, kDamaged, true},
        {"a byte appended", [](std::string& s) { s += '\0'; }, kDamaged, true},
        {"cut inside a chunk", [&](std::string& s) { s.resize(chunk2 + 100); }, kDamaged, true},
        {"cut inside the last chunk", [&](std::string& s) { s.resize(s.size() - 1); }, kDamaged, true},
        {"cut to the head", [&](std::string& s) { s.resize(kHeadBytes); }, kDamaged, true},
        {"cut inside the head", [](std::string& s) { s.resize(30); }, kDamaged, false},
        {"cut to the magic", [](std::string& s) { s.resize(8); }, kDamaged, false},
        {"empty", [](std::string& s) { s.clear(); }, kDamaged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string stream = good;
        c.change(stream);
        for (const auto& pieces : {std::vector<std::size_t>{}, std::vector<std::size_t>{4096}}) {
            const test::Opened back = test::open_text("kodeord", stream, pieces);
            EXPECT_EQ(back.outcome, c.outcome);
            EXPECT_EQ(back.derived, c.derives);
        }
    }
    // The unchanged stream opens, so the refusals above come from the changes. The key text is
    // taken exactly: another letter case or a trailing blank makes another key.
    EXPECT_EQ(test::open_text("kodeord", good).plain, plain);
    EXPECT_EQ(test::open_text("Kodeord", good).outcome, kDamaged);
    EXPECT_EQ(test::open_text("kodeord ", good).outcome, kDamaged);
}

// ---- recognition ----

TEST(SealedStream, RecognisedByItsFirstBytes) {
    using K = SealedKind;
    const std::string magic = "LYN-AEAD";
    // Up to two changed bytes in a complete magic count as damage, three as some other file. The
    // version is judged only after an exact magic, so one changed byte with version 5 is damaged,
    // not newer. Shorter input needs at least the four bytes "LYN-" and must match as far as it
    // goes.
    const std::vector<std::pair<std::string, K>> cases = {
        {magic + '\x01', K::sealed},
        {magic + '\x01' + std::string(100, 'x'), K::sealed},
        {magic + '\x02', K::newer},
        {magic + '\xff', K::newer},
        {magic + '\x00', K::damaged},
        {"LYN-AEAX\x01", K::damaged},     // one byte changed
        {"XYN-AEAD\x05", K::damaged},     // one changed, whatever follows
        {"lyN-AEAD\x01", K::damaged},     // two changed
        {"lyn-AEAD\x01", K::not_sealed},  // three changed
        {std::string(9, '\0'), K::not_sealed},
        {"Kopier AL", K::not_sealed},
        {magic, K::damaged},  // cut after the magic
        {"LYN-AEAX", K::damaged},
        {"LYN-", K::damaged},    // the magic's beginning
        {"LYN", K::not_sealed},  // too short to tell
        {"LYN-X", K::not_sealed},
        {"", K::not_sealed},
    };
    for (const auto& [bytes, kind] : cases)
        EXPECT_EQ(recognise_sealed(bytes), kind) << testing::PrintToString(bytes);
}

// ---- the key derivation ----

bool no_memory_fits(std::uint64_t) { return false; }

TEST(SealedKey, DerivationKeepsToItsLimits) {
    SealParams params = fresh_seal_params(kCheapLimits);
    SealedKey key;
    // The limits are permitted here, so the refusal comes from the memory check alone, and the key
    // stays underived.
    EXPECT_EQ(key.derive("kodeord", params, no_memory_fits), SealOutcome::not_enough_memory);
    EXPECT_FALSE(key.derived());
    // Each pair breaks one bound by one step: operations below 1 or above 10, memory below 8 KiB
    // or above 1048576 KiB. The memory check agrees to everything here, so it cannot be the cause.
    for (const SealLimits limits :
         {SealLimits{0, 8}, SealLimits{11, 8}, SealLimits{1, 7}, SealLimits{1, 1048577}}) {
        params.limits = limits;
        EXPECT_EQ(key.derive("kodeord", params, test::any_memory_fits), SealOutcome::wrong_key_or_damaged);
    }
    // The same key, salt and limits give the same key; anything else
    // another.
    params.limits = kCheapLimits;
    SealedKey one, two, three;
    ASSERT_EQ(one.derive("kodeord", params, test::any_memory_fits), SealOutcome::ok);
    ASSERT_EQ(two.derive("kodeord", params, test::any_memory_fits), SealOutcome::ok);
    ASSERT_EQ(three.derive("kodeorD", params, test::any_memory_fits), SealOutcome::ok);
    // The views carry an explicit length because key bytes may include zeros.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(one.bytes()), kKeyBytes),
              std::string_view(reinterpret_cast<const char*>(two.bytes()), kKeyBytes));
    EXPECT_NE(std::string_view(reinterpret_cast<const char*>(one.bytes()), kKeyBytes),
              std::string_view(reinterpret_cast<const char*>(three.bytes()), kKeyBytes));
    EXPECT_TRUE(one.derived_for(params));
    // One changed salt bit is enough: the key remembers the parameters it was derived for and
    // compares them.
    params.salt[0] ^= 1;
    EXPECT_FALSE(one.derived_for(params));
}

// Runs in a child process because the lowered limit applies to the whole process and would hamper
// the tests after it. The return values 10 to 13 tell which step failed.
TEST(SealedKey, AddressSpaceLimitGivesNotEnoughMemory) {
    const int status = test::in_child([] {
        // The limit is the current size plus 64 MiB: too little for the default parameters, enough
        // for the cheap ones.
        const rlimit limit{test::status_bytes("VmSize") + (std::uint64_t{64} << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 10;
        const SealParams params = fresh_seal_params();
        SealedKey key;
        // Refused by the check before deriving, and, unchecked, by the
        // derivation itself; a cheap derivation still fits.
        if (key.derive("kodeord", params, memory_fits) != SealOutcome::not_enough_memory) return 11;
        // The check lets this one through, so the allocation inside the derivation fails, and that
        // must not be reported as a wrong key.
        if (key.derive("kodeord", params, test::any_memory_fits) != SealOutcome::not_enough_memory) return 12;
        return key.derive("kodeord", fresh_seal_params(kCheapLimits), memory_fits) == SealOutcome::ok ? 0
                                                                                                      : 13;
    });
    EXPECT_EQ(status, 0);
}

// The ring hands back a held key for parameters it has seen and derives at most three keys.
// Repeating params[0] returns the same pointer and, as the later count of 1 shows, costs no
// attempt.
TEST(SealedKey, RingReusesKeysAndStopsAtThree) {
    SealedKeyRing ring;
    std::vector<SealParams> params;
    for (int i = 0; i < 4; ++i) params.push_back(fresh_seal_params(kCheapLimits));
    const SealedKey* first = nullptr;
    const SealedKey* again = nullptr;
    EXPECT_EQ(ring.derive("k", params[0], test::any_memory_fits, first), SealOutcome::ok);
    EXPECT_EQ(ring.derive("k", params[0], test::any_memory_fits, again), SealOutcome::ok);
    EXPECT_EQ(first, again);
    EXPECT_EQ(ring.find(params[0]), first);
    EXPECT_EQ(ring.find(params[1]), nullptr);
    // Refusals before deriving are no derivation.
    const SealedKey* none = nullptr;
    // A refusal by the memory check leaves the count at 1, so params[1] can still be derived
    // afterwards.
    EXPECT_EQ(ring.derive("k", params[1], no_memory_fits, none), SealOutcome::not_enough_memory);
    EXPECT_EQ(ring.attempts(), 1u);
    EXPECT_EQ(ring.derive("k", params[1], test::any_memory_fits, none), SealOutcome::ok);
    EXPECT_EQ(ring.derive("k", params[2], test::any_memory_fits, none), SealOutcome::ok);
    EXPECT_FALSE(ring.may_derive());
    // `none` still points to the third key here; the refused call must set it to null so that no
    // caller goes on with a key for other parameters.
    EXPECT_EQ(ring.derive("k", params[3], test::any_memory_fits, none), kDamaged);
    EXPECT_EQ(none, nullptr);
    // The pointer from the first call is still the right one, so adding keys must not move those
    // already held.
    EXPECT_EQ(ring.find(params[0]), first);  // the held keys stay usable
    EXPECT_EQ(ring.attempts(), 3u);
}

}  // namespace
}  // namespace lyn
