// Sealed enciphering through the operations: every road there and back,
// every kind of damage named with its line and status 1 and nothing
// written, and the choices around it (the memory check, an old armour while
// sealed enciphering is on). Written with the cheapest limits readers
// accept; the stored fixture was made with the writers' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cipher/transform.h"
#include "operations/data_file.h"
#include "operations/file_codec.h"
#include "operations/message.h"
#include "support/operation_fixture.h"
#include "support/sealed_samples.h"

namespace lyn {
namespace {

using test::intermediate;
using test::values_of;

// The cheapest limits keep each key derivation quick, since the cases below run dozens of them.
// The memory check always agrees here, so a failure under this Strength cannot come from the
// machine the tests run on.
const Strength kSealed{.sealed = true, .limits = test::kCheapLimits, .fits = test::any_memory_fits};
// Decoding recognises a sealed stream without being asked to.
const Strength kOld{.sealed = false, .limits = test::kCheapLimits, .fits = test::any_memory_fits};

// Repeatable test bytes: the same size and seed give the same string, so a failing case can be run
// again unchanged. The arithmetic wraps at 32 bits by the rules for unsigned numbers. From seed 0,
// x starts at 1, becomes 1015568748, and its top byte gives the first character, 60.
std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// The stored bytes of an intermediate file's values, and back.
std::string stored_bytes(const std::string& intermediate_file) {
    const std::vector<unsigned> values = values_of(intermediate_file);
    std::string bytes;
    // Two values make one byte, so 114 values give the 57 bytes of a stream's head. The bound i +
    // 1 keeps the second index inside the vector; a value left without a partner is dropped.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        bytes += static_cast<char>(
            merge_nibbles(static_cast<std::uint8_t>(values[i]), static_cast<std::uint8_t>(values[i + 1])));
    return bytes;
}
std::vector<unsigned> stored_values(const std::string& bytes) {
    std::vector<unsigned> values;
    for (const char c : bytes) {
        // NIB1 goes first and NIB2 second, the order in which stored_bytes merges them; swapping
        // them would make the damage cases test a different stream from the one they name. The
        // cast keeps bytes from 0x80 up from turning negative.
        const NibblePair pair = split_nibbles(static_cast<std::uint8_t>(c));
        values.push_back(pair.NIB1);
        values.push_back(pair.NIB2);
    }
    return values;
}

class SealedTest : public test::OperationTest {
protected:
    // The message shown by DELYNDRAVEL, from the screen's transcript.
    static std::string shown_message(const MemoryConsole& screen) {
        const std::string& t = screen.transcript();
        // The heading is searched from the front and the closing line from the back, so that
        // message text resembling the closing line would not cut the result short.
        const std::size_t from = t.find("Dekoder   \n");
        const std::size_t to = t.rfind("\nDekodning");
        // The messages compared with this result consist of the letters a to z alone, so "(none)"
        // cannot pass for one of them.
        if (from == std::string::npos || to == std::string::npos) return "(none)";
        // The heading is 11 characters long: seven letters, three blanks and the line feed. For an
        // empty message the closing line's own line feed follows at once, and the length comes to
        // 0.
        return t.substr(from + 11, to - from - 11);
    }
};

TEST_F(SealedTest, EveryRoadThereAndBack) {
    // A full chunk holds 65536 plain bytes, so the sizes stand just below, on and just above that
    // edge. 200003 is three full chunks and 3395 bytes more; 0 shows that an empty file also makes
    // the round trip.
    for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 200003u}) {
        const std::string plain = pattern(size, static_cast<unsigned>(size));
        write("in.bin", plain);
        ASSERT_EQ(KODFIL(console, "nøgle", "in.bin", kSealed), Outcome::done) << size;
        const std::string armour = read(test::kArmour);
        EXPECT_EQ(stored_bytes(read(test::kNew)).substr(0, 9), "LYN-AEAD\x01") << size;
        {
            MemoryConsole dec;
            ASSERT_EQ(DEKODFIL(dec, "nøgle", "out.bin", kOld), Outcome::done) << size << dec.transcript();
            // Compared as a bool, so that a mismatch does not print up to 200003 binary bytes into
            // the test log.
            EXPECT_TRUE(read("out.bin") == plain) << size;
        }
        // Through the data file and back: the sealed bytes carried unchanged.
        MemoryConsole make;
        make.type("d.bin\rx");
        ASSERT_EQ(MAKEDATA(make), Outcome::done);
        MemoryConsole convert;
        convert.type("d.bin\rx");
        ASSERT_EQ(CONVDATA(convert), Outcome::done);
        MemoryConsole dec;
        // Decoded this time with sealed enciphering on, where the first decoding had it off: both
        // settings must accept a sealed stream.
        ASSERT_EQ(DEKODFIL(dec, "nøgle", "again.bin", kSealed), Outcome::done) << size << dec.transcript();
        EXPECT_TRUE(read("again.bin") == plain) << size;

        // The same input enciphered again gives another armour.
        ASSERT_EQ(KODFIL(console, "nøgle", "in.bin", kSealed), Outcome::done) << size;
        // This must hold for size 0 too, where there is no plain text to differ: the difference
        // has to come from what the head carries, not from the input.
        EXPECT_NE(read(test::kArmour), armour) << size;
    }
}

