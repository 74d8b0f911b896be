/*
 * Builds sealed armours from known streams, reads them back through RecordReader and compares the
 * stream, or the line at which reading gave up. A data line carries 40 bytes of the stream, and 16
 * data lines with a repair line make a run of 17 records; the last run may be shorter, and a
 * closing record follows it. Records are counted from 0 at the first data line, and record_line
 * turns such an index into a line of the file. One data line lost or changed in a run has to be
 * mended, while two in the same run end the reading at the first of them.
 */
#include "formats/record_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/sealed_armour.h"
#include "support/sealed_armour.h"
#include "support/sealed_damage.h"

namespace lyn {
namespace {

using test::on_records;
using test::read_sealed;
using test::record_line;
using test::sealed_armour;
using test::SealedRead;

// Sizes around a line, a run and a sealed stream's chunk.
const std::vector<std::size_t> kSizes = {1,   2,   39,  40,   41,   79,   80,    81,    639,   640,  641,
                                         679, 680, 681, 1279, 1280, 1281, 65608, 65609, 65626, 65627};

// Holds the conditions of a successful read, for whole and mended armours alike. The streams are
// compared inside EXPECT_TRUE, so a failure prints two lengths and not up to 65627 bytes of data.
void expect_sound(const SealedRead& read, const std::string& stream, const std::string& what) {
    EXPECT_TRUE(read.opening) << what;
    EXPECT_TRUE(read.recognised) << what;
    EXPECT_TRUE(read.sound()) << what << ": damaged at line " << read.line;
    EXPECT_TRUE(read.stream == stream) << what << ": " << read.stream.size() << " bytes of " << stream.size();
    EXPECT_EQ(read.size, stream.size()) << what;
}

// The opening word has to be the whole line once quote marks, outer blanks and zero-width
// characters are gone, with exactly one tag character after ID. That character is returned as it
// stands, so IDX gives X and not -1. A blank inside the word or any text beside it makes the line
// an ordinary one.
TEST(SealedOpening, WholeBodyOfALineInAnyCase) {
    struct Case {
        const char* line;
        int tag;  // -1: no opening word
    };
    const Case cases[] = {
        {"LYNSEGL2-ID0", '0'},
        {"LYNSEGL2-ID1", '1'},
        {"lynsegl2-id0", '0'},
        {"Lynsegl2-Id1", '1'},
        {"> > LYNSEGL2-ID0  \t", '0'},
        {">>LYNSEGL2-ID1\xC2\xA0", '1'},
        {"\xC2\xA0LYNSEGL2\xE2\x80\x93ID0", '0'},  // a no-break space, an en dash
        {"LYN\xE2\x80\x8BSEGL2-ID0", '0'},         // a zero-width space
        {"\xEF\xBB\xBFLYNSEGL2-ID0", '0'},         // a byte-order mark
        {"LYNSEGL2-IDX", 'X'},
        {"LYNSEGL2-ID", -1},
        {"LYNSEGL2-ID00", -1},
        {"LYNSEGL2 -ID0", -1},
        {"LYNSEGL2-ID 0", -1},
        {"Se LYNSEGL2-ID0", -1},
        {"LYNSEGL2-ID0 herunder", -1},
        {"LYNSEGL3-ID0", -1},
        {"LYNSEGL2_ID0", -1},
        {"---LYNSEGL2-ID0", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        const auto tag = sealed_opening_tag(c.line);
        EXPECT_EQ(tag.value_or(-1), c.tag) << c.line;
    }
}

// At 641 bytes the 17th data line holds a single byte and is alone in its run, so when it is lost
// the stream has to come back from that run's repair line and the closing record. Even sizes are
// written as text and must give tag 0, odd sizes tag 1.
TEST(RecordReader, EverySizeAroundALineARunAndAChunk) {
    for (const std::size_t size : kSizes) {
        const std::string stream = test::pattern_stream(size, static_cast<unsigned>(size));
        const std::string armour = sealed_armour(stream, size % 2 == 0);
        const SealedRead read = read_sealed(armour);
        expect_sound(read, stream, std::to_string(size));
        EXPECT_EQ(read.tag, size % 2 == 0 ? '0' : '1');
        // And with the last data line lost: the closing record tells its length.
        const SealedRead lost = read_sealed(on_records(armour, [](test::Lines records) {
            // Counted from the back stand the closing record, the last repair line and the last
            // data line. Even the one-byte stream has these three records, so the erase stays in
            // range.
            records.erase(records.end() - 3);
            return records;
        }));
        expect_sound(lost, stream, std::to_string(size) + ", last line lost");
    }
}

TEST(RecordReader, AnyPieces) {
    const std::string stream = test::pattern_stream(3000, 9);
    const std::string armour = sealed_armour(stream);
    // A record is 75 characters long, so pieces of 74, 75 and 76 make the joins between pieces
    // fall at shifting places in the records.
    for (const std::size_t piece : {1u, 7u, 74u, 75u, 76u, 1000u}) {
        expect_sound(read_sealed(armour, piece), stream, "pieces of " + std::to_string(piece));
        expect_sound(read_sealed(test::sealed_repairable_damages()[0].apply(armour), piece), stream,
                     "blanks, pieces of " + std::to_string(piece));
    }
}

TEST(RecordReader, EmptyStream) {
    const SealedRead read = read_sealed(sealed_armour(""));
    expect_sound(read, "", "empty");
}

TEST(RecordReader, RepairsEachKindAloneAndQuotedWithCrLf) {
    // The quote marks go on first; splitting and joining afterwards only replaces the line breaks
    // by CR LF.
    const auto quoted_crlf = [](const std::string& t) {
        return test::join(test::split(test::quote(t, "> ")), "\r\n");
    };
    // A message of one line, of several runs, and of a last run of one short line.
    for (const std::size_t size : {97u, 3000u, 40u * 16 * 3 + 7}) {
        const std::string stream = test::pattern_stream(size, static_cast<unsigned>(size));
        const std::string armour = sealed_armour(stream, true);
        for (const test::Damage& damage : test::sealed_repairable_damages()) {
            const std::string what = std::string(damage.name) + " of " + std::to_string(size);
            const std::string damaged = damage.apply(armour);
            expect_sound(read_sealed(damaged), stream, what);
            expect_sound(read_sealed(quoted_crlf(damaged)), stream, what + ", quoted, CR LF");
        }
    }
}

// Lines lost, changed or cut where a run cannot be mended: the line named
// is the first line of the first data line that could not be mended, in
// the file as it arrives (for a lost line, the line after the gap).
TEST(RecordReader, NamesTheLineWhereMendingEnds) {
    const std::string stream = test::pattern_stream(40 * 16 * 3 + 100, 4);  // 4 runs, the last of 3 lines
    const std::string armour = sealed_armour(stream);
    // This gives 56 records: the runs begin at 0, 17, 34 and 51, the last repair line is 54 and
    // the closing record 55. Thus records - 5 is the first data line of the last run and records -
    // 3 its third.
    const std::size_t records =
        17 * 3 + 3 + 1 + 1;  // 3 whole runs, 3 data lines and a repair line, the closing
    using Edit = std::function<void(test::Lines&)>;
    // Erasing moves every later record up by one, which is why a case lists its edits from the
    // back. With lose(17 + 3) first, the record at 26 would move to 25, and lose(17 + 9) would
    // then take its neighbour.
    const auto lose = [](std::size_t i) {
        return Edit([i](test::Lines& r) { r.erase(r.begin() + static_cast<std::ptrdiff_t>(i)); });
    };
    const auto change = [](std::size_t i) {
        return Edit([i](test::Lines& r) { r[i] = test::changed(r[i]); });
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;  // applied in order, from the last record back
        std::size_t line;
    };
    // Expected lines count places after the edits. When record 20 is lost and record 21 changed,
    // the changed one moves up to place 20; when run 1 is lost whole, the first record of run 2
    // stands at place 17, and that is the line named.
    const Case cases[] = {
        {"two changed in run 1", {change(17 + 9), change(17 + 3)}, record_line(17 + 3)},
        {"two lost in run 1", {lose(17 + 9), lose(17 + 3)}, record_line(17 + 3)},
        {"lost then changed in run 1", {change(17 + 4), lose(17 + 3)}, record_line(17 + 3)},
        {"changed then lost in run 1", {lose(17 + 4), change(17 + 3)}, record_line(17 + 3)},
        {"a data line and the repair line of run 0", {lose(16), change(5)}, record_line(5)},
        {"two in the last run", {lose(records - 3), lose(records - 5)}, record_line(records - 5)},
        {"two in run 2, one in run 3",
         {lose(records - 4), change(34 + 2), change(34 + 1)},
         record_line(34 + 1)},
        {"run 1 lost whole",
         {[](test::Lines& r) { r.erase(r.begin() + 17, r.begin() + 34); }},
         record_line(17)},
        {"the closing record lost", {lose(records - 1)}, record_line(records - 1)},
        {"the closing record changed", {change(records - 1)}, record_line(records - 1)},
        {"cut after run 0's repair line, trailer kept",
         {[](test::Lines& r) { r.erase(r.begin() + 17, r.end()); }},
         record_line(17)},
    };
    for (const Case& c : cases) {
        const std::string damaged = on_records(armour, [&](test::Lines r) {
            for (const Edit& edit : c.edits) edit(r);
            return r;
        });
        // Quoting and CR LF change every line but not their number, so the same line is expected
        // in both forms.
        for (const bool quoted : {false, true}) {
            const std::string text =
                quoted ? test::join(test::split(test::quote(damaged, "> ")), "\r\n") : damaged;
            const SealedRead read = read_sealed(text);
            EXPECT_TRUE(read.recognised) << c.what;
            EXPECT_TRUE(read.damaged_at(c.line))
                << c.what << (quoted ? ", quoted" : "") << ": "
                << (read.sound() ? "sound" : "damaged at " + std::to_string(read.line)) << ", expected "
                << c.line;
        }
    }
}

TEST(RecordReader, CutAtTheEndOfTheFile) {
    const std::string stream = test::pattern_stream(40 * 16 * 2 + 100, 6);
    const std::string armour = sealed_armour(stream);
    const test::Lines lines = test::split(armour);
    // The file ends after run 0's repair line, after the last data line,
    // after the last repair line, inside a line.
    for (const std::size_t keep : {17u, 35u, 36u}) {
        std::string cut;
        // Keeps the lines before the record with index keep. The damage is expected on the line
        // that would have come next, and adding the first 30 characters of that line must not move
        // it.
        for (std::size_t i = 0; i < record_line(keep) - 1; ++i) cut += lines[i] + "\n";
        EXPECT_TRUE(read_sealed(cut).damaged_at(record_line(keep))) << keep;
        cut += lines[record_line(keep) - 1].substr(0, 30);
        EXPECT_TRUE(read_sealed(cut).damaged_at(record_line(keep))) << keep << " and a part";
    }
}

// Finding the opening word and recognising an armour are separate answers: here the first is true
// and the second false, the result is damaged, and no byte of a stream may have been handed out.
TEST(RecordReader, AMentionOfTheWordIsNoArmour) {
    const std::string text =
        "Sealed armours begin with\nLYNSEGL2-ID0\nand then come lines of letters and digits\n";
    const SealedRead read = read_sealed(text);
    EXPECT_TRUE(read.opening);
    EXPECT_FALSE(read.recognised);
    EXPECT_EQ(read.result, RecordReader::Result::damaged);
    EXPECT_TRUE(read.stream.empty());
}

// However long a line, what waits to be pulled stays bounded.
TEST(RecordReader, FlatMemoryOnOneLongLine) {
    const std::string stream = test::pattern_stream(200000, 2);
    // Joins all records without a break between them, so the reader cannot rely on line ends to
    // tell one record from the next. The stream of 200000 bytes makes 5000 data lines' worth of
    // text in that one line.
    const std::string one = on_records(sealed_armour(stream), [](const test::Lines& records) {
        std::string line;
        for (const std::string& r : records) line += r;
        return test::Lines{line};
    });
    const SealedRead read = read_sealed(one);
    expect_sound(read, stream, "one line");
    EXPECT_LE(read.most_ready, RecordReader::kReady);
    // The lower bound shows that bytes did pile up in the reader; without it the upper bound could
    // hold merely because little was ever waiting.
    EXPECT_GE(read.most_ready, RecordReader::kHold);
}

TEST(RecordReader, DoubledLineWithOtherContentKeepsTheFirst) {
    const std::string stream = test::pattern_stream(700, 8);
    const std::string armour = sealed_armour(stream);
    // A record of slot 3 with other bytes, after the real one: ignored.
    std::string other = test::pattern_stream(40, 99);
    char text[75];
    // The second record for slot 3 comes from the real encoder and not from changing a line, so it
    // differs from the first in its content alone. It goes in at index 4, right behind the record
    // it competes with.
    encode_record(3, reinterpret_cast<const unsigned char*>(other.data()), 40, text);
    const std::string damaged = on_records(armour, [&](test::Lines r) {
        r.insert(r.begin() + 4, std::string(text, 75));
        return r;
    });
    expect_sound(read_sealed(damaged), stream, "a second slot 3");
}

}  // namespace
}  // namespace lyn
