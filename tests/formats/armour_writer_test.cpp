/*
 * Runs GENKOD from an intermediate file, a marker line followed by one value a line, to the armour
 * in KODET.TXT, and compares files, console rows and directory listings with exact text. There are
 * two forms: four-column groups, twenty to a line, and the sealed armour, used when the values
 * pair up into bytes that begin with the sealed magic and version 1. The marker decides the tag,
 * not the form. Tests that need an uncommitted file or a line limit pass their own OutputFile to
 * GENKOD; the others go through test::genkod_here.
 */
#include "formats/armour_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cipher/transform.h"
#include "support/operation_fixture.h"
#include "support/sealed_armour.h"
#include "support/sealed_samples.h"

namespace lyn {
namespace {

using test::armour_text;
using test::intermediate;
using test::sealed_armour;

// Adds nothing to its base, which provides the console, the directory and the read and write
// helpers; it gives these tests a suite name of their own.
class GenkodTest : public test::OperationTest {};

std::vector<unsigned> count_up(unsigned n) {
    // Values wrap at 256, so each one fits a four-column group with a blank to spare: the 300th
    // value is 299 % 256 = 43.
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
    // Works only for numbers of up to four digits, as resize would cut a longer one. The writer
    // cuts in the same way, which the case with 12345 shows as 1234.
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
    // The line break comes right after the twentieth group and another one ends the data, so a
    // multiple of twenty leaves an empty line. The tag is ID0 only if the first line is exactly
    // TXT once a CR is dropped; an empty file has no such line and gets ID1.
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
    // The first mark comes at group 1000 and the next 1001 groups later, at 2001, so 2000 groups
    // still show the first one. Both sides of each step are tested.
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
        // Each mark moves the cursor up to the label row once, so counting that move in the
        // transcript gives the number of marks, including those that a later mark has overwritten.
        // The ++p steps past the match just found.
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
    // The file is created but not closed before GENKOD gets it, which has to count as not found,
    // before the existing armour is touched.
    ASSERT_TRUE(unfinished.create(test::kNew));
    unfinished.write("TXT\n1\n");
    EXPECT_FALSE(GENKOD(console, unfinished));
    EXPECT_EQ(console.row(1), "Genkoder: ");
    EXPECT_EQ(console.row(2), "NEWFILE.$$$ Blev ikke Fundet!!");
    EXPECT_EQ(read(test::kArmour), "earlier armour\n");
    unfinished.abandon();
    // Abandoning the file leaves nothing of it in the directory, neither under its final name nor
    // under a temporary one.
    EXPECT_EQ(dir.listing(), "KODET.TXT\n");
}

TEST_F(GenkodTest, ArmourThatCannotBeWritten) {
    write(test::kNew, "TXT\n1\n");
    // A directory under the armour's name makes the write fail on any platform, without relying on
    // file permissions.
    std::filesystem::create_directory(test::kArmour);
    EXPECT_FALSE(test::genkod_here(console));
    EXPECT_EQ(console.row(2), "KODET.TXT kunne ikke skrives!!");
    EXPECT_TRUE(std::filesystem::is_directory(test::kArmour));
    // The intermediate file survives the failure, and no half-written armour is left beside it.
    EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\n");
}

// ---- the sealed armour ----

// A stream with a sealed stream's head: its magic and version 1.
std::string sealed_like(std::size_t size, unsigned seed = 1) {
    std::string stream = test::pattern_stream(size, seed);
    // The size should be at least 9, since a shorter stream would grow to the length of the head.
    // The rest stays pattern bytes, as the armour does not depend on a valid seal.
    stream.replace(0, 9, std::string("LYN-AEAD\x01", 9));
    return stream;
}

// The values of a stream's bytes, as nibble pairs.
std::vector<unsigned> pairs_of(const std::string& stream) {
    std::vector<unsigned> values;
    for (const char c : stream) {
        // Each byte gives two values, NIB1 first. The order matters, because the writer joins them
        // again in pairs to find the stream.
        const NibblePair pair = split_nibbles(static_cast<std::uint8_t>(c));
        values.push_back(pair.NIB1);
        values.push_back(pair.NIB2);
    }
    return values;
}

TEST_F(GenkodTest, SealedStreamGetsTheSealedArmour) {
    // The sizes cover the head alone, two full lines and 17 bytes, and streams of many runs: 40000
    // bytes make 1000 data lines, or 62 full runs and 8 lines more.
    for (const std::size_t size : {9u, 97u, 3000u, 40000u}) {
        const std::string stream = sealed_like(size, static_cast<unsigned>(size));
        for (const char* marker : {"TXT", "DAT", "EXE"}) {
            write(test::kNew, intermediate(marker, pairs_of(stream)));
            ASSERT_TRUE(test::genkod_here(console)) << size << marker;
            // Comparing with a std::string compares the text of the marker, not two pointers. Only
            // TXT sets the flag for the tag; DAT and EXE get the sealed form all the same.
            EXPECT_EQ(read(test::kArmour), sealed_armour(stream, marker == std::string("TXT")))
                << size << marker;
        }
    }
}

// A line that is no plain value line counts as the value its group would
// show: the same stream.
TEST_F(GenkodTest, HandEditedLinesThatGiveTheSameValues) {
    const std::string stream = sealed_like(300);
    std::vector<std::string> lines;
    for (const unsigned v : pairs_of(stream)) lines.push_back(std::to_string(v));
    // The edited lines lie behind the 18 values of the head and fall on first and second values of
    // pairs alike.
    lines[20] = "0" + lines[20];
    lines[41] = "+" + lines[41];
    lines[60] = "  " + lines[60];
    lines[81] = lines[81] + "\r";  // CR LF
    // Two hex digits are enough because a value from a pair is below 256; 75, for example, becomes
    // 0x4b.
    lines[100] = "0x" + [](unsigned v) {
        const char* hex = "0123456789abcdef";
        return std::string{hex[v / 16], hex[v % 16]};
    }(static_cast<unsigned>(std::stoul(lines[100])));
    std::string file = "TXT\n";
    for (const std::string& line : lines) file += line + "\n";
    write(test::kNew, file.substr(0, file.size() - 1));  // no line end after the last
    ASSERT_TRUE(test::genkod_here(console));
    EXPECT_EQ(read(test::kArmour), sealed_armour(stream, true));
}

// Anything that is not a well-formed sealed stream gets the old armour,
// byte for byte, also when that shows only at the end.
TEST_F(GenkodTest, OldArmourForEverythingElse) {
    // 100000 bytes make 200000 values, so a flaw in the last one shows only after the writer has
    // seen a long run of good pairs.
    const std::vector<unsigned> sealed = pairs_of(sealed_like(100000));
    const auto with = [&](std::size_t at, unsigned value) {
        std::vector<unsigned> v = sealed;
        v[at] = value;
        return v;
    };
    const auto plus = [&](std::vector<unsigned> v, unsigned value) {
        v.push_back(value);
        return v;
    };
    const auto stream_of = [](std::string s) { return pairs_of(s); };
    struct Case {
        std::vector<unsigned> values;
        const char* what;
    };
    // Each case breaks one condition of the sealed form: an even count, values that belong to a
    // pair, the magic, and a version byte of 1. The explicit length 9 keeps the zero byte of
    // version 0, which would otherwise end the string early.
    const Case cases[] = {
        {plus(sealed, 65), "an odd count"},
        {with(sealed.size() - 1, 300), "a value above 255 at the end"},
        {with(sealed.size() - 2, 66), "a first value that is no pair's at the end"},
        {with(sealed.size() - 1, 81), "a second value that is no pair's at the end"},
        {with(0, 65), "the magic changed"},
        {stream_of(std::string("LYN-AEAD\x02", 9) + "more"), "a newer version"},
        {stream_of(std::string("LYN-AEAD\x00", 9) + "more"), "version 0"},
        {stream_of("LYN-AEAD"), "the magic alone"},
        {stream_of("plain old cipher bytes"), "old cipher bytes"},
        {{}, "no values"},
    };
    for (const Case& c : cases) {
        write(test::kNew, intermediate("TXT", c.values));
        ASSERT_TRUE(test::genkod_here(console)) << c.what;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two armours of several
        // hundred thousand characters.
        EXPECT_TRUE(read(test::kArmour) == test::armour_of("ID0", c.values)) << c.what;
    }
    // Lines whose groups hold no plain value: an empty line, a negative one.
    for (const std::string& odd : {std::string(""), std::string("-5")}) {
        std::string file = intermediate("DAT", sealed);
        // A value line has at most three digits and its line end, so the last 20 characters are
        // sure to contain a line end. The position after it is the start of a line, and no value
        // is split.
        const std::size_t at = file.find('\n', file.size() - 20) + 1;
        file.insert(at, odd + "\n");
        write(test::kNew, file);
        ASSERT_TRUE(test::genkod_here(console)) << odd;
        const std::string armour = read(test::kArmour);
        // The first 100 characters lie within the opening text, ahead of the tag line, so the
        // empty data passed here does not matter.
        EXPECT_TRUE(armour.starts_with(armour_text("ID1", "").substr(0, 100))) << odd;
        // Padded to four columns, a lone 0 is followed by three blanks. That keeps the search from
        // matching the end of a group such as 70, which has only two.
        std::string group = odd.empty() ? "0" : odd;
        group.resize(4, ' ');
        EXPECT_NE(armour.find(group), std::string::npos) << odd;
    }
}

TEST_F(GenkodTest, SealedStreamTooLargeForItsSlotsIsRefused) {
    const std::string stream = sealed_like(81);
    write(test::kArmour, "earlier armour\n");
    write(test::kNew, intermediate("TXT", pairs_of(stream)));
    const std::string content = read(test::kNew);
    OutputFile written;
    ASSERT_TRUE(written.create(test::kNew));
    written.write(content);
    ASSERT_TRUE(written.close());
    // The 81st byte needs a third line. A sealed stream over the limit is refused outright; it
    // does not fall back to the groups of the old armour.
    EXPECT_FALSE(GENKOD(console, written, std::nullopt, 2));  // two data lines: 80 bytes
    EXPECT_EQ(console.row(2), "Beskeden er for stor til KODET.TXT!!");
    EXPECT_EQ(read(test::kArmour), "earlier armour\n");
    EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\n");

    // Cutting the same stream to 80 bytes keeps its head and fills both lines exactly, so the
    // limit itself is still allowed.
    write(test::kNew, intermediate("TXT", pairs_of(stream.substr(0, 80))));
    OutputFile fits;
    ASSERT_TRUE(fits.create(test::kNew));
    // Reading the file after create relies on the earlier content staying in place under this name
    // until close.
    fits.write(read(test::kNew));
    ASSERT_TRUE(fits.close());
    MemoryConsole screen;
    EXPECT_TRUE(GENKOD(screen, fits, std::nullopt, 2));
    EXPECT_EQ(read(test::kArmour), sealed_armour(stream.substr(0, 80), true));
}

// A mark for every 1001 values, as for the groups of the old armour.
TEST_F(GenkodTest, SealedArmourSpinnerAsForGroups) {
    // A byte gives two values, so 500 bytes reach the mark at 1000 values. 1000 bytes stop at
    // 2000, one short of the second mark, and 1001 bytes pass it.
    for (const auto& [bytes, label_row] :
         {std::pair{499u, "Genkoder: "}, std::pair{500u, "Genkoder: /"}, std::pair{1000u, "Genkoder: /"},
          std::pair{1001u, "Genkoder: |"}}) {
        MemoryConsole screen;
        write(test::kNew, intermediate("TXT", pairs_of(sealed_like(bytes))));
        ASSERT_TRUE(test::genkod_here(screen));
        EXPECT_EQ(screen.row(1), label_row) << bytes;
        EXPECT_EQ(screen.cursor_row(), 2);
        EXPECT_EQ(screen.cursor_column(), 1);
    }
}

// The stored armour: made once by this writer from a sealed stream with the
// cheapest limits, so that later versions are shown to read what this one
// wrote, and to write it again byte for byte.
const std::string kStoredPlain = [] {
    // This text must stay exactly as it is: the stored armour was sealed from it, and a single
    // changed character would make the comparison fail.
    std::string plain;
    for (int i = 1; i <= 16; ++i)
        plain += "Brev " + std::to_string(i) +
                 ": et forseglet brev i den anden form, skrevet een gang og gemt, saa senere udgaver kan "
                 "laese det.\n";
    return plain;
}();

TEST_F(GenkodTest, StoredSealedArmourReadsAndIsWrittenByteForByte) {
    // Binary mode keeps the line ends as stored, which a comparison byte for byte depends on.
    std::ifstream in(LYNDRAVEL_TESTS_DIR "/formats/data/sealed_armour_form2.txt", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(stored.empty());
    const test::SealedRead back = test::read_sealed(stored);
    ASSERT_TRUE(back.sound());
    EXPECT_EQ(back.tag, '0');
    // The passphrase has letters outside ASCII, so its bytes depend on the encoding of this source
    // file. Saving the file in another encoding would make the stored message fail to open.
    const test::Opened opened = test::open_text("Fyrtårnet på Skagen", back.stream);
    EXPECT_EQ(opened.outcome, SealOutcome::ok);
    EXPECT_EQ(opened.plain, kStoredPlain);

    // The stream taken from the armour is written again, not a new seal of the text, so the result
    // depends on the writer alone. TXT matches the tag 0 found above.
    write(test::kNew, intermediate("TXT", pairs_of(back.stream)));
    ASSERT_TRUE(test::genkod_here(console));
    EXPECT_TRUE(read(test::kArmour) == stored);
}

}  // namespace
}  // namespace lyn
