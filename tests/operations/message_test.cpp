#include "operations/message.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/armour_damage.h"
#include "support/operation_fixture.h"
#include "support/sealed_samples.h"

namespace lyn {
namespace {

using test::armour_of;
using test::enciphered;
using test::intermediate;

class MessageTest : public test::OperationTest {};

TEST_F(MessageTest, EncoderScreenAndFiles) {
    console.type("ab\rhej\\");
    EXPECT_EQ(LYNDRAVEL(console), Outcome::done);
    EXPECT_EQ(console.row(1), "Indtast Kode : ");  // the key is not shown
    EXPECT_EQ(console.row(2), "Indtast beskeden, der skal kodes. Afslut med \\ (BackSlash):");
    EXPECT_EQ(console.row(3), "");
    EXPECT_EQ(console.row(4), "hejGenkoder: ");  // the label continues the echo's row
    EXPECT_EQ(console.cursor_row(), 5);
    EXPECT_EQ(console.keys_left(), 0u);
    const std::vector<unsigned> values = enciphered("hej", "ab");
    EXPECT_EQ(read(test::kNew), intermediate("TXT", values));
    EXPECT_EQ(read(test::kArmour), armour_of("ID0", values));
}

TEST_F(MessageTest, EncoderKeyBytesAndPositions) {
    struct Case {
        const char* key;
        std::string typed;  // the message keys, backslash excluded
        std::string bytes;  // what is enciphered
        const char* what;
    };
    const Case cases[] = {
        {"ab", "\rx", std::string("\r\nx"), "Enter: 13 at position 1, 10 at 2, then 1 again"},
        {"k", "\r", std::string("\r\n"), "Enter with a one-character key"},
        {"xyz", std::string("\0;q", 3), std::string("\0;q", 3), "a function key adds 0 and its code"},
        {"k", "a\x03z", "a\x03z", "Ctrl-C is enciphered as 3"},
        {"k", "", "", "the backslash first: marker alone"},
    };
    for (const Case& c : cases) {
        MemoryConsole screen;
        screen.type(std::string(c.key) + "\r" + c.typed + "\\");
        EXPECT_EQ(LYNDRAVEL(screen), Outcome::done) << c.what;
        EXPECT_EQ(read(test::kNew), intermediate("TXT", enciphered(c.bytes, c.key))) << c.what;
    }
}

TEST_F(MessageTest, EncoderEchoEnterAndErase) {
    console.type("k\rab\bc\rd\\");
    EXPECT_EQ(LYNDRAVEL(console), Outcome::done);
    EXPECT_EQ(console.row(4), "ac");  // 8 moved back one column
    EXPECT_EQ(console.row(5), "dGenkoder: ");
}

// What is enciphered is what was typed less what was erased; the screen
// shows the same.
TEST_F(MessageTest, EraseTakesBackTheLastCharacter) {
    struct Case {
        const char* what;
        bool utf8;
        std::string typed;              // the message keys, backslash excluded
        std::string bytes;              // what is enciphered
        std::vector<std::string> rows;  // from row 4, the armour's label after the echo
    };
    const Case cases[] = {
        {"the letter erased travels nowhere", false, "abcX\bd", "abcd", {"abcdGenkoder: "}},
        {"at the start nothing", false, "\b\bab", "ab", {"abGenkoder: "}},
        {"all of it, then more", false, "ab\b\b\bc", "c", {"cGenkoder: "}},
        {"Enter's 13 10 as one", false, "ab\r\bc", "abc", {"abcGenkoder: ", ""}},
        {"a line end of its own (Ctrl-J) alone", false, "a\r\n\b", "a\r\n", {"a", "Genkoder: "}},
        {"two lines back", false, "ab\r\r\b\bc", "abc", {"abcGenkoder: ", ""}},
        {"a line's letter after a line end", false, "ab\rcd\b\b\bx", "abx", {"abxGenkoder: ", "  "}},
        {"a Danish letter, UTF-8", true, "bl\xC3\xA5\b\xC3\xA6", "bl\xC3\xA6", {"bl\xC3\xA6Genkoder: "}},
        {"a Danish letter, one byte", false, "bl\xE5\b\xE6", "bl\xE6", {"bl\xE6Genkoder: "}},
        {"UTF-8 bytes in a one-byte locale", false, "a\xC3\xA5\b", "a\xC3", {"a\xC3Genkoder: "}},
        {"a character not finished was never shown", true, "a\xE2\x82\b", "a", {"aGenkoder: "}},
        {"a character shown as three ?", true, "a\xED\xA0\x80\bb", "ab", {"abGenkoder: "}},
        {"a function key is two characters",
         false,
         std::string("a\0;\b", 4),
         std::string("a\0", 2),
         {"a?Genkoder: "}},
    };
    for (const Case& c : cases) {
        MemoryConsole screen(80, 25, c.utf8);
        screen.type("k\r" + c.typed + "\\");
        ASSERT_EQ(LYNDRAVEL(screen), Outcome::done) << c.what;
        EXPECT_EQ(read(test::kNew), intermediate("TXT", enciphered(c.bytes, "k"))) << c.what;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(screen.row(4 + static_cast<int>(i)), c.rows[i]) << c.what << ", row " << 4 + i;
    }
}

// A line that wraps is erased back over its rows, and a line end back to
// where the line before ended, also when that line fills whole rows.
TEST_F(MessageTest, EraseAcrossRowsAndLineEnds) {
    struct Case {
        const char* what;
        std::string typed;
        std::vector<std::string> rows;  // from row 4, on a screen of 10 columns
        std::string bytes;
    };
    const std::string ten = "abcdefghij";
    const Case cases[] = {
        {"back over a row's edge", ten + "kl\b\b\bZY", {"abcdefghiZ", "YGenkoder:", " "}, "abcdefghiZY"},
        {"a line end after a full row", ten + "\r\bK", {ten, "KGenkoder:", " "}, ten + "K"},
        {"a line end after a full row, then the row's last",
         ten + "\r\b\bK",
         {"abcdefghiK", "Genkoder: "},
         "abcdefghiK"},
        {"a line end looked up again",
         "ab\r" + ten + "\r\r\b\b\bc",
         {"ab", "abcdefghic", "Genkoder: "},
         "ab\r\nabcdefghic"},
        {"a line end after a wrapped line", ten + "xyz\r\r\b\bW", {ten, "xyzWGenkod", "er: "}, ten + "xyzW"},
    };
    for (const Case& c : cases) {
        MemoryConsole screen(10, 25);
        screen.type("k\r" + c.typed + "\\");
        ASSERT_EQ(LYNDRAVEL(screen), Outcome::done) << c.what;
        EXPECT_EQ(read(test::kNew), intermediate("TXT", enciphered(c.bytes, "k"))) << c.what;
        // The message starts below the instruction's last row and an empty one.
        int start = 1;
        while (start < 25 && screen.row(start).find("):") == std::string::npos) ++start;
        start += 2;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(screen.row(start + static_cast<int>(i)), c.rows[i]) << c.what << ", row " << i;
    }
}

// A long line, longer than what the message keeps in memory: its width is
// found again when the line end after it is erased.
TEST_F(MessageTest, EraseALineEndAfterALongLine) {
    const std::string line(100001, 'x');
    MemoryConsole screen(80, 1300);
    screen.type("k\r" + line + "\r\r\b\by\\");
    ASSERT_EQ(LYNDRAVEL(screen), Outcome::done);
    EXPECT_TRUE(read(test::kNew) == intermediate("TXT", enciphered(line + "y", "k")));
    EXPECT_EQ(screen.row(4 + 1250).substr(0, 10), "xyGenkoder");  // the label's spinner follows
}

// The end of input ends a message as the backslash does; with nothing
// typed, or all of it erased, the operation is abandoned as before.
TEST_F(MessageTest, EndOfInputEndsTheMessage) {
    const Strength sealed{.sealed = true, .limits = test::kCheapLimits, .fits = test::any_memory_fits};
    struct Case {
        std::string typed;  // after the key; then the input ends
        const char* bytes;  // what is enciphered, or nullptr: abandoned
    };
    const Case cases[] = {
        {"message without its end", "message without its end"},
        {"two\rlines\r", "two\r\nlines\r\n"},
        {"abc\b", "ab"},
        {"", nullptr},
        {"ab\b\b", nullptr},
    };
    for (const bool strong : {false, true}) {
        for (const Case& c : cases) {
            write(test::kNew, "earlier\n");
            write(test::kArmour, "earlier armour\n");
            MemoryConsole screen;
            // A sealing key typed at the terminal is typed twice.
            screen.type((strong ? "hemmelig\rhemmelig\r" : "hemmelig\r") + c.typed);
            const Outcome outcome = LYNDRAVEL(screen, strong ? sealed : Strength{});
            if (c.bytes == nullptr) {
                EXPECT_EQ(outcome, Outcome::input_ended) << strong << c.typed;
                EXPECT_EQ(read(test::kNew), "earlier\n") << strong << c.typed;
                EXPECT_EQ(read(test::kArmour), "earlier armour\n") << strong << c.typed;
                continue;
            }
            ASSERT_EQ(outcome, Outcome::done) << strong << c.typed;
            if (!strong) {
                EXPECT_EQ(read(test::kNew), intermediate("TXT", enciphered(c.bytes, "hemmelig"))) << c.typed;
                continue;
            }
            MemoryConsole dec;
            dec.type("hemmelig\rx");
            ASSERT_EQ(DELYNDRAVEL(dec, sealed), Outcome::done) << c.typed;
            const std::string& t = dec.transcript();
            const std::size_t from = t.find("Dekoder   \n") + 11;
            EXPECT_EQ(t.substr(from, t.rfind("\nDekodning") - from), c.bytes) << c.typed;
        }
    }
}

// A sealed message keeps the same erasing: a long one, erased back across
// what was kept beyond memory, opens to what was meant.
TEST_F(MessageTest, EraseInALongSealedMessage) {
    const Strength sealed{.sealed = true, .limits = test::kCheapLimits, .fits = test::any_memory_fits};
    std::string typed;
    std::string meant;
    for (int i = 0; i < 300000; ++i) {
        typed += static_cast<char>('a' + i % 26);
        meant += static_cast<char>('a' + i % 26);
        if (i % 1000 == 999) {
            typed += "\r";
            meant += "\r\n";
        }
    }
    // Back across blocks kept beyond memory: an erase takes Enter's two
    // bytes as one.
    for (int i = 0; i < 100000; ++i) {
        typed += '\b';
        meant.resize(meant.size() - (meant.back() == '\n' ? 2 : 1));
    }
    MemoryConsole enc(80, 25);
    enc.type("hemmelig\rhemmelig\r" + typed + "x\\");
    ASSERT_EQ(LYNDRAVEL(enc, sealed), Outcome::done);
    MemoryConsole dec(80, 25);
    dec.type("hemmelig\rx");
    ASSERT_EQ(DELYNDRAVEL(dec, sealed), Outcome::done);
    const std::string& t = dec.transcript();
    const std::size_t from = t.find("Dekoder   \n") + 11;
    EXPECT_TRUE(t.substr(from, t.rfind("\nDekodning") - from) == meant + "x");
}

TEST_F(MessageTest, DecoderShowsTheMessage) {
    console.type("ab\rhej\rdu\\");
    ASSERT_EQ(LYNDRAVEL(console), Outcome::done);
    MemoryConsole screen;
    screen.type("ab\r");
    screen.type("x");  // the closing key wait
    EXPECT_EQ(DELYNDRAVEL(screen), Outcome::done);
    EXPECT_EQ(screen.row(1), "Indl\xE6ser kodet fil:");
    EXPECT_EQ(screen.row(2), "");
    EXPECT_EQ(screen.row(3), "Idtast Kode: ");
    EXPECT_EQ(screen.row(4), "Dekoder   ");
    EXPECT_EQ(screen.row(5), "hej");
    EXPECT_EQ(screen.row(6), "du");
    EXPECT_EQ(screen.row(7), "Dekodning f\x91rdig. Tryk en tast");
    EXPECT_EQ(screen.cursor_row(), 8);
    EXPECT_EQ(screen.keys_left(), 0u);
}

TEST_F(MessageTest, DecoderShowsTheMessageOfADamagedArmour) {
    const std::string message = "Vi ses i morgen klokken 10 ved broen, husk kortet og lygten!";
    write(test::kArmour, armour_of("ID0", enciphered(message, "ab")));
    const std::string armour = read(test::kArmour);
    for (const test::Damage& damage : test::repairable_damages()) {
        write(test::kArmour, damage.apply(armour));
        MemoryConsole screen;
        screen.type("ab\rx");
        EXPECT_EQ(DELYNDRAVEL(screen), Outcome::done) << damage.name;
        EXPECT_EQ(screen.row(5), message) << damage.name;
    }
}

TEST_F(MessageTest, DecoderWithAnotherKeyShowsOtherBytes) {
    write(test::kArmour, armour_of("ID0", enciphered("hello", "abc")));
    console.type("ab\rx");
    EXPECT_EQ(DELYNDRAVEL(console), Outcome::done);
    std::string other;
    const std::string plain = "hello";
    for (std::size_t i = 0; i < plain.size(); ++i)
        other += static_cast<char>(plain[i] ^ "abc"[i % 3] ^ "ab"[i % 2]);
    EXPECT_EQ(console.row(5), other);
}

TEST_F(MessageTest, EmptyMessageComesBackEmpty) {
    console.type("k\r\\");
    ASSERT_EQ(LYNDRAVEL(console), Outcome::done);
    EXPECT_EQ(read(test::kNew), "TXT\n");
    EXPECT_EQ(read(test::kArmour), test::armour_text("ID0", "\n"));  // no group

    MemoryConsole screen;
    screen.type("k\rx");
    EXPECT_EQ(DELYNDRAVEL(screen), Outcome::done);
    EXPECT_EQ(read(test::kNew), "TXT\n");
    EXPECT_EQ(screen.row(4), "Dekoder   ");
    EXPECT_EQ(screen.row(5), "");
    EXPECT_EQ(screen.row(6), "Dekodning f\x91rdig. Tryk en tast");
}

TEST_F(MessageTest, EarlierVersionsEmptyMessageStillShowsOneCharacter) {
    // Earlier versions wrote the single group 0 for an empty message.
    write(test::kArmour, armour_of("ID0", {0}));
    console.type("k\rx");
    EXPECT_EQ(DELYNDRAVEL(console), Outcome::done);
    EXPECT_EQ(read(test::kNew), "TXT\n0\n");
    EXPECT_EQ(console.row(5), std::string(1, static_cast<char>(191 ^ 'k')));
}

TEST_F(MessageTest, DecoderRefusesDataContentWithoutAskingTheKey) {
    const std::vector<unsigned> values = enciphered("data", "k");
    write(test::kArmour, armour_of("ID1", values));
    console.type("x");
    EXPECT_EQ(DELYNDRAVEL(console), Outcome::failed);
    EXPECT_EQ(console.row(3), "Ikke REN TXT Fil. Brug Dekod til Fil. Tryk en tast");
    EXPECT_EQ(console.cursor_row(), 4);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.transcript().find("Kode"), std::string::npos);
    EXPECT_EQ(read(test::kNew), intermediate("DAT", values));  // as the reader wrote it

