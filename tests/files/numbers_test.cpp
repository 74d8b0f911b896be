/*
 * Checks the conversions between text and numbers against tables of expected results. The unsigned
 * form goes through a scratch file and InputFile, because reading it also settles how much of the
 * line is consumed; the other conversions are called directly on values.
 */
#include "files/numbers.h"

#include <gtest/gtest.h>

#include "files/input_file.h"
#include "support/scratch_dir.h"

namespace lyn {
namespace {

// Number texts as a file's number read takes them: invalid text reads as 0.
TEST(NumberText, UnsignedTexts) {
    struct Case {
        const char* text;
        bool valid;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"65", true, 65},
        {"065", true, 65},
        {"+65", true, 65},
        {"321", true, 321},
        {"0", true, 0},
        {"$41", true, 65},
        {"x41", true, 65},
        {"0x41", true, 65},
        {"0X41", true, 65},
        {"%1000001", true, 65},
        {"&101", true, 65},
        {"+$ff", true, 255},
        {"-5", false, 0},
        {"65abc", false, 0},
        {"+", false, 0},
        {"0x", false, 0},
        {"%2", false, 0},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"000000000000000000000000065", true, 65},
    };
    test::ScratchDir dir;
    for (const Case& c : cases) {
        // The 7 on its own line shows where the first read stopped: after 65abc, the left-over abc
        // must not be taken as the next number.
        test::ScratchDir::write_file("n", std::string(c.text) + "\n7\n");
        InputFile in;
        ASSERT_TRUE(in.open("n"));
        EXPECT_EQ(in.read_number(), c.valid ? c.value : 0) << c.text;
        EXPECT_EQ(in.read_number(), 7u) << c.text << ": the rest of the line skipped";
        EXPECT_TRUE(in.close());
    }
}

TEST(NumberText, ToInt16) {
    struct Case {
        const char* text;
        std::int16_t value;
        // 0 for success, else the 1-based place of the failure, one past the end when the text
        // runs out: 2 for "1a", 4 for three blanks.
        std::size_t error;
    };
    // Values beyond the signed range wrap without an error: 40000 - 65536 = -25536, and 65536
    // gives 0.
    const Case cases[] = {
        {"  12", 12, 0}, {"0065", 65, 0},      {"-5", -5, 0},         {"12 ", 0, 3}, {"", 0, 1},
        {"   ", 0, 4},   {"40000", -25536, 0}, {"65536", 0, 0},       {"\t7", 7, 0}, {"1a", 0, 2},
        {"-", 0, 2},     {"+$10", 16, 0},      {"-32768", -32768, 0},
    };
    for (const Case& c : cases) {
        const Int16Conversion r = text_to_int16(c.text);
        EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(r.error_position, c.error) << '"' << c.text << '"';
    }
}

TEST(NumberText, FromInt16WithBound) {
    EXPECT_EQ(int16_to_text(65, 4), "65");
    EXPECT_EQ(int16_to_text(-5, 4), "-5");
    EXPECT_EQ(int16_to_text(12345, 4), "1234");
    // The bound counts the sign too, so three digits are left.
    EXPECT_EQ(int16_to_text(-32768, 4), "-327");
    EXPECT_EQ(int16_to_text(0, 4), "0");
}

TEST(NumberText, UpcaseTouchesOnlyAsciiLetters) {
    for (unsigned c = 0; c < 256; ++c) {
        const bool lower = c >= 'a' && c <= 'z';
        EXPECT_EQ(upcase(static_cast<unsigned char>(c)), lower ? c - 32 : c) << c;
    }
}

}  // namespace
}  // namespace lyn
