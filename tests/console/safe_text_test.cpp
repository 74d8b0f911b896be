// Outside bytes shown on the screen: nothing that comes from a file, a key
// or a deciphered message may drive the terminal.
#include "console/safe_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_console.h"

namespace lyn {
namespace {

// Checks that SafeText puts a question mark in place of each byte that could steer a terminal,
// which keeps the output as long as the input. In UTF-8 mode it judges whole characters and holds
// a lead byte until the rest arrives; in 8-bit mode it judges each byte alone. The tests go from
// chosen strings through all two-byte inputs to the streaming calls put and finish, and end with
// write_outside, which takes the mode from the console.
TEST(SafeText, ShownForms) {
    struct Case {
        const char* what;
        std::string in;
        std::string utf8;  // shown in a UTF-8 locale
        std::string bit8;  // shown in an 8-bit locale
    };
    // E2 82 AC is one valid character in UTF-8 and passes whole; in 8-bit mode 82 lies in the
    // control range 80 to 9F, so the result is E2 ? AC. An invalid form costs one mark for each of
    // its bytes: F4 90 80 80 gives four in UTF-8.
    const Case cases[] = {
        {"text passes", "Hej med dig!", "Hej med dig!", "Hej med dig!"},
        {"8, 10 and 13 kept", "a\bb\nc\rd", "a\bb\nc\rd", "a\bb\nc\rd"},
        {"other controls and 127", std::string("\0\x01\x07\x09\x1a\x1b\x1f\x7f", 8), "????????", "????????"},
        {"clear screen", "\x1b[2J", "?[2J", "?[2J"},
        {"window title", "\x1b]0;title\x07", "?]0;title?", "?]0;title?"},
        {"8-bit CSI",
         "\x9b"
         "2J",
         "?2J", "?2J"},
        {"Danish letters in UTF-8", "\xC3\xA6\xC3\xB8\xC3\xA5", "\xC3\xA6\xC3\xB8\xC3\xA5",
         "\xC3\xA6\xC3\xB8\xC3\xA5"},
        {"Danish letters as single bytes", "\xE6\xF8\xE5", "???", "\xE6\xF8\xE5"},
        {"the byte 0x91", "f\x91rdig", "f?rdig", "f?rdig"},
        {"0xA0 to 0xFF", "\xA0\xBF\xFF", "???", "\xA0\xBF\xFF"},
        {"U+0080 to U+009F", "\xC2\x80\xC2\x9B\xC2\x9F", "??????", "\xC2?\xC2?\xC2?"},
        {"U+00A0 passes", "\xC2\xA0", "\xC2\xA0", "\xC2\xA0"},
        {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xE2?\xAC\xF0???"},
        {"overlong forms", "\xC0\xAF\xC1\xBF\xE0\x80\xAF\xF0\x80\x80\xAF", "???????????",
         "\xC0\xAF\xC1\xBF\xE0?\xAF\xF0??\xAF"},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", "??????", "\xED\xA0?\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80\xF5\x80\x80\x80", "????????", "\xF4???\xF5???"},
        {"a character cut short by ASCII", "\xE2\x82z", "??z", "\xE2?z"},
        {"a character cut short by a control", "\xC3\x1b[2J", "??[2J", "\xC3?[2J"},
        {"a character cut short at the end", "a\xF0\x9F\x98", "a???", "a\xF0??"},
        {"a lead cut short by a lead", "\xC3\xC3\xA6", "?\xC3\xA6", "\xC3\xC3\xA6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeText::of(c.in, true), c.utf8) << c.what << " (UTF-8)";
        EXPECT_EQ(SafeText::of(c.in, false), c.bit8) << c.what << " (8-bit)";
    }
}

TEST(SafeText, NothingEverPassesThatStartsASequence) {
    // Every byte value alone and after every lead byte: no ESC, no C1 byte
    // and no C1 character reaches the terminal in either locale.
    for (bool utf8 : {true, false}) {
        for (int lead = 0; lead < 256; ++lead) {
            for (int b = 0; b < 256; ++b) {
                // The braces build a string of these two characters; parentheses would mean a
                // repeat count and a character.
                const std::string in{static_cast<char>(lead), static_cast<char>(b)};
                const std::string out = SafeText::of(in, utf8);
                for (std::size_t i = 0; i < out.size(); ++i) {
                    const auto c = static_cast<unsigned char>(out[i]);
                    ASSERT_TRUE(c >= 0x20 || c == 8 || c == 10 || c == 13) << lead << " " << b;
                    ASSERT_NE(c, 0x7F);
                    // Checked in 8-bit mode alone, because in UTF-8 the bytes 80 to 9F also occur
                    // as proper continuation bytes, as in C3 80.
                    if (!utf8) {
                        ASSERT_FALSE(c >= 0x80 && c < 0xA0) << lead << " " << b;
                    }
                    // U+0080 to U+009F are encoded as C2 80 to C2 9F, so a byte of at least A0
                    // after C2 rules them out.
                    if (utf8 && c == 0xC2 && i + 1 < out.size()) {
                        ASSERT_GE(static_cast<unsigned char>(out[i + 1]), 0xA0) << lead << " " << b;
                    }
                }
            }
        }
    }
}

TEST(SafeText, StreamHoldsACharacterUntilComplete) {
    SafeText safe(true);
    std::string out;
    safe.put(0xE2, out);
    safe.put(0x82, out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(safe.held(), 2);
    safe.put(0xAC, out);
    EXPECT_EQ(out, "\xE2\x82\xAC");
    safe.put(0xC3, out);
    // No continuation byte can follow now, so the held C3 must come out as a mark rather than be
    // lost.
    safe.finish(out);
    EXPECT_EQ(out, "\xE2\x82\xAC?");
}

TEST(SafeText, WriteOutsideUsesTheConsoleLocale) {
    MemoryConsole utf8_console(80, 5, true);
    // E6 opens a three-byte character in UTF-8, which ESC cuts short, so both become marks; in
    // 8-bit mode E6 is a letter and stays.
    write_outside(utf8_console, "\xE6\x1b[2J");
    EXPECT_EQ(utf8_console.transcript(), "??[2J");
    MemoryConsole bit8_console(80, 5, false);
    write_outside(bit8_console, "\xE6\x1b[2J");
    EXPECT_EQ(bit8_console.transcript(), "\xE6?[2J");
}

}  // namespace
}  // namespace lyn
