// The program's own texts in the terminal's character set: Danish letters
// as UTF-8, as ISO-8859-1 bytes, or spelled in ASCII, and the historic
// single bytes kept where neither character set applies.
#include "console/wording.h"

#include <gtest/gtest.h>

#include "support/memory_console.h"

namespace lyn {
namespace {

TEST(Wording, CharsetFromTheLocalesCodeset) {
    EXPECT_EQ(charset_named("UTF-8"), Charset::utf8);
    EXPECT_EQ(charset_named("ISO-8859-1"), Charset::latin1);
    EXPECT_EQ(charset_named("ISO-8859-15"), Charset::latin1);
    EXPECT_EQ(charset_named("ANSI_X3.4-1968"), Charset::other);  // C and POSIX
    EXPECT_EQ(charset_named("KOI8-R"), Charset::other);
    EXPECT_EQ(charset_named(nullptr), Charset::other);
}

TEST(Wording, DanishLettersInEachCharset) {
    struct Case {
        Wording text;
        const char* utf8;
        const char* latin1;
        const char* other;
    };
    const Case cases[] = {
        {"Koder Fil ", "Koder Fil ", "Koder Fil ", "Koder Fil "},
        {"Udleder nøgle...", "Udleder n\xC3\xB8gle...", "Udleder n\xF8gle...", "Udleder noegle..."},
        {"æøå ÆØÅ", "\xC3\xA6\xC3\xB8\xC3\xA5 \xC3\x86\xC3\x98\xC3\x85", "\xE6\xF8\xE5 \xC6\xD8\xC5",
         "aeoeaa AeOeAa"},
        // The historic bytes stand only where neither character set applies.
        {{"Dekodning færdig. Tryk en tast", "Dekodning f\x91rdig. Tryk en tast"},
         "Dekodning f\xC3\xA6rdig. Tryk en tast",
         "Dekodning f\xE6rdig. Tryk en tast",
         "Dekodning f\x91rdig. Tryk en tast"},
        {{"Indlæser kodet fil:", "Indl\xE6ser kodet fil:"},
         "Indl\xC3\xA6ser kodet fil:",
         "Indl\xE6ser kodet fil:",
         "Indl\xE6ser kodet fil:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in_charset(c.text, Charset::utf8), c.utf8) << c.utf8;
        EXPECT_EQ(in_charset(c.text, Charset::latin1), c.latin1) << c.utf8;
        EXPECT_EQ(in_charset(c.text, Charset::other), c.other) << c.utf8;
    }
}

TEST(Wording, ConsoleSaysInItsCharsetAndWritesOutsideBytesUnchanged) {
    MemoryConsole console;
    console.use_charset(Charset::latin1);
    console.say("læst ");
    console.write("l\xC3\xA6st");
    EXPECT_EQ(console.transcript(), "l\xE6st l\xC3\xA6st");
}

}  // namespace
}  // namespace lyn