    // A special key at the wait is taken whole.
    MemoryConsole screen;
    screen.type(std::string("\0;", 2) + "z");
    EXPECT_EQ(DELYNDRAVEL(screen), Outcome::failed);
    EXPECT_EQ(screen.keys_left(), 1u);
}

TEST_F(MessageTest, DecoderStopsWhenTheArmourCannotBeRead) {
    struct Case {
        bool armour;
        const char* message;
    };
    for (const Case& c :
         {Case{false, "KODET.TXT Blev ikke Fundet!!"}, Case{true, "Ingen kodet besked i KODET.TXT!!"}}) {
        if (c.armour) write(test::kArmour, "no armour here\n");
        write(test::kNew, "TXT\n97\n74\n");
        MemoryConsole screen;
        screen.type("k\rx");
        EXPECT_EQ(DELYNDRAVEL(screen), Outcome::failed) << c.message;
        EXPECT_EQ(screen.row(2), c.message);
        EXPECT_EQ(screen.keys_left(), 2u) << "one key wait, no key prompt";
        EXPECT_EQ(read(test::kNew), "TXT\n97\n74\n");
        EXPECT_EQ(screen.transcript().find("Kode"), std::string::npos);
    }
}

// A message armour that no reading makes right: no key is asked, nothing
// is shown. A data armour that cannot be right is refused as a data armour.
TEST_F(MessageTest, DecoderRefusesAnArmourThatCannotBeRight) {
    write(test::kArmour, armour_of("ID0", enciphered("Vi ses i morgen klokken 10 ved broen", "k")));
    const std::string armour = read(test::kArmour);
    for (const test::Damage& damage : test::unsound_damages()) {
        write(test::kArmour, damage.apply(armour));
        MemoryConsole screen;
        screen.type("k\rx");
        EXPECT_EQ(DELYNDRAVEL(screen), Outcome::failed) << damage.name;
        const bool tag_kept = std::string_view(damage.name) != "HardWrapAt60" &&
                              std::string_view(damage.name) != "OpeningRuleLost";
        EXPECT_EQ(screen.row(3), tag_kept ? "KODET.TXT er beskadiget!!"
                                          : "Ikke REN TXT Fil. Brug Dekod til Fil. Tryk en tast")
            << damage.name;
        EXPECT_EQ(screen.keys_left(), 2u) << damage.name;
        EXPECT_EQ(screen.transcript().find("Kode"), std::string::npos) << damage.name;
    }
}

// With more than one armour that could be read, the one read is named
// after the closing message, before the key wait.
TEST_F(MessageTest, DecoderNamesTheArmourReadAmongSeveral) {
    write(test::kArmour, armour_of("ID0", {1, 2}) + armour_of("ID0", enciphered("hej", "k")) +
                             armour_of("ID0", enciphered("du", "k")));
    console.type("k\rx");
    EXPECT_EQ(DELYNDRAVEL(console), Outcome::done);
    EXPECT_EQ(console.row(5), "hej");
    EXPECT_EQ(console.row(6), "Dekodning f\x91rdig. Tryk en tast");
    EXPECT_EQ(console.row(7), "KODET.TXT har flere kodede beskeder; beskeden fra linje 19 er laest.");
    EXPECT_EQ(console.cursor_row(), 8);
    EXPECT_EQ(console.keys_left(), 0u);
}

TEST_F(MessageTest, FinalKeyWaitMayMeetTheEndOfInput) {
    write(test::kArmour, armour_of("ID0", enciphered("hi", "k")));
    console.type("k\r");
    EXPECT_EQ(DELYNDRAVEL(console), Outcome::done);
    EXPECT_EQ(console.row(5), "hi");
}

}  // namespace
}  // namespace lyn
