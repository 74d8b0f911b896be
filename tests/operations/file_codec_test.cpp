/*
 * Runs KODFIL and DEKODFIL on real files and checks the files, the screen and the keys taken.
 * Enciphering turns each input byte into two values, writes them line by line to NEWFILE.$$$ under
 * a type marker, and builds the armour KODET.TXT from them. Deciphering goes the other way: armour
 * to intermediate file to output. The decoder settles whether the armour can be read before it
 * asks for a key or touches the output, and several tests depend on that order. Tests that run
 * more than one operation use separate consoles, so rows and keys are counted afresh.
 */
#include "operations/file_codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "operations/data_file.h"
#include "support/armour_damage.h"
#include "support/operation_fixture.h"

namespace lyn {
namespace {

using test::armour_of;
using test::enciphered;
using test::intermediate;
using test::values_of;

// The start of the notice about several armours. Tests append the line number and the ending,
// which is spelt differently on a UTF-8 console.
const std::string kSeveral = "KODET.TXT har flere kodede beskeder; beskeden fra linje ";

// round_trip leaves its intermediate file and armour behind and returns the content of `out`. An
// empty key would bring up a prompt with nothing typed to answer it, so callers pass a real one.
class FileCodecTest : public test::OperationTest {
protected:
    // Enciphers `content` under `name` and deciphers it into `out`.
    std::string round_trip(const std::string& name, const std::string& content, const std::string& key,
                           const std::string& out = "back.out") {
        write(name, content);
        MemoryConsole enc;
        EXPECT_EQ(KODFIL(enc, key, name), Outcome::done) << name;
        MemoryConsole dec;
        EXPECT_EQ(DEKODFIL(dec, key, out), Outcome::done) << name;
        return read(out);
    }
};

// The marker is the last three characters of the name, with ASCII letters in upper case and blanks
// in front of a shorter name. The dot has no special meaning: "photo.jpeg" gives "PEG" and "x.gz"
// gives ".GZ".
TEST_F(FileCodecTest, TypeMarkers) {
    struct Case {
        const char* name;
        const char* marker;
    };
    // In the last name the digit 1 is written as \x31 because "\xE61" would be read as a single
    // hex escape. Its byte 0xE6 passes through unchanged.
    const Case cases[] = {
        {"notes.txt", "TXT"}, {"NOTES.TXT", "TXT"},  {"notes.TxT", "TXT"}, {"data.bin", "BIN"},
        {"abc", "ABC"},       {"a.c", "A.C"},        {"a", "  A"},         {"ab", " AB"},
        {"README", "DME"},    {"photo.jpeg", "PEG"}, {"dir/x.gz", ".GZ"},  {"f.\xE6\x31z", "\xE6\x31Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(type_marker(c.name), c.marker) << c.name;
}

// The armour keeps less than the marker: TXT becomes ID0, while BIN and a padded "  A" both become
// ID1.
TEST_F(FileCodecTest, MarkerAndTagInTheFiles) {
    struct Case {
        const char* name;
        const char* marker;
        const char* tag;
    };
    for (const Case& c :
         {Case{"notes.TxT", "TXT", "ID0"}, Case{"data.bin", "BIN", "ID1"}, Case{"a", "  A", "ID1"}}) {
        write(c.name, "hi");
        MemoryConsole screen;
        EXPECT_EQ(KODFIL(screen, "k", c.name), Outcome::done);
        const std::vector<unsigned> values = enciphered("hi", "k");
        EXPECT_EQ(read(test::kNew), intermediate(c.marker, values)) << c.name;
        EXPECT_EQ(read(test::kArmour), armour_of(c.tag, values)) << c.name;
    }
}

TEST_F(FileCodecTest, RoundTripOfEveryByteValue) {
    const std::string bytes = test::all_bytes();
    EXPECT_EQ(round_trip("all.bin", bytes, "k"), bytes);
    EXPECT_EQ(round_trip("all.bin", bytes + bytes, std::string(255, '\x9B')), bytes + bytes);
    // A key longer than the file is used only as far as the file goes, here its first character.
    EXPECT_EQ(round_trip("one", "\x7F", "longer key than file"), "\x7F");
}

TEST_F(FileCodecTest, AKeyKeepsItsFirst255Characters) {
    std::string key;
    // The letters make a cut at 255 visible: 255 = 9 * 26 + 21, so character 255 is 'v', while a
    // key that starts again there gives 'a'. The 600 plain bytes run through the cut key twice and
    // into a third pass.
    for (int i = 0; i < 300; ++i) key += static_cast<char>('a' + i % 26);
    const std::string plain(600, '\x55');
    write("in.bin", plain);
    ASSERT_EQ(KODFIL(console, key, "in.bin"), Outcome::done);
    EXPECT_EQ(values_of(read(test::kNew)), enciphered(plain, key.substr(0, 255)));
    MemoryConsole dec;
    // The extra text lies past character 255, so the decoder must drop it just as the encoder
    // dropped the last 45 characters.
    ASSERT_EQ(DEKODFIL(dec, key.substr(0, 255) + "ignored", "out"), Outcome::done);
    EXPECT_EQ(read("out"), plain);
}

TEST_F(FileCodecTest, RoundTripOfALargeFileAcrossBuffers) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // 716803 bytes is an odd count, so no even block size divides it and the last block is only
    // partly filled.
    std::string big(700 * 1024 + 3, '\0');
    for (char& c : big) c = static_cast<char>(rng());
    const std::string key = "a much longer key, with an odd length!";
    write("big.dat", big);
    ASSERT_EQ(KODFIL(console, key, "big.dat"), Outcome::done);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of values.
    EXPECT_TRUE(read(test::kNew) == intermediate("DAT", enciphered(big, key)));
    MemoryConsole dec;
    ASSERT_EQ(DEKODFIL(dec, key, "big.out"), Outcome::done);
    EXPECT_TRUE(read("big.out") == big);
}

// Each damage is applied to the same intact armour, so damages do not add up. The sizes run from a
// single pair to an armour of many lines.
TEST_F(FileCodecTest, DamagedArmoursReadBackByteForByte) {
    std::mt19937 rng(11);
    for (const std::size_t size : {1u, 40u, 2999u}) {
        std::string plain(size, '\0');
        for (char& c : plain) c = static_cast<char>(rng());
        write("in.bin", plain);
        MemoryConsole enc;
        ASSERT_EQ(KODFIL(enc, "nøgle", "in.bin"), Outcome::done);
        const std::string armour = read(test::kArmour);
        for (const test::Damage& damage : test::repairable_damages()) {
            write(test::kArmour, damage.apply(armour));
            MemoryConsole dec;
            ASSERT_EQ(DEKODFIL(dec, "nøgle", "out.bin"), Outcome::done) << damage.name << " " << size;
            EXPECT_TRUE(read("out.bin") == plain) << damage.name << " " << size;
            EXPECT_EQ(dec.row(1), "Indl\xE6ser kodet fil:");
            EXPECT_EQ(dec.row(2), "");
            // A quoted older armour above is another one that could be read.
            const bool older = std::string_view(damage.name).starts_with("QuotedOlderArmour");
            EXPECT_EQ(dec.row(4), older ? kSeveral + "21 er laest." : "") << damage.name;
        }
    }
    EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\nin.bin\nout.bin\n");  // no temporary left
}

// Ten bytes whose last pair's first value is 177, hard-wrapped at 73
// columns with the trailing blanks stripped: "1" ends one line, "77" begins
// the next.
TEST_F(FileCodecTest, AGroupCutByAHardWrapIsJoinedAgain) {
    std::string plain = "abcdefghi?";
    // The XOR with the one-letter key cancels in the encoder, which leaves 0x75 as the combined
    // byte.
    plain[9] = static_cast<char>(0x75 ^ 'k');  // enciphered: 0x75, stored as 177 and 70
    write("in.bin", plain);
    ASSERT_EQ(KODFIL(console, "k", "in.bin"), Outcome::done);
    // Byte 9 fills values 18 and 19, two values to a byte counted from 0.
    ASSERT_EQ(values_of(read(test::kNew))[18], 177u);
    std::string armour = read(test::kArmour);
    const std::size_t data = armour.find("ID1\n") + 4;
    const std::string line = armour.substr(data, 80);
    // Groups are four columns wide, so value 18 starts at column 18 * 4 = 72, and a cut after 73
    // columns falls behind its first digit.
    ASSERT_EQ(line.substr(72), "177 70  ");
    // For a text of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0 and the whole
    // text is erased.
    auto stripped = [](std::string text) { return text.erase(text.find_last_not_of(' ') + 1); };
    armour.replace(data, 80, stripped(line.substr(0, 73)) + "\n" + stripped(line.substr(73)));
    write(test::kArmour, armour);
    MemoryConsole dec;
    ASSERT_EQ(DEKODFIL(dec, "k", "out.bin"), Outcome::done);
    EXPECT_EQ(read("out.bin"), plain);
}

// Armours that no reading makes right: nothing is asked, nothing is
// deciphered, an earlier output file stays; the intermediate file holds the
// literal reading, which the data-file exporter takes as it is.
TEST_F(FileCodecTest, AnArmourThatCannotBeRightIsRefused) {
    write("in.bin", std::string(30, 'x'));
    MemoryConsole enc;
    ASSERT_EQ(KODFIL(enc, "k", "in.bin"), Outcome::done);
    const std::string armour = read(test::kArmour);
    std::vector<std::pair<std::string, std::string>> cases;
    for (const test::Damage& damage : test::unsound_damages())
        cases.emplace_back(damage.name, damage.apply(armour));
    // An odd count leaves the last value without a partner. A lone 0 is the one exception, tested
    // further down.
    cases.emplace_back("ThreeValues", armour_of("ID1", {17, 65, 33}));
    // Quoted (so no line begins with "---") and one value changed into one
    // no pair holds: an armour is there, and it is damaged, not missing.
    std::string quoted;
    // The armour must end with a line end: then find succeeds for each line and `from` reaches the
    // size, which ends the loop.
    for (std::size_t from = 0; from < armour.size();) {
        const std::size_t end = armour.find('\n', from);
        quoted += "> " + armour.substr(from, end - from) + "\n";
        from = end + 1;
    }
    // The search starts at the tag, so the first "\n> " found is the tag line's own end. Adding 3
    // steps over the line end, the '>' and the blank to the first group.
    const std::size_t group = quoted.find("\n> ", quoted.find("ID1\n")) + 3;
    // Three characters replace three within a four-column group, so the layout stays whole and
    // only the value is wrong.
    quoted.replace(group, 3, "300");
    cases.emplace_back("QuotedWithAChangedValue", quoted);
    for (const auto& [name, text] : cases) {
        write(test::kArmour, text);
        // Written anew for each case, so that an output opened too early would show as lost text.
        write("out.bin", "earlier");
        MemoryConsole dec;
        dec.type("x");  // the key wait; a key prompt would take it and then find no Enter
        EXPECT_EQ(DEKODFIL(dec, "", "out.bin"), Outcome::failed) << name;
        EXPECT_EQ(dec.row(3), "KODET.TXT er beskadiget!!") << name;
        EXPECT_EQ(dec.keys_left(), 0u) << name;
        EXPECT_EQ(read("out.bin"), "earlier") << name;

        const std::vector<unsigned> values = values_of(read(test::kNew));
        EXPECT_FALSE(values.empty()) << name;
        std::string bytes;
        // The cast keeps the low eight bits, as the exporter does, so a value of 300 is expected
        // as byte 44.
        for (const unsigned v : values) bytes += static_cast<char>(v);
        if (bytes.size() % 2 != 0) bytes += '\0';  // the exporter completes the last pair
        MemoryConsole data;
        data.type("d.bin\rx");
        ASSERT_EQ(MAKEDATA(data), Outcome::done) << name;
        EXPECT_EQ(read("d.bin"), bytes) << name;
    }
}

// What earlier versions wrote for an empty file reads as it did.
TEST_F(FileCodecTest, TheEmptyInputsArmourOfEarlierVersions) {
    // The value 0 reads as high part 191 and the absent low value also as 191; 191 OR 191 is 191,
    // and XOR with 'k' (107) gives the byte 212.
    write(test::kArmour, armour_of("ID1", {0}));
    EXPECT_EQ(DEKODFIL(console, "k", "out.bin"), Outcome::done);
    EXPECT_EQ(read("out.bin"), std::string(1, static_cast<char>(191 ^ 'k')));
}

// With more than one armour that could be read, the one read is named
// below the decoder's label, with no key wait.
TEST_F(FileCodecTest, TheArmourReadAmongSeveralIsNamed) {
    const std::string message = armour_of("ID0", enciphered("hej", "k"));
    const std::string file = armour_of("ID1", enciphered("data", "k"));
    struct Case {
        std::string armour;
        std::string out;
        const char* row4;
    };
    for (const Case& c :
         {Case{file + message, "data", "6 er laest."}, Case{message + file, "hej", "6 er laest."},
          Case{armour_of("ID1", {1, 2}) + file, "data", "19 er laest."}}) {
        write(test::kArmour, c.armour);
        MemoryConsole dec;
        EXPECT_EQ(DEKODFIL(dec, "k", "out.bin"), Outcome::done);
        EXPECT_EQ(read("out.bin"), c.out);
        EXPECT_EQ(dec.row(3), "Dekoder : ");
        EXPECT_EQ(dec.row(4), kSeveral + c.row4);
        EXPECT_EQ(dec.cursor_row(), 5);
    }
    // In UTF-8, with its letter.
    write(test::kArmour, file + file);
    // The third argument makes this a UTF-8 console, where the notice has its real letter in place
    // of "ae".
    MemoryConsole utf8(80, 25, true);
    EXPECT_EQ(DEKODFIL(utf8, "k", "out.bin"), Outcome::done);
    EXPECT_EQ(utf8.row(4), kSeveral + "6 er læst.");
}

TEST_F(FileCodecTest, EncoderScreenAndSpinner) {
    // Two ticks a byte for the encoder; the armour writer's first mark at
    // its 1000th group, the 500th byte's pair.
    struct Case {
        std::size_t size;
        const char* label_row;
        const char* armour_row;
    };
    // The two rows change one byte apart: 500 bytes are 1000 ticks and 1000 groups, which marks
    // the armour row but not yet the encoder's. Byte 501 takes the ticks past 1000. At 1002 bytes
    // both counters have passed 2000 and show their next mark.
    for (const Case& c : {Case{1, "Koder : ", "Genkoder: "}, Case{499, "Koder : ", "Genkoder: "},
                          Case{500, "Koder : ", "Genkoder: /"}, Case{501, "Koder : |", "Genkoder: /"},
                          Case{1002, "Koder : \\", "Genkoder: |"}}) {
        write("in.bin", std::string(c.size, 'q'));
        MemoryConsole screen;
        EXPECT_EQ(KODFIL(screen, "k", "in.bin"), Outcome::done);
        EXPECT_EQ(screen.row(1), "Koder Fil ") << c.size;
        EXPECT_EQ(screen.row(2), c.label_row) << c.size;
        EXPECT_EQ(screen.row(3), c.armour_row) << c.size;
        EXPECT_EQ(screen.cursor_row(), 4);
        EXPECT_EQ(screen.keys_left(), 0u);  // no closing key wait
        if (c.size == 1) {
            EXPECT_EQ(read(test::kNew), intermediate("BIN", enciphered("q", "k")));
        }
    }
}

// The decoder ticks once a byte, not twice, so its first mark comes at byte 1001 where the
// encoder's comes at byte 501.
TEST_F(FileCodecTest, DecoderScreenAndSpinner) {
    for (std::size_t size : {1000u, 1001u}) {
        write(test::kArmour, armour_of("ID1", enciphered(std::string(size, 'z'), "k")));
        MemoryConsole screen;
        EXPECT_EQ(DEKODFIL(screen, "k", "out"), Outcome::done);
        EXPECT_EQ(screen.row(1), "Indl\xE6ser kodet fil:");
        EXPECT_EQ(screen.row(3), size == 1000 ? "Dekoder : " : "Dekoder : /");
        EXPECT_EQ(screen.cursor_row(), 4);
        EXPECT_EQ(read("out"), std::string(size, 'z'));
    }
}

TEST_F(FileCodecTest, EmptyFileComesBackEmpty) {
    write("empty.txt", "");
    ASSERT_EQ(KODFIL(console, "key", "empty.txt"), Outcome::done);
    EXPECT_EQ(read(test::kNew), "TXT\n");
    EXPECT_EQ(read(test::kArmour), test::armour_text("ID0", "\n"));  // no group
    // An empty result must still replace the output, so old text has to be gone afterwards.
    write("out", "earlier");
    MemoryConsole dec;
    ASSERT_EQ(DEKODFIL(dec, "key", "out"), Outcome::done);
    EXPECT_EQ(read(test::kNew), "TXT\n");
    EXPECT_EQ(read("out"), "");

    // An armour without groups, also without its empty line: no byte.
    write(test::kArmour, std::string(61, '-') + "ID1\n" + test::closing_rule() + "\n");
    MemoryConsole bare;
    ASSERT_EQ(DEKODFIL(bare, "key", "out"), Outcome::done);
    // The decoder derives the marker from the tag, as the armour does not hold the encoder's own:
    // ID0 gave TXT above, ID1 gives DAT here.
    EXPECT_EQ(read(test::kNew), "DAT\n");
    EXPECT_EQ(read("out"), "");

    // What earlier versions wrote for an empty file, the single group 0,
    // still gives the one byte it always gave.
    write(test::kArmour, armour_of("ID0", {0}));
    MemoryConsole earlier;
    ASSERT_EQ(DEKODFIL(earlier, "key", "out"), Outcome::done);
    EXPECT_EQ(read("out"), std::string(1, static_cast<char>(191 ^ 'k')));
}

// A prompt takes two rows, a blank one and its own, so each further prompt moves the later rows
// down by two. Finding no "Indtast kode" in the transcript shows that a given key is not asked for
// again.
TEST_F(FileCodecTest, PromptsOnlyForWhatIsEmpty) {
    write("f.txt", "abc");
    console.type("f.txt\r");
    EXPECT_EQ(KODFIL(console, "key", ""), Outcome::done);
    EXPECT_EQ(console.row(1), "");
    EXPECT_EQ(console.row(2), "Indtast Filnavn  : f.txt");
    EXPECT_EQ(console.row(3), "Koder Fil ");
    EXPECT_EQ(console.transcript().find("Indtast kode"), std::string::npos);
    EXPECT_EQ(values_of(read(test::kNew)), enciphered("abc", "key"));

    MemoryConsole both;
    // The key is asked for before the file name; in the other order "secret" would be taken as the
    // name.
    both.type("secret\rf.txt\r");
    EXPECT_EQ(KODFIL(both, "", ""), Outcome::done);
    EXPECT_EQ(both.row(2), "Indtast kode : ");  // the key is not shown
    EXPECT_EQ(both.row(4), "Indtast Filnavn  : f.txt");
    EXPECT_EQ(values_of(read(test::kNew)), enciphered("abc", "secret"));

    MemoryConsole dec;
    dec.type("secret\rout.txt\r");
    EXPECT_EQ(DEKODFIL(dec, "", ""), Outcome::done);
    // The decoder's prompts start at row 4, below the armour reading, because it asks only once
    // the armour has been accepted.
    EXPECT_EQ(dec.row(4), "Indtast kode : ");
    EXPECT_EQ(dec.row(6), "Indtast Filnavn  : out.txt");
    EXPECT_EQ(dec.row(7), "Dekoder : ");
    EXPECT_EQ(read("out.txt"), "abc");
}

TEST_F(FileCodecTest, UnusualNamesWorkLikeOthers) {
    EXPECT_EQ(round_trip(".hidden", "dot file", "k"), "dot file");
    EXPECT_EQ(round_trip("a?b*", "pattern characters", "k"), "pattern characters");
    // With '?' standing for one character, "a?b" would match this file too, so a search by pattern
    // could encipher the decoy.
    write("a1b", "decoy");  // a pattern match must not be taken instead
    EXPECT_EQ(round_trip("a?b", "the real one", "k"), "the real one");
    // Enciphering the intermediate file itself reads its old content whole.
    EXPECT_EQ(round_trip(test::kNew, "intermediate content", "k"), "intermediate content");
}

TEST_F(FileCodecTest, DecodingReplacesAnExistingFile) {
    // Five bytes replace 5000; writing over the old file without emptying it would leave 4995 of
    // the old characters behind.
    write("out", std::string(5000, 'o'));
    EXPECT_EQ(round_trip("in", "short", "k", "out"), "short");
}

TEST_F(FileCodecTest, InputThatCannotBeReadLeavesEverythingAlone) {
    std::filesystem::create_directory("adir");
    // Three kinds of unusable input: a name that does not exist, a directory, and a device.
    // /dev/null can be opened and reads as empty, so it must be refused for what it is, not taken
    // for an empty file.
    for (const char* name : {"missing.txt", "adir", "/dev/null"}) {
        write(test::kNew, "earlier new\n");
        write(test::kArmour, "earlier armour\n");
        MemoryConsole screen;
        screen.type("xy");
        EXPECT_EQ(KODFIL(screen, "k", name), Outcome::failed) << name;
        EXPECT_EQ(screen.row(1), "Koder Fil ");
        EXPECT_EQ(screen.row(2), std::string(name) + " Blev ikke Fundet!!");
        EXPECT_EQ(screen.cursor_row(), 3);
        EXPECT_EQ(screen.keys_left(), 1u) << "one key wait";
        EXPECT_EQ(read(test::kNew), "earlier new\n");
        EXPECT_EQ(read(test::kArmour), "earlier armour\n");
    }
    // The listing also shows that the missing name was not created by the attempt to open it.
    EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\nadir\n");
}

TEST_F(FileCodecTest, DecoderStopsWhenTheArmourCannotBeRead) {
    // An intermediate file that could be deciphered is left from before; the decoder must not fall
    // back on it when the armour is absent.
    write(test::kNew, "TXT\n97\n74\n");
    write("out", "earlier");
    console.type("k\rx");
    EXPECT_EQ(DEKODFIL(console, "", "out"), Outcome::failed);
    EXPECT_EQ(console.row(2), "KODET.TXT Blev ikke Fundet!!");
    // Only the key wait takes a key, the 'k', and two of three remain. A key prompt would have
    // taken 'k' and the Enter as well.
    EXPECT_EQ(console.keys_left(), 2u);
    EXPECT_EQ(read("out"), "earlier");
    EXPECT_EQ(read(test::kNew), "TXT\n97\n74\n");
}

TEST_F(FileCodecTest, DecoderTakesAnyTag) {
    // A message armour decodes into a file, each Enter as 13 and 10.
    write(test::kArmour, armour_of("ID0", enciphered("a\r\nb", "k")));
    EXPECT_EQ(DEKODFIL(console, "k", "msg"), Outcome::done);
    EXPECT_EQ(read("msg"), "a\r\nb");
    // A tag that the encoder does not write is accepted too: the values alone decide whether an
    // armour is read.
    write(test::kArmour, armour_of("XYZ", enciphered("xy", "k")));
    MemoryConsole screen;
    EXPECT_EQ(DEKODFIL(screen, "k", "xyz"), Outcome::done);
    EXPECT_EQ(read("xyz"), "xy");
}

}  // namespace
}  // namespace lyn