TEST_F(SealedTest, MessageThereAndBack) {
    for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u}) {
        std::string message;
        // The step of 7 has no factor in common with 26, so the text runs through the whole
        // alphabet before it repeats: a, h, o, v, c and so on. It holds neither a backslash, which
        // ends the typed message, nor a carriage return.
        for (std::size_t i = 0; i < size; ++i) message += static_cast<char>('a' + (i * 7) % 26);
        MemoryConsole enc(80, 25);
        enc.type("hemmelig\rhemmelig\r" + message + "\\");
        ASSERT_EQ(LYNDRAVEL(enc, kSealed), Outcome::done) << size;
        EXPECT_EQ(
            enc.transcript().rfind("Indtast Kode : \nGentag kode : \nUdleder noegle...\nIndtast beskeden", 0),
            0u)
            << "its own row after the key prompts";
        MemoryConsole dec(80, 25);
        // The key is typed once here, unlike above, and the x answers the key wait at the end.
        dec.type("hemmelig\rx");
        ASSERT_EQ(DELYNDRAVEL(dec, kOld), Outcome::done) << size << dec.transcript().substr(0, 300);
        EXPECT_TRUE(shown_message(dec) == message) << size;
        EXPECT_NE(dec.transcript().find("Idtast Kode: \nUdleder noegle...\nDekoder   \n"), std::string::npos)
            << size;
    }
}

