#include "formats/armour_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "formats/armour_writer.h"
#include "support/operation_fixture.h"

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
        EXPECT_TRUE(INDLAES(screen));
        return read(test::kNew);
    }
};

const std::string kExample = armour_text("ID0", "97  70  65  77  \n");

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
    const std::string rule61 = std::string(61, '-');
    const std::string end = closing_rule() + "\n";
    struct Case {
        std::string armour;
        std::string expected;
        const char* what;
    };
    const Case cases[] = {
        {"anything\n\n--x\nmore text 12 34\n" + rule61 + "ID0\n1   2   \n" + end, "TXT\n1\n2\n",
         "lines before the rule are skipped"},
        {armour_text("ID1", "1   \n"), "DAT\n1\n", "ID1 gives DAT"},
        {armour_text("XYZ", "1   \n"), "DAT\n1\n", "any other tag gives DAT"},
        {"---\n1   \n" + end, "DAT\n1\n", "a line of three dashes opens with tag ---"},
        {"---ID0\n1   \n" + end, "TXT\n1\n", "a short rule ending in ID0"},
        {rule61 + "ID0 \n1   \n" + end, "DAT\n1\n", "the tag is the last three characters"},
        {rule61 + "ID0\r\n97  70  \r\n" + closing_rule() + "\r\nKodet besked slut!\r\n", "TXT\n97\n70\n",
         "CR LF lines"},
        {rule61 + "ID0\r97  \r" + closing_rule() + "\r", "TXT\n97\n", "lone CR lines"},
        {armour_text("ID0", "1   \n\n2   \n\n\n3   \n"), "TXT\n1\n2\n3\n", "empty lines among data"},
        {armour_text("ID0", "1   \n\n"), "TXT\n1\n", "an empty line before the closing rule"},
        {armour_text("ID0", "    1   \n"), "TXT\n0\n1\n", "four blanks give 0"},
        {armour_text("ID0", "-5  0065\n"), "TXT\n5\n65\n", "only the digits count"},
        {armour_text("ID0", "a1b2XXXX\n"), "TXT\n12\n0\n", "letters are dropped"},
        {armour_text("ID0", "12  3\n"), "TXT\n12\n", "a lone last character is ignored"},
        {armour_text("ID0", "12  34\n"), "TXT\n12\n34\n", "a last group of two is taken"},
        {armour_text("ID0", "12  345\n"), "TXT\n12\n345\n", "a last group of three is taken"},
        {armour_text("ID0", "9999\n"), "TXT\n9999\n", "four digits"},
        {kExample + rule61 + "ID1\n5   \n" + end, "TXT\n97\n70\n65\n77\n",
         "lines after the closing rule are never read"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_armour(c.armour), c.expected) << c.what;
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

TEST_F(IndlaesTest, MissingOrImperfectClosingRuleReadsTheTrailer) {
    // "Kodet besked slut!" gives five groups, the "Genereret ..." line twelve
    // (the digits of "8.0U" give 80), "STOP" one.
    const std::vector<unsigned> trailer = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0};
    const std::vector<unsigned> data = {97, 70, 65, 77};
    auto expected = [&](unsigned rule_groups) {
        std::vector<unsigned> v = data;
        v.insert(v.end(), rule_groups, 0);
        v.insert(v.end(), trailer.begin(), trailer.end());
        return intermediate("TXT", v);
    };
    const std::string line = "97  70  65  77  \n";
    EXPECT_EQ(read_armour(with_closing(line, "")), expected(0)) << "missing";
    EXPECT_EQ(read_armour(with_closing(line, closing_rule() + " \n")), expected(16)) << "trailing blank";
    EXPECT_EQ(read_armour(with_closing(line, std::string(63, '-') + "\n")), expected(16)) << "63 dashes";
    EXPECT_EQ(read_armour(with_closing(line, std::string(65, '-') + "\n")), expected(16)) << "65 dashes";
}

TEST_F(IndlaesTest, ScreenLabelSpinnerAndFinalLineEnd) {
    // One pass per data line: the 1001st pass draws the first mark; the
    // closing rule itself is no pass.
    for (unsigned lines : {1000u, 1001u, 2002u}) {
        std::string data;
        for (unsigned i = 0; i < lines; ++i) data += "5   \n";
        write(test::kArmour, armour_text("ID0", data));
        MemoryConsole screen;
        ASSERT_TRUE(INDLAES(screen));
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
        ASSERT_TRUE(INDLAES(screen));
        EXPECT_EQ(screen.row(1), lines == 999 ? "Indl\xE6ser kodet fil:" : "Indl\xE6ser kodet fil: /")
            << lines;
        EXPECT_EQ(read(test::kNew), intermediate("TXT", std::vector<unsigned>(20 * lines, 65)));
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
        EXPECT_FALSE(INDLAES(screen));
        EXPECT_EQ(screen.row(1), "Indl\xE6ser kodet fil:");
        EXPECT_EQ(screen.row(2), c.message);
        EXPECT_EQ(read(test::kNew), "earlier\n1\n");
    }
    // A directory in place of the armour is no armour.
    std::filesystem::remove(test::kArmour);
    std::filesystem::create_directory(test::kArmour);
    MemoryConsole screen;
    EXPECT_FALSE(INDLAES(screen));
    EXPECT_EQ(screen.row(2), "KODET.TXT Blev ikke Fundet!!");
    EXPECT_EQ(read(test::kNew), "earlier\n1\n");
    EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\n");
}

TEST_F(IndlaesTest, IntermediateThatCannotBeWritten) {
    write(test::kArmour, kExample);
    std::filesystem::create_directory(test::kNew);
    EXPECT_FALSE(INDLAES(console));
    EXPECT_EQ(console.row(2), "NEWFILE.$$$ kunne ikke skrives!!");
    EXPECT_TRUE(std::filesystem::is_directory(test::kNew));
}

TEST_F(IndlaesTest, WrittenThenReadBackGivesTheValues) {
    std::mt19937 rng(20240611);
    for (unsigned top : {255u, 9999u}) {
        for (int round = 0; round < 40; ++round) {
            const unsigned n = round < 4 ? 19 + round : 1 + rng() % 300;  // 19 to 22, then any
            std::vector<unsigned> values;
            for (unsigned i = 0; i < n; ++i) values.push_back(rng() % (top + 1));
            const bool text = round % 2 == 0;
            write(test::kNew, intermediate(text ? "TXT" : "BIN", values));
            ASSERT_TRUE(GENKOD(console));
            ASSERT_TRUE(INDLAES(console));
            ASSERT_EQ(read(test::kNew), intermediate(text ? "TXT" : "DAT", values))
                << "top " << top << " round " << round;
        }
    }
    // Without values the single group 0 comes back.
    write(test::kNew, "TXT\n");
    ASSERT_TRUE(GENKOD(console));
    ASSERT_TRUE(INDLAES(console));
    EXPECT_EQ(read(test::kNew), "TXT\n0\n");
}

}  // namespace
}  // namespace lyn
