#include "operations/message.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/armour_damage.h"
#include "support/operation_fixture.h"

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
        {"k", "ab\bc", "ab\bc", "erase adds byte 8"},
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