// A sealing key typed at a terminal is typed a second time, on the row
// below the first prompt, and the two must agree before anything is
// written; a key from a pipe or from the command line is taken once, and
// the old cipher asks once.
TEST_F(SealedTest, ASealingKeyIsTypedTwiceAtATerminal) {
    // The capture by value copies the Strength itself, not the reference. The case table passes a
    // temporary, message({}), which is gone by the time the stored function runs.
    const auto message = [](const Strength& strength) {
        return [=](Console& c) { return LYNDRAVEL(c, strength); };
    };
    // An empty key or name makes KODFIL ask for it on the screen; one that is given is used
    // without a prompt. Only the pointers are copied, which is enough for the string literals
    // passed here.
    const auto file = [](const char* key, const char* name) {
        return [=](Console& c) { return KODFIL(c, key, name, kSealed); };
    };
    struct Case {
        const char* what;
        std::function<Outcome(Console&)> run;
        bool from_pipe;
        std::string typed;  // "x" for a key wait
        Outcome outcome;
        std::string screen;  // how the transcript begins
    };
    // Shared by the cases whose keys differ. The first prompt is left out, because the message and
    // the file encoder word it differently.
    const std::string kDiffer = "Gentag kode : \nKoderne er ikke ens!!\n";
    // In "key\rkez\by\r" the \b takes back the z, so the second entry becomes "key" and agrees.
    // "key\rkey" has no Enter, yet the end of input finishes the entry and it counts; "key\r" ends
    // before the second entry has begun and gives input_ended. \xF8 is a single byte, and its
    // escape stops at the g, which is no hexadecimal digit.
    const Case cases[] = {
        {"message, alike", message(kSealed), false, "n\xF8gle\rn\xF8gle\rHej\\", Outcome::done,
         "Indtast Kode : \nGentag kode : \nUdleder noegle...\nIndtast beskeden"},
        {"message, different", message(kSealed), false, "key\rkez\rx", Outcome::failed,
         "Indtast Kode : \n" + kDiffer},
        {"message, Enter alone the second time", message(kSealed), false, "key\r\rx", Outcome::failed,
         "Indtast Kode : \n" + kDiffer},
        {"message, a longer second", message(kSealed), false, "key\rkeyy\rx", Outcome::failed,
         "Indtast Kode : \n" + kDiffer},
        {"message, from a pipe", message(kSealed), true, "key\rHej\\", Outcome::done,
         "Indtast Kode : \nUdleder noegle...\n"},
        {"message, the old cipher", message({}), false, "key\rHej\\", Outcome::done,
         "Indtast Kode : \nIndtast beskeden"},
        {"file, alike", file("", "in.bin"), false, "key\rkey\r", Outcome::done,
         "\nIndtast kode : \nGentag kode : \nKoder Fil \n"},
        {"file, the second edited to agree", file("", "in.bin"), false, "key\rkez\by\r", Outcome::done,
         "\nIndtast kode : \nGentag kode : \nKoder Fil \n"},
        {"file, different, before the name", file("", ""), false, "key\rkex\rx", Outcome::failed,
         "\nIndtast kode : \n" + kDiffer},
        {"file, the name after both", file("", ""), false, "key\rkey\rin.bin\r", Outcome::done,
         "\nIndtast kode : \nGentag kode : \n\nIndtast Filnavn  : in.bin\nKoder Fil \n"},
        {"file, input ends at the second", file("", "in.bin"), false, "key\r", Outcome::input_ended,
         "\nIndtast kode : \nGentag kode : "},
        {"file, the second ended by the end of input", file("", "in.bin"), false, "key\rkey", Outcome::done,
         "\nIndtast kode : \nGentag kode : \nKoder Fil \n"},
        {"file, from a pipe", file("", "in.bin"), true, "key\r", Outcome::done,
         "\nIndtast kode : \nKoder Fil \n"},
        {"file, the key from the command line", file("key", "in.bin"), false, "", Outcome::done,
         "Koder Fil \n"},
    };
    for (const Case& c : cases) {
        write("in.bin", "plain");
        write(test::kArmour, "earlier armour\n");
        // A run that succeeded earlier in the loop leaves this file behind. It has to go, or the
        // listing below could not show that a refused key creates nothing.
        std::filesystem::remove(test::kNew);
        MemoryConsole screen;
        if (c.from_pipe) screen.keys_from_pipe();
        screen.type(c.typed);
        // The typed x answers the key wait after the failure and the Z must remain. A second wait
        // would swallow the Z and bring keys_left down to 0.
        if (c.outcome == Outcome::failed) screen.type("Z");  // left after the one key wait
        EXPECT_EQ(c.run(screen), c.outcome) << c.what << "\n" << screen.transcript();
        // rfind from position 0 can match only at the very start, so this compares a prefix; what
        // the transcript holds after it is not checked.
        EXPECT_EQ(screen.transcript().rfind(c.screen, 0), 0u) << c.what << "\n" << screen.transcript();
        if (c.outcome == Outcome::done) {
            EXPECT_NE(read(test::kArmour), "earlier armour\n") << c.what;
            continue;
        }
        EXPECT_EQ(screen.keys_left(), c.outcome == Outcome::failed ? 1u : 0u) << c.what << ": one key wait";
        EXPECT_EQ(read(test::kArmour), "earlier armour\n") << c.what;
        // The whole directory is compared, so a half-written or temporary file left behind fails
        // the case as well.
        EXPECT_EQ(dir.listing(), "KODET.TXT\nin.bin\n") << c.what;
    }
}

