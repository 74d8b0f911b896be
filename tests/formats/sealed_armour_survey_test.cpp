// The sealed armour's second form among the armours of a KODET.TXT: found
// by its opening word, read to the intermediate file as its stream's
// nibble pairs, mended or named by its line, chosen among the others by
// the rules of the armour read first, and never taken for what text that
// merely mentions its word is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/armour_reader.h"
#include "support/operation_fixture.h"
#include "support/sealed_armour.h"
#include "support/sealed_damage.h"
#include "support/stages.h"

namespace lyn {
namespace {

using test::intermediate;

// The intermediate file of a stream: its nibble pairs as values.
std::string pairs_of(const std::string& marker, const std::string& stream) {
    std::vector<unsigned> values;
    for (const char c : stream) {
        const auto b = static_cast<unsigned char>(c);
        values.push_back(((b & 0xF0U) + 65) % 256);
        values.push_back((b & 0x0FU) + 65);
    }
    return intermediate(marker, values);
}

// A sealed stream's head, so that its armour is recognised as sealed.
std::string stream_of(std::size_t size) {
    return std::string("LYN-AEAD\x01", 9) + test::pattern_stream(size - 9, 5);
}

class SealedSurveyTest : public test::OperationTest {
protected:
    ArmourRead read_armour(const std::string& armour) {
        write(test::kArmour, armour);
        MemoryConsole screen;
        const ArmourRead read_back = test::indlaes_here(screen);
        transcript = screen.transcript();
        return read_back;
    }
    std::string transcript;
};

TEST_F(SealedSurveyTest, ALoneArmourIsReadToItsStream) {
    for (const bool text : {true, false}) {
        const std::string stream = stream_of(1500);
        const ArmourRead r = read_armour(test::sealed_armour(stream, text));
        ASSERT_TRUE(r.ok) << transcript;
        EXPECT_TRUE(r.decipherable);
        EXPECT_EQ(r.reading.kind, ReadingKind::records);
        EXPECT_EQ(r.reading.line(), 6u);
        EXPECT_TRUE(r.only) << "one armour, read first";
        EXPECT_TRUE(r.survey.sealed_seen);
        EXPECT_EQ(read(test::kNew), pairs_of(text ? "TXT" : "DAT", stream));
    }
}

// One changed line in a run is mended; two in one run are named by the
// line of the first, and its reading is still written, refused.
TEST_F(SealedSurveyTest, MendedOrNamedByItsLine) {
    const std::string stream = stream_of(3000);
    const std::string armour = test::sealed_armour(stream);
    const auto change = [&](std::initializer_list<std::size_t> records) {
        return test::on_records(armour, [&](test::Lines lines) {
            for (const std::size_t i : records) lines[i] = test::changed(lines[i]);
            return lines;
        });
    };
    ArmourRead r = read_armour(change({3, 20}));
    EXPECT_TRUE(r.ok && r.decipherable) << transcript;
    EXPECT_EQ(read(test::kNew), pairs_of("DAT", stream));

    r = read_armour(change({3, 7}));
    ASSERT_TRUE(r.ok) << transcript;
    EXPECT_FALSE(r.decipherable);
    EXPECT_EQ(r.damage_line, test::record_line(3));
    EXPECT_EQ(r.reading.kind, ReadingKind::records);
}

// Text that only mentions the opening word, above an old armour, changes
// nothing: the old armour is read as it always was.
TEST_F(SealedSurveyTest, AMentionOfTheWordIsNoArmour) {
    const std::string old = test::armour_of("ID0", test::enciphered("Hej", "k"));
    const std::string alone = [&] {
        EXPECT_TRUE(read_armour(old).ok);
        return read(test::kNew);
    }();
    for (const std::string& above : {std::string("LYNSEGL2-ID0\nSe brevet herunder.\n"),
                                     std::string("> lynsegl2-id1\n> 0123456789ABCDEFGHJK\n\n")}) {
        const ArmourRead r = read_armour(above + old);
        ASSERT_TRUE(r.ok) << transcript;
        EXPECT_EQ(r.reading.kind, ReadingKind::literal);
        EXPECT_TRUE(r.only);
        EXPECT_FALSE(r.survey.sealed_seen);
        EXPECT_EQ(read(test::kNew), alone);
    }
}

// Beside an old armour: the one above is read first, the other is named as
// another armour that could have been read.
TEST_F(SealedSurveyTest, BesideAnOldArmourTheOneAboveIsReadFirst) {
    const std::string stream = stream_of(200);
    const std::string sealed = test::sealed_armour(stream);
    const std::string old = test::armour_of("ID0", test::enciphered("Hej", "k"));
    ArmourRead r = read_armour(sealed + old);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reading.kind, ReadingKind::records);
    EXPECT_FALSE(r.only);
    EXPECT_TRUE(r.survey.sealed_seen);
    r = read_armour(old + sealed);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reading.kind, ReadingKind::literal);
    EXPECT_FALSE(r.only);
    EXPECT_TRUE(r.survey.sealed_seen) << "the decoders then open it or name its failure";
}

// A sealed armour damaged beyond mending above a sound old one: the old
// one is written in its place, and the damage is known for the decoders.
TEST_F(SealedSurveyTest, ADamagedSealedArmourGivesWayButIsRemembered) {
    const std::string armour = test::sealed_armour(stream_of(2000));
    const std::string damaged = test::on_records(armour, [](test::Lines lines) {
        lines[1] = test::changed(lines[1]);
        lines[2] = test::changed(lines[2]);
        return lines;
    });
    const std::string old = test::armour_of("ID0", test::enciphered("Hej", "k"));
    const ArmourRead r = read_armour(damaged + old);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reading.kind, ReadingKind::literal);
    EXPECT_TRUE(r.decipherable);
    EXPECT_TRUE(r.survey.sealed_seen);
    EXPECT_EQ(r.survey.records_damage, test::record_line(1));
}

// An old armour of a sealed stream whose first group left the pair
// pattern: no reading of it is sound, and it still looks sealed.
TEST_F(SealedSurveyTest, AnUnsoundReadingThatBeginsLikeASealedStreamIsSeen) {
    std::string pairs = pairs_of("DAT", stream_of(100));
    pairs.replace(pairs.find('\n') + 1, 3, "130");  // 'L' (129) into no first value of a pair
    std::vector<unsigned> values = test::values_of(pairs);
    const ArmourRead r = read_armour(test::armour_of("ID1", values));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.decipherable);
    EXPECT_TRUE(r.survey.sealed_seen);
}

}  // namespace
}  // namespace lyn
