#include "formats/armour_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "formats/armour_writer.h"
#include "formats/value_sink.h"
#include "support/operation_fixture.h"
#include "support/stages.h"

namespace lyn {
namespace {

using test::armour_of;
using test::armour_text;
using test::closing_rule;
using test::intermediate;

class IndlaesTest : public test::OperationTest {
protected:
    // Reads `armour` with a fresh screen; returns the intermediate file.
    std::string read_armour(const std::string& armour) {
        write(test::kArmour, armour);
        MemoryConsole screen;
        EXPECT_TRUE(test::indlaes_here(screen).ok);
        return read(test::kNew);
    }
};

const std::string kExample = armour_text("ID0", "97  70  65  77  \n");
const std::string kRule61(61, '-');  // the opening rule without its tag
const std::string kEnd = closing_rule() + "\n";

// An armour and the intermediate file read from it.
struct Reading {
    std::string armour;
    std::string expected;
    const char* what;
};

// An armour whose closing rule is replaced by `rule` (a line, or nothing).
std::string with_closing(const std::string& data, const std::string& rule) {
    std::string text = armour_text("ID0", data);
    text.replace(text.find(closing_rule() + "\n"), 65, rule);
    return text;
}

TEST_F(IndlaesTest, ExampleBack) {
    EXPECT_EQ(read_armour(kExample), "TXT\n97\n70\n65\n77\n");
    EXPECT_EQ(read(test::kArmour), kExample);
}

TEST_F(IndlaesTest, OpeningRuleTagAndDataLines) {
    const Reading cases[] = {
        {"anything\n\n--x\nmore text 12 34\n" + kRule61 + "ID0\n1   2   \n" + kEnd, "TXT\n1\n2\n",
         "lines before the rule are skipped"},
        {armour_text("ID1", "1   \n"), "DAT\n1\n", "ID1 gives DAT"},
        {armour_text("XYZ", "1   \n"), "DAT\n1\n", "any other tag gives DAT"},
        {"---\n1   \n" + kEnd, "DAT\n1\n", "a line of three dashes opens with tag ---"},
        {"---ID0\n1   \n" + kEnd, "TXT\n1\n", "a short rule ending in ID0"},
        {kRule61 + "ID0 \t \n1   \n" + kEnd, "TXT\n1\n", "the tag leaves trailing blanks and tabs out"},
        {kRule61 + "ID0x\n1   \n" + kEnd, "DAT\n1\n", "the tag is the last three characters"},
        {kRule61 + "ID0\r\n97  70  \r\n" + closing_rule() + "\r\nKodet besked slut!\r\n", "TXT\n97\n70\n",
         "CR LF lines"},
        {kRule61 + "ID0\r97  \r" + closing_rule() + "\r", "TXT\n97\n", "lone CR lines"},
        {armour_text("ID0", "1   \n\n2   \n\n\n3   \n"), "TXT\n1\n2\n3\n", "empty lines among data"},
        {armour_text("ID0", "1   \n\n"), "TXT\n1\n", "an empty line before the closing rule"},
        {armour_text("ID0", "    1   \n"), "TXT\n0\n1\n", "four blanks give 0"},
        {armour_text("ID0", "-5  0065\n"), "TXT\n5\n65\n", "only the digits count"},
        {armour_text("ID0", "a1b2XXXX\n"), "TXT\n12\n0\n", "letters are dropped"},
        {armour_text("ID0", "12  3\n"), "TXT\n12\n", "a lone last character is ignored"},
        {armour_text("ID0", "12  34\n"), "TXT\n12\n34\n", "a last group of two is taken"},
        {armour_text("ID0", "12  345\n"), "TXT\n12\n345\n", "a last group of three is taken"},
        {armour_text("ID0", "9999\n"), "TXT\n9999\n", "four digits"},
        {kExample + kRule61 + "ID1\n5   \n" + kEnd, "TXT\n97\n70\n65\n77\n",
         "lines after the closing rule are never read"},
    };
    for (const Reading& c : cases) EXPECT_EQ(read_armour(c.armour), c.expected) << c.what;
}

// Values that are nibble pairs, every digit taken: the literal reading is
// kept, also where a tolerant reading would differ.
TEST_F(IndlaesTest, NibblePairsReadLiterally) {
    std::string line84;  // 21 groups: the 21st completes no pair
    for (int g = 0; g < 21; ++g) line84 += g % 2 == 0 ? "17  " : "65  ";
    std::string twenty_values;
    for (int g = 0; g < 10; ++g) twenty_values += "17\n65\n";
    const Reading cases[] = {
        {"anything\n\n--x\nmore text 12 34\n" + kRule61 + "ID0\n17  65  \n" + kEnd, "TXT\n17\n65\n",
         "lines before the rule are skipped"},
        {"---\n17  65  \n" + kEnd, "DAT\n17\n65\n", "a line of three dashes opens"},
        {kRule61 + "ID1\r\n97  70  \r\n" + kEnd + "Kodet besked slut!\r\n", "DAT\n97\n70\n", "CR LF lines"},
        {armour_text("ID0", "17  65  \n\n241 80  \n\n\n1   66  \n"), "TXT\n17\n65\n241\n80\n1\n66\n",
         "empty lines among data"},
        {armour_text("ID0", "-17 0065a1b7x66\n"), "TXT\n17\n65\n17\n66\n",
         "only the digits of a group count"},
        {armour_text("ID0", "17  65\n"), "TXT\n17\n65\n", "a last group without its blanks"},
        {armour_text("ID0", line84 + "\n"), "TXT\n" + twenty_values, "of an 84-character line 20 groups"},
        {kExample + kRule61 + "ID1\n5   \n" + kEnd, "TXT\n97\n70\n65\n77\n",
         "lines after the closing rule are never read"},
    };
    for (const Reading& c : cases) EXPECT_EQ(read_armour(c.armour), c.expected) << c.what;
}

// Values that are no nibble pairs, or digits left untaken, where a
// tolerant reading gives pairs: that reading is written instead.
TEST_F(IndlaesTest, ATolerantReadingRepairs) {
    std::string line88;  // 22 groups
    std::string values22;
    for (int g = 0; g < 22; ++g) {
        line88 += g % 2 == 0 ? "33  " : "70  ";
        values22 += g % 2 == 0 ? "33\n" : "70\n";
    }
    const Reading cases[] = {
        {armour_text("ID0", "17  65  \n        \n33  66  \n"), "TXT\n17\n65\n33\n66\n",
         "a line of blanks among data lines"},
        {armour_text("ID0", "17  65  17 66\n"), "TXT\n17\n65\n17\n66\n",
         "a lone last digit completes a pair"},
        {armour_text("ID1", line88 + "\n"), "DAT\n" + values22, "an 88-character line gives 22 values"},
        {armour_text("ID0", "97\t70 65 \t 77\n"), "TXT\n97\n70\n65\n77\n", "blanks collapsed and tabs"},
        // Cut inside a group: the runs of digits are no pairs, the joined
        // columns are.
        {armour_text("ID0", "97  70  6\n5  77  \n"), "TXT\n97\n70\n65\n77\n", "a line cut inside a group"},
        {"-----Original Message-----\nFrom: x\n\n" + kExample, "TXT\n97\n70\n65\n77\n",
         "a dashed line above: the first line shaped like an opening rule"},
        {"> " + kRule61 + "ID1\n> 97  70  \n> " + closing_rule() + "\n", "DAT\n97\n70\n",
         "quoted, so that no line begins with ---"},
        {kRule61 + "ID0\n17  65\n\n33 66\nno more\n17  65\n", "TXT\n17\n65\n33\n66\n",
         "the data end at a text line"},
    };
    for (const Reading& c : cases) EXPECT_EQ(read_armour(c.armour), c.expected) << c.what;
    EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\n");
}

// A line longer than the read buffer, in both passes.
TEST_F(IndlaesTest, AllDataJoinedIntoOneLongLine) {
    std::vector<unsigned> values;
    for (unsigned i = 0; i < 100000; ++i) values.push_back(i % 2 == 0 ? 1 + 16 * (i % 16) : 65 + i % 16);
    std::string line;
    for (const unsigned v : values) line += (std::to_string(v) + "    ").substr(0, 4);
    EXPECT_TRUE(read_armour(armour_text("ID1", line + "\n")) == intermediate("DAT", values));
}

TEST_F(IndlaesTest, AtMostTwentyGroupsAndTwoHundredFiftyFiveCharacters) {
    std::string line84;
    for (int g = 1; g <= 21; ++g) line84 += std::to_string(g) + (g < 10 ? "   " : "  ");
    ASSERT_EQ(line84.size(), 84u);
    std::vector<unsigned> twenty;
    for (unsigned g = 1; g <= 20; ++g) twenty.push_back(g);
    EXPECT_EQ(read_armour(armour_text("ID0", line84 + "\n")), intermediate("TXT", twenty));

    // A 300-character line: its rest is skipped, not read as a line of its own.
    std::string line300(255, '7');
    line300 += "---" + std::string(42, '8');
    EXPECT_EQ(read_armour(armour_text("ID0", line300 + "\n5   \n")),
              intermediate("TXT", std::vector<unsigned>(20, 7777)) + "5\n");
    // The same before the opening rule: "---" past position 255 opens nothing.
    std::string head(255, 'x');
    head += std::string(61, '-') + "ID0\n";
    EXPECT_EQ(read_armour(head + armour_text("ID1", "1   \n")), "DAT\n1\n");
}

TEST_F(IndlaesTest, TwentyGroupsWithTheirEmptyLine) {
    std::vector<unsigned> values;
    for (unsigned v = 0; v < 20; ++v) values.push_back(v * 13);
    EXPECT_EQ(read_armour(armour_of("ID0", values)), intermediate("TXT", values));
    for (unsigned v = 20; v < 40; ++v) values.push_back(v);
    EXPECT_EQ(read_armour(armour_of("ID0", values)), intermediate("TXT", values));
}

TEST_F(IndlaesTest, MissingOrImperfectClosingRule) {
    // Values that are not nibble pairs: the trailer is read as data lines.
    // "Kodet besked slut!" gives five groups, the "Genereret ..." line twelve
    // (the digits of "8.0U" give 80), "STOP" one.
    const std::vector<unsigned> trailer = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0};
    const std::vector<unsigned> data = {1, 65, 7};
    auto with_trailer = [&](unsigned rule_groups) {
        std::vector<unsigned> v = data;
        v.insert(v.end(), rule_groups, 0);
        v.insert(v.end(), trailer.begin(), trailer.end());
        return intermediate("TXT", v);
    };
    // Nibble pairs: the data end at the rule, whatever it is.
    const std::string pairs = "97  70  65  77  \n";
    const std::string pair_values = "TXT\n97\n70\n65\n77\n";
    const std::string other = "1   65  7   \n";
    struct Case {
        std::string rule;
        unsigned rule_groups;
        const char* what;
    };
    for (const Case& c : {Case{"", 0, "missing"}, Case{closing_rule() + " \n", 16, "trailing blank"},
                          Case{std::string(63, '-') + "\n", 16, "63 dashes"},
                          Case{std::string(65, '-') + "\n", 16, "65 dashes"}}) {
        EXPECT_EQ(read_armour(with_closing(pairs, c.rule)), pair_values) << c.what;
        EXPECT_EQ(read_armour(with_closing(other, c.rule)), with_trailer(c.rule_groups)) << c.what;
    }
}

TEST_F(IndlaesTest, ScreenLabelSpinnerAndFinalLineEnd) {
    // One pass per data line: the 1001st pass draws the first mark; the
    // closing rule itself is no pass.
    for (unsigned lines : {1000u, 1001u, 2002u}) {
        std::string data;
        for (unsigned i = 0; i < lines; ++i) data += "5   \n";
        write(test::kArmour, armour_text("ID0", data));
        MemoryConsole screen;
        ASSERT_TRUE(test::indlaes_here(screen).ok);
        const char* expected = lines == 1000   ? "Indl\xE6ser kodet fil:"
                               : lines == 1001 ? "Indl\xE6ser kodet fil: /"
                                               : "Indl\xE6ser kodet fil: |";
        EXPECT_EQ(screen.row(1), expected) << lines;
        EXPECT_EQ(screen.row(2), "") << lines;
        EXPECT_EQ(screen.cursor_row(), 3) << lines;
        EXPECT_EQ(screen.cursor_column(), 1) << lines;
        EXPECT_EQ(test::values_of(read(test::kNew)).size(), lines);
    }
    // Full lines: the empty line before the closing rule is one more pass.
    for (unsigned lines : {999u, 1000u}) {
        write(test::kArmour, armour_of("ID0", std::vector<unsigned>(20 * lines, 65)));
        MemoryConsole screen;
        ASSERT_TRUE(test::indlaes_here(screen).ok);
        EXPECT_EQ(screen.row(1), lines == 999 ? "Indl\xE6ser kodet fil:" : "Indl\xE6ser kodet fil: /")
            << lines;
        EXPECT_EQ(read(test::kNew), intermediate("TXT", std::vector<unsigned>(20 * lines, 65)));
    }
    // Read a second time for a tolerant reading: only the first pass counts.
    for (unsigned lines : {999u, 1000u}) {
        std::string data;
        for (unsigned i = 0; i < lines; ++i) data += "65  65  \n";
        write(test::kArmour, armour_text("ID0", data + "        \n"));  // one more pass, two values 0
        MemoryConsole screen;
        ASSERT_TRUE(test::indlaes_here(screen).ok);
        EXPECT_EQ(screen.row(1), lines == 999 ? "Indl\xE6ser kodet fil:" : "Indl\xE6ser kodet fil: /")
            << lines;
        EXPECT_EQ(screen.cursor_row(), 3);
        EXPECT_EQ(read(test::kNew), intermediate("TXT", std::vector<unsigned>(2 * lines, 65)));
    }
}

TEST_F(IndlaesTest, FailuresKeepTheIntermediateFile) {
    struct Case {
        bool armour_exists;
        std::string armour;
        const char* message;
    };
    const Case cases[] = {
        {false, "", "KODET.TXT Blev ikke Fundet!!"},
        {true, "", "Ingen kodet besked i KODET.TXT!!"},
        {true, "Kopier ALT\n-- no rule\n97  70\n", "Ingen kodet besked i KODET.TXT!!"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(test::kArmour);
        if (c.armour_exists) write(test::kArmour, c.armour);
        write(test::kNew, "earlier\n1\n");
        MemoryConsole screen;
        EXPECT_FALSE(test::indlaes_here(screen).ok);
        EXPECT_EQ(screen.row(1), "Indl\xE6ser kodet fil:");
        EXPECT_EQ(screen.row(2), c.message);
        EXPECT_EQ(read(test::kNew), "earlier\n1\n");
    }
    // A directory in place of the armour is no armour.
    std::filesystem::remove(test::kArmour);
    std::filesystem::create_directory(test::kArmour);
    MemoryConsole screen;
    EXPECT_FALSE(test::indlaes_here(screen).ok);
    EXPECT_EQ(screen.row(2), "KODET.TXT Blev ikke Fundet!!");
    EXPECT_EQ(read(test::kNew), "earlier\n1\n");
    EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\n");
}

// An armour whose opening line only the tolerant readings see (quoted),
// with no reading that can be right, is an armour all the same: its first
// reading is written and the decoders refuse it as damaged.
TEST_F(IndlaesTest, AQuotedArmourThatCannotBeRightIsFoundAndRefused) {
    write(test::kArmour, "> " + kRule61 + "ID0\n> 1   2   \n");
    MemoryConsole screen;
    const ArmourRead read_back = test::indlaes_here(screen);
    EXPECT_TRUE(read_back.ok);
    EXPECT_FALSE(read_back.decipherable);
    EXPECT_EQ(read(test::kNew), "TXT\n1\n2\n");
}

TEST_F(IndlaesTest, IntermediateThatCannotBeWritten) {
    write(test::kArmour, kExample);
    std::filesystem::create_directory(test::kNew);
    EXPECT_FALSE(test::indlaes_here(console).ok);
    EXPECT_EQ(console.row(2), "NEWFILE.$$$ kunne ikke skrives!!");
    EXPECT_TRUE(std::filesystem::is_directory(test::kNew));
}

// Nibble pairs, and values of 0 to 255 or 0 to 9999 that are no pairs:
// written, then read back alone and below other text (a quoted armour
// that cannot be right among it).
TEST_F(IndlaesTest, WrittenThenReadBackGivesTheValues) {
    std::mt19937 rng(20240611);
    const std::string above = "Hej,\n> " + std::string(61, '-') + "ID1\n> 1   2   \n-- \nher er den:\n\n";
    for (unsigned top : {0u, 255u, 9999u}) {  // 0: pairs
        for (int round = 0; round < 40; ++round) {
            const unsigned n = round < 4 ? 19 + round : 1 + rng() % 300;  // 19 to 22, then any
            std::vector<unsigned> values;
            for (unsigned i = 0; i < n; ++i) {
                const unsigned byte = rng() % 256;
                values.push_back(top == 0 ? ((byte & 0xF0) + 65) % 256 : rng() % (top + 1));
                if (top == 0) values.push_back((byte & 0x0F) + 65);
            }
            const bool text = round % 2 == 0;
            write(test::kNew, intermediate(text ? "TXT" : "BIN", values));
            ASSERT_TRUE(test::genkod_here(console));
            const std::string armour = read(test::kArmour);
            const std::string expected = intermediate(text ? "TXT" : "DAT", values);
            for (const std::string& before : {std::string(), above}) {
                write(test::kArmour, before + armour);
                ASSERT_TRUE(test::indlaes_here(console).ok);
                ASSERT_EQ(read(test::kNew), expected) << "top " << top << " round " << round << " " << before;
            }
        }
    }
    // Without values, none come back.
    write(test::kNew, "TXT\n");
    ASSERT_TRUE(test::genkod_here(console));
    ASSERT_TRUE(test::indlaes_here(console).ok);
    EXPECT_EQ(read(test::kNew), "TXT\n");
}

}  // namespace
}  // namespace lyn