// A sealed armour of two chunks, changed in the ways the table says, read
// by the file decoder into a file that exists: each gives its line and
// status 1, and the file stays as it was.
TEST_F(SealedTest, DamageIsNamedAndNothingIsWritten) {
    const std::string plain = pattern(70000, 5);
    write("in.bin", plain);
    ASSERT_EQ(KODFIL(console, "key", "in.bin", kSealed), Outcome::done);
    const std::string stream = stored_bytes(read(test::kNew));
    // The damage table works with fixed offsets, so the layout is pinned first: a head of 57
    // bytes, then chunks that are each 17 bytes longer than their plain text. For 70000 bytes that
    // is 57 + 65553 + 4481 = 70091.
    ASSERT_EQ(stream.size(), 57u + 65553u + (70000u - 65536u) + 17u);
    const std::size_t chunk2 = 57 + 65553;

    constexpr const char* kWrong = "Forkert kode, eller KODET.TXT er beskadiget!!";
    constexpr const char* kNewer = "KODET.TXT kraever en nyere Lyndravel!!";
    constexpr const char* kNotSealed = "KODET.TXT er ikke staerkt krypteret!!";
    // Offsets into the head: the magic at 0 to 7, the version at 8, the operations at 9, the
    // memory at 13, then the salt and the stream header up to 57.
    const auto changed = [&](std::size_t at, char to) {
        std::string s = stream;
        s[at] = to;
        return s;
    };
    // Writes a four-byte number with its lowest byte first, as the head stores it: 1048577 becomes
    // 01 00 10 00.
    const auto field = [&](std::size_t at, std::uint32_t v) {
        std::string s = stream;
        for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    struct Case {
        const char* what;
        std::string stream;
        const char* key;
        bool strong;
        const char* line;
    };
    // Only a version above 1 gets the line about a newer program; version 0 counts as damage. The
    // other changes to the head, the chunks or the key share one line. Two changed magic bytes
    // must still leave the stream recognised as sealed, or it would go to the old cipher. Flipping
    // a bit with ^ 1 makes sure that the byte really differs. With the last chunk dropped the
    // remaining bytes are all genuine, so the missing end itself has to be noticed.
    const Case cases[] = {
        {"a magic byte", changed(3, 'X'), "key", false, kWrong},
        {"two magic bytes", changed(0, 'x').replace(7, 1, "d"), "key", false, kWrong},
        {"version 0", changed(8, 0), "key", false, kWrong},
        {"version 2", changed(8, 2), "key", false, kNewer},
        {"operations 0", field(9, 0), "key", false, kWrong},
        {"operations 11", field(9, 11), "key", false, kWrong},
        {"operations 2", field(9, 2), "key", false, kWrong},
        {"memory 7 KiB", field(13, 7), "key", false, kWrong},
        {"memory 1 GiB and more", field(13, 1048577), "key", false, kWrong},
        {"memory 16 KiB", field(13, 16), "key", false, kWrong},
        {"a salt byte", changed(20, static_cast<char>(stream[20] ^ 1)), "key", false, kWrong},
        {"a stream header byte", changed(40, static_cast<char>(stream[40] ^ 1)), "key", false, kWrong},
        {"a byte of the first chunk", changed(1000, static_cast<char>(stream[1000] ^ 1)), "key", false,
         kWrong},
        {"a byte of the last chunk", changed(chunk2 + 5, static_cast<char>(stream[chunk2 + 5] ^ 1)), "key",
         false, kWrong},
        {"chunks swapped", stream.substr(0, 57) + stream.substr(chunk2) + stream.substr(57, 65553), "key",
         false, kWrong},
        {"the last chunk dropped", stream.substr(0, chunk2), "key", false, kWrong},
        {"a chunk appended", stream + stream.substr(chunk2), "key", false, kWrong},
        {"cut inside a chunk", stream.substr(0, chunk2 + 100), "key", false, kWrong},
        {"a wrong key", stream, "kex", false, kWrong},
        {"the head alone", stream.substr(0, 57), "key", false, kWrong},
        {"an old armour while sealed is on", pattern(100, 3), "key", true, kNotSealed},
    };
    for (const Case& c : cases) {
        // The changed bytes are wrapped in a new armour, so the armour itself reads well and the
        // fault first shows when the stream is opened.
        write(test::kArmour, test::armour_of("ID1", stored_values(c.stream)));
        write("out.bin", "earlier");
        MemoryConsole dec;
        dec.type("x");
        const Strength strength = c.strong ? kSealed : kOld;
        EXPECT_EQ(DEKODFIL(dec, c.key, "out.bin", strength), Outcome::failed) << c.what;
        // The line feeds on both sides require the message to stand on a line of its own.
        EXPECT_NE(dec.transcript().find(std::string("\n") + c.line + "\n"), std::string::npos)
            << c.what << "\n"
            << dec.transcript();
        EXPECT_EQ(dec.keys_left(), 0u) << c.what << ": one key wait";
        EXPECT_EQ(read("out.bin"), "earlier") << c.what;
        // NEWFILE.$$$ belongs in this list, since the armour is read into it before deciphering.
        // Nothing else may have appeared beside out.bin.
        EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\nin.bin\nout.bin\n") << c.what;
    }

    // The message decoder names the same damage, before showing anything.
    write(test::kArmour,
          test::armour_of("ID0", stored_values(changed(1000, static_cast<char>(stream[1000] ^ 1)))));
    // The armour is marked ID0 because this decoder turns an ID1 armour away before it asks for a
    // key.
    MemoryConsole screen;
    screen.type("key\rx");
    EXPECT_EQ(DELYNDRAVEL(screen, kOld), Outcome::failed);
    EXPECT_NE(screen.transcript().find(std::string("\n") + kWrong + "\n"), std::string::npos);
    // The heading comes before the message text, so its absence shows that no part of the message
    // reached the screen.
    EXPECT_EQ(screen.transcript().find("Dekoder"), std::string::npos);
}

// An armour made once with the writers' limits (3 passes over 256 MiB),
// kept so that every later version is shown to read it byte for byte.
TEST_F(SealedTest, StoredArmourReadsByteForByte) {
    std::ifstream in(LYNDRAVEL_TESTS_DIR "/operations/data/sealed_armour.txt", std::ios::binary);
    const std::string armour((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened also reads as empty; stopping here names that cause instead
    // of a decoding failure further on.
    ASSERT_FALSE(armour.empty());
    write(test::kArmour, armour);
    // No Strength is passed, so the defaults apply, and the derivation really uses the memory the
    // stored head asks for.
    ASSERT_EQ(DEKODFIL(console, "Fyrtårnet på Skagen", "brev.bin"), Outcome::done) << console.transcript();
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 79 bytes of text with its line feed, then 4 binary ones.
    EXPECT_EQ(read("brev.bin"),
              std::string("Et forseglet brev, skrevet een gang og gemt, saa senere udgaver kan laese det.\n"
                          "\x00\x01\xfe\xff",
                          83));
    const std::string stream = stored_bytes(read(test::kNew));
    // Magic 8, version 1, operations 4 and memory 4 bytes make 17. The memory bytes 00 00 04 00,
    // lowest first, are 4 * 65536 = 262144.
    EXPECT_EQ(stream.substr(0, 17), std::string("LYN-AEAD\x01\x03\0\0\0\0\0\x04\0", 17))
        << "version 1, 3 operations, 262,144 KiB";
}

// With sealed streams the key tells which reading is right: the candidates
// in order, the first that opens used, the armour used named by its line.
class VerifiedChoiceTest : public SealedTest {
protected:
    // A sealed armour of `plain` under `key`, as the file encoder writes it.
    std::string sealed_armour(const std::string& plain, const std::string& key) {
        // Overwrites in.bin, KODET.TXT and NEWFILE.$$$, so a test must keep the returned text and
        // write its own armour afterwards.
        write("in.bin", plain);
        MemoryConsole enc;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which a
        // function returning a string does not allow.
        EXPECT_EQ(KODFIL(enc, key, "in.bin", kSealed), Outcome::done);
        return read(test::kArmour);
    }
    // The same stream in the form earlier versions of sealed enciphering
    // wrote: its bytes as nibble pairs in four-character groups.
    std::string old_form(const std::string& sealed) {
        // The values come from NEWFILE.$$$, which the reader fills from KODET.TXT, so the armour
        // has to be in place before the reader runs.
        write(test::kArmour, sealed);
        MemoryConsole reader;
        EXPECT_TRUE(test::indlaes_here(reader).ok);
        return test::armour_of("ID1", values_of(read(test::kNew)));
    }
    // The file decoder on `armour` with `key`: the bytes written and the
    // screen, or "(failed)" and the screen.
    std::pair<std::string, std::string> decode(const std::string& armour, const std::string& key) {
        write(test::kArmour, armour);
        // Without this, the bytes of an earlier call could be taken for the result of this one.
        std::filesystem::remove("out.bin");
        MemoryConsole dec;
        dec.type("x");
        const Outcome outcome = DEKODFIL(dec, key, "out.bin", kOld);
        return {outcome == Outcome::done ? read("out.bin") : "(failed)", dec.transcript()};
    }
    static std::string line_note(std::size_t line) {
        return "KODET.TXT har flere kodede beskeder; beskeden fra linje " + std::to_string(line) +
               " er laest.";
    }
    static std::size_t lines_in(const std::string& text) {
        return std::count(text.begin(), text.end(), '\n');
    }
    static constexpr std::size_t kOpeningLine = 6;  // in an armour the writer makes
};

TEST_F(VerifiedChoiceTest, ACopyWhoseDigitChangedGivesWayToTheSoundOne) {
    const std::string plain = pattern(3000, 8);
    const std::string armour = old_form(sealed_armour(plain, "key"));
    // A stored low value changed into another: the reading stays sound.
    std::string changed = armour;
    // The search starts 400 characters after the opening rule, and the line feed in the pattern
    // ties the match to the first group of a data line. Two digits replace two, so no line changes
    // its length.
    const std::size_t at = changed.find("\n65  ", changed.find("ID1\n") + 4 + 400);
    ASSERT_NE(at, std::string::npos);
    changed.replace(at + 1, 2, "66");
    // The changed copy stands first and is tried first; the key does not open it, and the second
    // copy is taken. The line named is therefore counted past all of the first.
    const auto [bytes, screen] = decode(changed + armour, "key");
    EXPECT_TRUE(bytes == plain) << screen;
    EXPECT_NE(screen.find(line_note(lines_in(changed) + kOpeningLine)), std::string::npos) << screen;
    // NEWFILE.$$$ holds the reading deciphered: the sound copy's.
    const std::string used = read(test::kNew);
    // Reading the sound copy alone overwrites NEWFILE.$$$, which is why its earlier content was
    // saved first.
    write(test::kArmour, armour);
    MemoryConsole alone;
    ASSERT_TRUE(test::indlaes_here(alone).ok);
    EXPECT_EQ(read(test::kNew), used);
}

TEST_F(VerifiedChoiceTest, TwoArmoursOfDifferentKeysInBothOrders) {
    const std::string one = sealed_armour("the first message", "one");
    const std::string two = sealed_armour("the second message", "two");
    // With "two" first the very first candidate opens, and the note about the line is still
    // expected: it depends on the file holding several messages, not on one having failed.
    for (const bool two_first : {false, true}) {
        const std::string file = two_first ? two + one : one + two;
        const std::size_t line_of_two = two_first ? kOpeningLine : lines_in(one) + kOpeningLine;
        const auto [bytes, screen] = decode(file, "two");
        EXPECT_EQ(bytes, "the second message") << two_first;
        EXPECT_NE(screen.find(line_note(line_of_two)), std::string::npos) << two_first << screen;
        const auto [first, first_screen] = decode(file, "one");
        EXPECT_EQ(first, "the first message") << two_first;
    }
}

TEST_F(VerifiedChoiceTest, AnOldArmourAboveOrQuotedAboveASealedOne) {
    const std::string sealed = sealed_armour("sealed words", "key");
    write("old.bin", "old words");
    MemoryConsole enc;
    // Without a Strength this is the old cipher, under the same key as the sealed armour, so the
    // key alone does not rule the old one out.
    ASSERT_EQ(KODFIL(enc, "key", "old.bin"), Outcome::done);
    const std::string old = read(test::kArmour);
    std::string quoted;
    // The armour ends in a line feed, so after its last line from equals the size and the loop
    // stops.
    for (std::size_t from = 0; from < old.size();) {
        const std::size_t end = old.find('\n', from);
        quoted += "> " + old.substr(from, end - from) + "\n";
        from = end + 1;
    }
    for (const std::string& above : {old, "Du skrev:\n" + quoted + "\nHer er svaret:\n"}) {
        const auto [bytes, screen] = decode(above + sealed, "key");
        EXPECT_EQ(bytes, "sealed words") << screen;
        EXPECT_NE(screen.find(line_note(lines_in(above) + kOpeningLine)), std::string::npos) << screen;
    }
    // With another key nothing sealed opens, and a file that holds a
    // sealed armour is never deciphered with the old cipher: the failure
    // is named, whichever stands first.
    for (const std::string& file : {old + sealed, sealed + old}) {
        write("out.bin", "earlier");
        write(test::kArmour, file);
        MemoryConsole dec;
        dec.type("x");
        EXPECT_EQ(DEKODFIL(dec, "kez", "out.bin", kOld), Outcome::failed);
        EXPECT_NE(dec.transcript().find("Forkert kode, eller KODET.TXT er beskadiget!!"), std::string::npos)
            << dec.transcript();
        EXPECT_EQ(read("out.bin"), "earlier");
    }
}

TEST_F(VerifiedChoiceTest, AtMostThreeKeyDerivations) {
    std::string file;
    // Each call makes an armour with a head of its own, so a derivation made for one cannot serve
    // the next, and the three use up the allowance.
    for (int i = 0; i < 3; ++i) file += sealed_armour("not this one", "other");
    const std::string fourth = sealed_armour("the fourth", "key");
    const auto [bytes, screen] = decode(file + fourth, "key");
    EXPECT_EQ(bytes, "(failed)");
    EXPECT_NE(screen.find("Forkert kode, eller KODET.TXT er beskadiget!!"), std::string::npos) << screen;
    // The same four armours with the right one in front: it opens at the first derivation, so the
    // failure above came from the limit and not from the armour.
    const auto [found, found_screen] = decode(fourth + file, "key");
    EXPECT_EQ(found, "the fourth");
}

TEST_F(SealedTest, MemoryThatDoesNotFitIsNamedBothWays) {
    // The check refuses whatever amount it is asked about, which reaches the failure without
    // needing a machine that is short of memory.
    const Strength no_room{
        .sealed = true, .limits = test::kCheapLimits, .fits = [](std::uint64_t) { return false; }};
    write("in.bin", "plain");
    write(test::kArmour, "earlier armour\n");
    console.type("x");
    EXPECT_EQ(KODFIL(console, "key", "in.bin", no_room), Outcome::failed);
    EXPECT_EQ(console.row(2), "Udleder noegle...");
    EXPECT_EQ(console.row(3), "Ikke nok hukommelse til at udlede noeglen!!");
    EXPECT_EQ(read(test::kArmour), "earlier armour\n");
    // The derivation comes before any output, so its failure must leave neither the intermediate
    // file nor a changed armour.
    EXPECT_FALSE(exists(test::kNew));

    // A proper armour is made first, so that the decoder gets as far as the memory check and can
    // fail there only.
    ASSERT_EQ(KODFIL(console, "key", "in.bin", kSealed), Outcome::done);
    MemoryConsole dec;
    dec.type("x");
    EXPECT_EQ(DEKODFIL(dec, "key", "out.bin", no_room), Outcome::failed);
    EXPECT_NE(dec.transcript().find("\nIkke nok hukommelse til at udlede noeglen!!\n"), std::string::npos);
    EXPECT_FALSE(exists("out.bin"));
}

TEST_F(SealedTest, MessageDecoderRefusesADataArmourFirst) {
    write("in.bin", "data");
    ASSERT_EQ(KODFIL(console, "key", "in.bin", kSealed), Outcome::done);
    MemoryConsole screen;
    // Only the key wait is answered. If a key were asked for first, it would take this x and the
    // refusal would not stand on the row checked below.
    screen.type("x");
    EXPECT_EQ(DELYNDRAVEL(screen, kSealed), Outcome::failed);
    EXPECT_EQ(screen.row(3), "Ikke REN TXT Fil. Brug Dekod til Fil. Tryk en tast");
}

}  // namespace
}  // namespace lyn
