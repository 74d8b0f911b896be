#include "formats/armour_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/operation_fixture.h"

namespace lyn {
namespace {

using test::armour_text;
using test::intermediate;

class GenkodTest : public test::OperationTest {};

std::vector<unsigned> count_up(unsigned n) {
    std::vector<unsigned> v;
    for (unsigned i = 0; i < n; ++i) v.push_back(i % 256);
    return v;
}

TEST_F(GenkodTest, ExampleByteForByte) {
    write(test::kNew, "TXT\n97\n70\n65\n77\n");
    ASSERT_TRUE(test::genkod_here(console));
    EXPECT_EQ(read(test::kArmour),
              "Kopier ALT fra og med denne linje indtil STOP\n"
              "\n"
              "Denne besked er kodet med Lyndravel 8.0U\n"
              "\n"
              "Kodet besked Start!\n"
              "-------------------------------------------------------------ID0\n"
              "97  70  65  77  \n"
              "----------------------------------------------------------------\n"
              "Kodet besked slut!\n"
              "\n"
              "Genereret med Lyndravel 8.0U lavet af Pirvaneth\n"
              "\n"
              "STOP\n");
    // The intermediate file is left for later operations.
    EXPECT_EQ(read(test::kNew), "TXT\n97\n70\n65\n77\n");
    EXPECT_EQ(console.row(1), "Genkoder: ");
    EXPECT_EQ(console.cursor_row(), 2);
    EXPECT_EQ(console.cursor_column(), 1);
}

TEST_F(GenkodTest, GroupsLinesAndTags) {
    auto groups = [](unsigned from, unsigned n) {
        std::string s;
        for (unsigned i = from; i < from + n; ++i) {
            std::string g = std::to_string(i);
            g.resize(4, ' ');
            s += g;
        }
        return s;
    };
    struct Case {
        std::string input;
        const char* tag;
        std::string data;
        const char* what;
    };
    const Case cases[] = {
        {"TXT\n", "ID0", "\n", "marker only: no group, one empty data line"},
        {"", "ID1", "\n", "empty file"},
        {intermediate("TXT", count_up(19)), "ID0", groups(0, 19) + "\n", "19 values"},
        {intermediate("TXT", count_up(20)), "ID0", groups(0, 20) + "\n\n", "20 values: empty line"},
        {intermediate("TXT", count_up(21)), "ID0", groups(0, 20) + "\n20  \n", "21 values"},
        {intermediate("TXT", count_up(40)), "ID0", groups(0, 20) + "\n" + groups(20, 20) + "\n\n",
         "40 values"},
        {"TXT\n065\n-5\n12345\n", "ID0", "65  -5  1234\n", "value lines 065, -5, 12345"},
        {"TXT\nabc\n+7\n\n", "ID0", "0   7   0   \n", "malformed, plus sign, empty line"},
        {"TXT\n7\n\n", "ID0", "7   0   \n", "a final empty line is one more group"},
        {"TXT\r\n9\r\n", "ID0", "9   \n", "CR LF lines"},
        {"DAT\n1\n", "ID1", "1   \n", "DAT"},
        {"txt\n1\n", "ID1", "1   \n", "lower-case txt"},
        {"EXE\n1\n", "ID1", "1   \n", "a file ending"},
        {"TXT \n1\n", "ID1", "1   \n", "TXT and a blank"},
        {"TXTA\n1\n", "ID1", "1   \n", "a longer marker"},
        {"\n1\n", "ID1", "1   \n", "an empty marker"},
    };
    for (const Case& c : cases) {
        write(test::kNew, c.input);
        ASSERT_TRUE(test::genkod_here(console)) << c.what;
        EXPECT_EQ(read(test::kArmour), armour_text(c.tag, c.data)) << c.what;
    }
}

TEST_F(GenkodTest, SpinnerFirstMarkAtThe1000thGroup) {
    struct Case {
        unsigned values;
        const char* label_row;
        int moves;
    };
    const Case cases[] = {
        {999, "Genkoder: ", 0},
        {1000, "Genkoder: /", 1},
        {2000, "Genkoder: /", 1},
        {2001, "Genkoder: |", 2},
    };
    for (const Case& c : cases) {
        MemoryConsole screen;
        write(test::kNew, intermediate("TXT", count_up(c.values)));
        ASSERT_TRUE(test::genkod_here(screen));
        EXPECT_EQ(screen.row(1), c.label_row) << c.values;
        EXPECT_EQ(screen.cursor_row(), 2) << c.values;
        EXPECT_EQ(screen.cursor_column(), 1) << c.values;
        std::size_t moves = 0;
        for (std::size_t p = 0; (p = screen.transcript().find("<up 11>", p)) != std::string::npos; ++p)
            ++moves;
        EXPECT_EQ(moves, static_cast<std::size_t>(c.moves)) << c.values;
    }
}

TEST_F(GenkodTest, LabelContinuesTheRowWhereTheCursorStands) {
    console.write("abc");
    write(test::kNew, intermediate("TXT", count_up(1000)));
    ASSERT_TRUE(test::genkod_here(console));
    // The mark keeps its fixed column, inside the label.
    EXPECT_EQ(console.row(1), "abcGenkode/: ");
}

TEST_F(GenkodTest, IntermediateFileNeverCommittedLeavesArmourAlone) {
    write(test::kArmour, "earlier armour\n");
    OutputFile unfinished;
    ASSERT_TRUE(unfinished.create(test::kNew));
    unfinished.write("TXT\n1\n");
    EXPECT_FALSE(GENKOD(console, unfinished));
    EXPECT_EQ(console.row(1), "Genkoder: ");
    EXPECT_EQ(console.row(2), "NEWFILE.$$$ Blev ikke Fundet!!");
    EXPECT_EQ(read(test::kArmour), "earlier armour\n");
    unfinished.abandon();
    EXPECT_EQ(dir.listing(), "KODET.TXT\n");
}

TEST_F(GenkodTest, ArmourThatCannotBeWritten) {
    write(test::kNew, "TXT\n1\n");
    std::filesystem::create_directory(test::kArmour);
    EXPECT_FALSE(test::genkod_here(console));
    EXPECT_EQ(console.row(2), "KODET.TXT kunne ikke skrives!!");
    EXPECT_TRUE(std::filesystem::is_directory(test::kArmour));
    EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\n");
}

}  // namespace
}  // namespace lyn