namespace lyn {
namespace {

const std::string kDashes61(61, '-');
const std::string kClosing = test::closing_rule() + "\n";

class ArmourChoiceTest : public test::OperationTest {
protected:
    ArmourRead read_armour(const std::string& armour) {
        write(test::kArmour, armour);
        MemoryConsole screen;
        ArmourRead r = test::indlaes_here(screen);
        EXPECT_TRUE(r.ok) << screen.transcript();
        return r;
    }
};

// Opening lines that are no longer 61 dashes, "ID" and a byte: shorter,
// with other dashes, behind a byte-order mark or zero-width characters.
TEST_F(ArmourChoiceTest, OpeningLinesInOtherForms) {
    struct Case {
        std::string armour;
        std::string expected;
        const char* what;
    };
    const Case cases[] = {
        {"> ---ID0\n> 17  65  \n", "TXT\n17\n65\n", "three dashes, quoted"},
        {"\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94ID1\n17  65  \n" + kClosing, "DAT\n17\n65\n", "em dashes"},
        {"\xE2\x80\x90-\xE2\x88\x92ID0 \xC2\xA0\n17  65  \n", "TXT\n17\n65\n",
         "hyphen, dash, minus, blanks after"},
        {"\xEF\xBB\xBF" + kDashes61 + "ID0\n17  65  \n" + kClosing, "TXT\n17\n65\n",
         "behind a byte-order mark"},
        {"\xE2\x80\x8B> --\xE2\x80\x8B-I\xE2\x81\xA0"
         "D1\n1\xE2\x80\x8B"
         "7  65  \n",
         "DAT\n17\n65\n", "zero-width characters anywhere"},
        {"> ---ID0\n> 17  65  \n> --ID1\n", "TXT\n17\n65\n", "two dashes: no opening line, and the data end"},
        {"> ---ID\xC3\xA6\n> 1   2   \n> ---ID1\n> 17  65  \n", "DAT\n17\n65\n",
         "a letter of two bytes is no tag: the first opening line is the second line with ---"},
    };
    for (const Case& c : cases) {
        read_armour(c.armour);
        EXPECT_EQ(read(test::kNew), c.expected) << c.what;
    }
}

// A data line whose blanks are of other forms, and bytes that are no blank.
TEST_F(ArmourChoiceTest, BlanksInOtherForms) {
    struct Case {
        std::string line;
        std::string expected;
        ReadingKind kind;
        const char* what;
    };
    const Case cases[] = {
        {"17\xC2\xA0\xC2\xA0"
         "65\xC2\xA0\xC2\xA0"
         "1\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80"
         "66",
         "TXT\n17\n65\n1\n66\n", ReadingKind::digit_runs, "no-break and ideographic spaces"},
        {"17\xE2\x80\x89"
         "6\xE2\x80\x8B"
         "5",
         "TXT\n17\n65\n", ReadingKind::digit_runs, "a thin space; a zero-width space inside a number"},
        {"17\xA0"
         "65\xA0\xA0"
         "1\xA0"
         "66",
         "TXT\n17\n65\n1\n66\n", ReadingKind::digit_runs, "Latin-1 no-break spaces"},
        {"\xA0\xA0"
         "17\xA0\xA0"
         "65\xA0",
         "TXT\n17\n65\n", ReadingKind::literal, "one byte for one blank: the literal reading is kept"},
        // The dagger (E2 80 A0) is no blank: the line is no data line, and
        // the literal reading, which cannot be right, is written.
        {"3\xE2\x80\xA0"
         "3  65",
         "TXT\n3\n36\n", ReadingKind::literal, "a dagger"},
    };
    for (const Case& c : cases) {
        const ArmourRead r = read_armour(armour_text("ID0", c.line + "\n"));
        EXPECT_EQ(read(test::kNew), c.expected) << c.what;
        EXPECT_EQ(r.reading.kind, c.kind) << c.what;
    }
}

// A line of no-break spaces and pairs longer than the read buffer: the
// sequences that straddle its edges are whole.
TEST_F(ArmourChoiceTest, NoBreakSpacesAcrossTheBuffer) {
    std::string line;
    std::vector<unsigned> values;
    for (unsigned i = 0; i < 100000; ++i) {
        const unsigned v = i % 2 == 0 ? 1 + 16 * (i % 16) : 65 + i % 16;
        values.push_back(v);
        line += std::to_string(v) + "\xC2\xA0";
    }
    const ArmourRead r = read_armour(armour_text("ID1", line + "\n"));
    EXPECT_EQ(r.reading.kind, ReadingKind::digit_runs);
    EXPECT_TRUE(read(test::kNew) == intermediate("DAT", values));
}

// Which armour is read, whether it may be deciphered and whether another
// one could have been read. Line 6 is the first armour's opening rule.
TEST_F(ArmourChoiceTest, ArmoursInOneFile) {
    const std::string message = test::armour_of("ID0", {97, 70, 65, 77});
    const std::string file = test::armour_of("ID1", {17, 65});
    const std::string wrong = test::armour_of("ID1", {17, 65, 300, 66});  // 300: no pair
    const std::string empty_input = test::armour_of("ID0", {0});          // as earlier versions wrote
    const std::string no_values = "Kopier ALT\n" + kDashes61 + "ID1\n" + kClosing;
    const std::uint64_t second = 6 + 13;  // after an armour of one data line
    struct Case {
        std::string armour;
        std::string expected;
        std::uint64_t line;
        bool decipherable;
        bool only;
        const char* what;
    };
    const Case cases[] = {
        {message, "TXT\n97\n70\n65\n77\n", 6, true, true, "one armour"},
        {message + file, "TXT\n97\n70\n65\n77\n", 6, true, false, "two: the first"},
        {file + message, "DAT\n17\n65\n", 6, true, false, "the other order"},
        {wrong + file, "DAT\n17\n65\n", second, true, false, "one that cannot be right gives way"},
        {file + wrong, "DAT\n17\n65\n", 6, true, true, "one below that cannot be right is no other"},
        {wrong + wrong, "DAT\n17\n65\n300\n66\n", 6, false, true, "none can be right: the first, refused"},
        {empty_input + file, "TXT\n0\n", 6, true, false, "the empty input's single 0 is accepted"},
        {wrong + empty_input, "TXT\n0\n", second, true, false, "and is given way to"},
        {no_values + file, "DAT\n", 2, true, false, "no value: nothing to refuse, nothing to give up"},
    };
    for (const Case& c : cases) {
        const ArmourRead r = read_armour(c.armour);
        EXPECT_EQ(read(test::kNew), c.expected) << c.what;
        EXPECT_EQ(r.reading.line(), c.line) << c.what;
        EXPECT_EQ(r.decipherable, c.decipherable) << c.what;
        EXPECT_EQ(r.only, c.only) << c.what;
    }
}

// However many armours, what is kept of them is bounded; the next ones are
// found by surveying again from where the first ones end.
TEST_F(ArmourChoiceTest, ManyArmoursAreSurveyedInTurns) {
    std::string text;
    for (unsigned i = 0; i < 20; ++i) text += "---ID1\n" + std::to_string(1 + 16 * (i % 16)) + "  65  \n";
    const ArmourRead r = read_armour(text);
    EXPECT_EQ(r.reading.line(), 1u);
    EXPECT_FALSE(r.only);
    const ArmourSurveyResult& first = r.survey;
    ASSERT_EQ(first.accepted_count, ArmourSurveyResult::kRemembered);
    EXPECT_TRUE(first.more);
    for (std::size_t i = 0; i < first.accepted_count; ++i) EXPECT_EQ(first.accepted[i].start, 2 * i);

    InputFile in;
    ASSERT_TRUE(in.open(test::kArmour));
    const ArmourSurveyResult next = survey_armours(in, first.accepted[first.accepted_count - 1].start + 1);
    ASSERT_EQ(next.accepted_count, ArmourSurveyResult::kRemembered);
    EXPECT_EQ(next.accepted[0].start, 16u);
    EXPECT_TRUE(next.more);
}

struct Collected final : ValueSink {
    std::vector<unsigned> values;
    void take(std::span<const unsigned> v) override { values.insert(values.end(), v.begin(), v.end()); }
};

// Each reading the survey names can be read again from the file's start:
// the one INDLAES chose gives what it wrote, the others what they hold.
TEST_F(ArmourChoiceTest, EveryReadingNamedCanBeReadAgain) {
    std::vector<unsigned> values;
    for (unsigned i = 0; i < 60; ++i) values.push_back(i % 2 == 0 ? 177 : 77);
    // Wrapped at 73 with its blanks stripped: only re-joining the cuts
    // repairs it; below it another armour, read literally.
    std::string text = test::armour_of("ID1", values);
    std::string wrapped;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        for (std::size_t at = 0; at == 0 || at < line.size(); at += 73) {
            std::string piece = line.substr(at, 73);
            piece.erase(piece.find_last_not_of(' ') + 1);
            wrapped += piece + "\n";
        }
        start = end + 1;
    }
    const ArmourRead r = read_armour(wrapped + test::armour_of("ID0", {17, 65}));
    EXPECT_EQ(r.reading.kind, ReadingKind::rejoined_cuts);
    EXPECT_FALSE(r.only);
    ASSERT_TRUE(r.survey.first.has_value());
    ASSERT_EQ(r.survey.accepted_count, 2u);

    auto again = [&](const ReadingName& name) {
        InputFile in;
        EXPECT_TRUE(in.open(test::kArmour));
        Collected sink;
        stream_reading(in, name, sink);
        return sink.values;
    };
    EXPECT_EQ(again(r.reading), values);
    EXPECT_EQ(test::values_of(read(test::kNew)), values);
    const ArmourJudgement& other = r.survey.accepted[1];
    EXPECT_EQ(other.chosen(), ReadingKind::literal);
    EXPECT_EQ(again(other.name(ReadingKind::literal)), (std::vector<unsigned>{17, 65}));
    EXPECT_EQ(again(other.name(ReadingKind::digit_runs)), (std::vector<unsigned>{17, 65}));
    // The literal reading of the wrapped armour runs on to the closing rule
    // and holds other values; digit runs split the cut groups.
    const ArmourJudgement& first = *r.survey.first;
    EXPECT_FALSE(first.verdict(ReadingKind::literal).sound);
    EXPECT_FALSE(first.verdict(ReadingKind::digit_runs).sound);
    EXPECT_EQ(again(first.name(ReadingKind::digit_runs)).size(),
              first.verdict(ReadingKind::digit_runs).values);
}

}  // namespace
}  // namespace lyn
