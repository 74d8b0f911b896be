/*
 * Runs MAKEDATA and CONVDATA on real files with a scripted console, then checks the files, the
 * screen rows and the keys left over. The exporter turns the value lines of the intermediate file
 * into bytes of a data file; the importer turns bytes back into value lines and writes the armour
 * as well. State passes between steps through fixed file names: kNew is the exporter's input and
 * the importer's output, so one conversion can feed the next. A completed run takes a file name,
 * an Enter and one key for the closing wait.
 */
#include "operations/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cipher/transform.h"
#include "operations/file_codec.h"
#include "support/operation_fixture.h"
#include "support/sealed_armour.h"

namespace lyn {
namespace {

using test::armour_of;
using test::enciphered;
using test::intermediate;

// Both helpers write their input first and return what they read back from disk, so calls can be
// chained. Note the side effects: make leaves its argument in kNew, convert replaces kNew and the
// armour, and both overwrite d.bin.
class DataFileTest : public test::OperationTest {
protected:
    // MAKEDATA on the intermediate file `content`; returns the data file.
    std::string make(const std::string& content) {
        write(test::kNew, content);
        MemoryConsole screen;
        screen.type("d.bin\rx");
        EXPECT_EQ(MAKEDATA(screen), Outcome::done);
        EXPECT_EQ(read(test::kNew), content);  // left as it was
        return read("d.bin");
    }
    // CONVDATA on the data file `content`; returns the intermediate file.
    std::string convert(const std::string& content) {
        write("d.bin", content);
        MemoryConsole screen;
        screen.type("d.bin\rx");
        EXPECT_EQ(CONVDATA(screen), Outcome::done);
        return read(test::kNew);
    }
};

// Values are taken in pairs, so the place of a blank line matters: before the first value or
// inside a pair it is skipped, but after a full pair it opens a new one that reads as 0 and 0. An
// odd count is completed with 0. A value keeps its low eight bits: 300 - 256 = 44, which is 0x2C.
TEST_F(DataFileTest, ExporterBytes) {
    struct Case {
        std::string intermediate;
        std::string data;
        const char* what;
    };
    // Strings holding a zero byte are built with an explicit length; from the bare literal, the
    // bytes 1, 2, 3, 0 would be compared as three bytes.
    const Case cases[] = {
        {"TXT\n97\n70\n65\n77\n", "aFAM", "the example"},
        {"TXT\n", "", "marker only: an empty data file"},
        {"TXT\n\n\n", "", "marker and blank lines: no value either"},
        {"DAT\r\n \t\r\n\x1a\n  ", "", "blanks, control bytes and CR LF: no value"},
        {"", "", "empty file"},
        {"TXT\n1\n2\n3\n", std::string("\x01\x02\x03\x00", 4), "three values: last 0"},
        {"TXT\n300\n5\n", "\x2C\x05", "300 writes 44"},
        {"DAT\n10\n\n13\n", "\n\r", "an empty line is skipped"},
        {"DAT\n\n\n65\n66\n", "AB", "blank lines before the values"},
        {"DAT\n65\n66\n\n", std::string("AB\x00\x00", 4), "a blank line after the values: a pair of 0"},
        {"BIN\nabc\n66\n", std::string("\x00\x42", 2), "a malformed value is 0"},
    };
    // The first case leaves "aFAM" in d.bin, so the empty results that follow also show that old
    // content is dropped.
    for (const Case& c : cases) EXPECT_EQ(make(c.intermediate), c.data) << c.what;
}

TEST_F(DataFileTest, ImporterValuesAndArmour) {
    struct Case {
        std::string data;
        std::vector<unsigned> values;
        const char* what;
    };
    // The literal with 26 is split because "\x1ab" would be read as one hex escape. An odd count
    // is not completed here: three bytes give three values.
    const Case cases[] = {
        {"aFAM", {97, 70, 65, 77}, "the example"},
        {"", {}, "an empty data file gives no value"},
        {"\r\n", {13, 10}, "line ends are ordinary bytes"},
        {"a\x1a"
         "b",
         {97, 26, 98},
         "a 26 in the middle goes on"},
        {std::string("\x00\xFF", 2), {0, 255}, "0 and 255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.data), intermediate("DAT", c.values)) << c.what;
        EXPECT_EQ(read(test::kArmour), armour_of("ID1", c.values)) << c.what;
    }
    EXPECT_EQ(read("d.bin"), std::string("\x00\xFF", 2));  // left as it was
}

// The exporter's counter goes by pairs: 1000 pairs, which are 2000 values, leave the label bare,
// and pair 1001 draws the first mark.
TEST_F(DataFileTest, ExporterScreenAndSpinner) {
    struct Case {
        unsigned pairs;
        const char* label_row;
    };
    for (const Case& c : {Case{1000, "Genkoder: "}, Case{1001, "Genkoder: /"}}) {
        write(test::kNew, intermediate("TXT", std::vector<unsigned>(2 * c.pairs, 65)));
        MemoryConsole screen;
        screen.type("d.bin\rx");
        EXPECT_EQ(MAKEDATA(screen), Outcome::done);
        EXPECT_EQ(screen.row(1), "");
        EXPECT_EQ(screen.row(2), "Indtast Fil  : d.bin");
        EXPECT_EQ(screen.row(3), c.label_row);
        EXPECT_EQ(screen.row(4), "");
        EXPECT_EQ(screen.row(5), "Omkodning f\x91rdig. Tryk en tast");
        EXPECT_EQ(screen.cursor_row(), 6);
        EXPECT_EQ(screen.keys_left(), 0u);
        EXPECT_EQ(read("d.bin"), std::string(2 * c.pairs, 'A'));
    }
}

// The importer counts bytes and draws its first mark at byte 1001. The armour writer has its own
// counter and marks its 1000th group, so row 4 is the same in both cases while row 3 differs. That
// extra row moves the closing line to row 6.
TEST_F(DataFileTest, ImporterScreenAndSpinner) {
    struct Case {
        unsigned bytes;
        const char* label_row;
    };
    for (const Case& c : {Case{1000, "Forbereder: "}, Case{1001, "Forbereder: /"}}) {
        write("d.bin", std::string(c.bytes, 'A'));
        MemoryConsole screen;
        screen.type("d.bin\rx");
        EXPECT_EQ(CONVDATA(screen), Outcome::done);
        EXPECT_EQ(screen.row(2), "Indtast Fil  : d.bin");
        EXPECT_EQ(screen.row(3), c.label_row);
        EXPECT_EQ(screen.row(4), "Genkoder: /");  // 1000 groups and more
        EXPECT_EQ(screen.row(5), "");
        EXPECT_EQ(screen.row(6), "Omkodning f\x91rdig. Tryk en tast");
        EXPECT_EQ(screen.keys_left(), 0u);
    }
}

TEST_F(DataFileTest, ExportThenImportGivesTheValuesBack) {
    write("in.txt", test::all_bytes());
    ASSERT_EQ(KODFIL(console, "key", "in.txt"), Outcome::done);
    const std::vector<unsigned> values = enciphered(test::all_bytes(), "key");
    ASSERT_EQ(read(test::kNew), intermediate("TXT", values));
    make(read(test::kNew));
    // The values return unchanged but the marker does not: the data file carries no marker, so TXT
    // becomes DAT and the armour's tag is ID1.
    EXPECT_EQ(convert(read("d.bin")), intermediate("DAT", values));
    EXPECT_EQ(read(test::kArmour), armour_of("ID1", values));
    // The file decoder takes the data content back.
    MemoryConsole dec;
    // The decoder reads the armour that convert has just written, not the one KODFIL left, so this
    // covers the whole way round.
    ASSERT_EQ(DEKODFIL(dec, "key", "out"), Outcome::done);
    EXPECT_EQ(read("out"), test::all_bytes());
}

// The exporter works from the intermediate file alone. DEKODFIL fills it with the armour's values;
// had the exporter gone back to the replaced armour, d.bin would hold the bytes 1 and 2.
TEST_F(DataFileTest, ExporterAfterADecoderTakesWhatTheReaderWrote) {
    write(test::kArmour, armour_of("ID0", {97, 70, 65, 77}));
    ASSERT_EQ(DEKODFIL(console, "k", "out"), Outcome::done);
    write(test::kArmour, armour_of("ID0", {1, 2}));  // not read by the exporter
    MemoryConsole screen;
    screen.type("d.bin\rx");
    EXPECT_EQ(MAKEDATA(screen), Outcome::done);
    EXPECT_EQ(read("d.bin"), "aFAM");
}

TEST_F(DataFileTest, FilesThatCannotBeRead) {
    // The importer's data file.
    write(test::kNew, "earlier\n");
    // Old text in both outputs shows that the importer finds its input missing before it touches
    // either of them.
    write(test::kArmour, "earlier armour\n");
    console.type("nothing.bin\rxy");
    EXPECT_EQ(CONVDATA(console), Outcome::failed);
    EXPECT_EQ(console.row(2), "Indtast Fil  : nothing.bin");
    EXPECT_EQ(console.row(3), "nothing.bin Blev ikke Fundet!!");
    EXPECT_EQ(console.keys_left(), 1u);
    EXPECT_EQ(read(test::kNew), "earlier\n");
    EXPECT_EQ(read(test::kArmour), "earlier armour\n");

    // The exporter's intermediate file.
    std::filesystem::remove(test::kNew);
    // The exporter asks for the name first, and the message names the intermediate file, not
    // d.bin. One of the two extra keys answers the wait, and d.bin must not be created.
    MemoryConsole screen;
    screen.type("d.bin\rxy");
    EXPECT_EQ(MAKEDATA(screen), Outcome::failed);
    EXPECT_EQ(screen.row(3), "NEWFILE.$$$ Blev ikke Fundet!!");
    EXPECT_EQ(screen.keys_left(), 1u);
    EXPECT_FALSE(exists("d.bin"));
    EXPECT_EQ(dir.listing(), "KODET.TXT\n");
}

// A sealed stream through a data file and back: the sealed armour of the
// same records, tagged as a file.
TEST_F(DataFileTest, SealedStreamThroughADataFileKeepsItsArmour) {
    std::string stream = test::pattern_stream(5000, 3);
    // Nine bytes replace nine, so the stream keeps its length; the explicit count states that the
    // final byte 1 belongs to them.
    stream.replace(0, 9, std::string("LYN-AEAD\x01", 9));
    std::vector<unsigned> values;
    for (const char c : stream) {
        // Each byte gives two values, high part first, the order in which the decoder pairs them.
        const NibblePair pair = split_nibbles(static_cast<std::uint8_t>(c));
        values.push_back(pair.NIB1);
        values.push_back(pair.NIB2);
    }
    const std::string sealed = intermediate("TXT", values);
    write(test::kNew, sealed);
    ASSERT_TRUE(test::genkod_here(console));
    EXPECT_EQ(read(test::kArmour), test::sealed_armour(stream, true));

    const std::string data = make(sealed);
    EXPECT_EQ(convert(data), intermediate("DAT", values));
    // The flag is true for the armour made under the TXT marker and false here, after the import
    // has set DAT.
    EXPECT_EQ(read(test::kArmour), test::sealed_armour(stream, false));
    // Exporting the imported file gives the same bytes, since the marker line never enters the
    // data.
    EXPECT_EQ(make(read(test::kNew)), data);
}

}  // namespace
}  // namespace lyn
