/*
 * Checks how GlyphDecoder sorts the bytes of a line into digits, blanks, quote marks, dashes and
 * other glyphs, with UTF-8 sequences read as single characters. Bytes go in one at a time, and end
 * settles a sequence still open. Bytes that form no valid sequence come out one by one, each
 * judged alone.
 */
#include "formats/text_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace lyn {
namespace {

// The glyphs of one line: d digit, b blank, q '>', - dash, o other; a
// single byte's glyph is followed by nothing, a sequence's by '*'.
std::string glyphs_of(const std::string& bytes) {
    std::string out;
    GlyphDecoder decoder;
    auto glyph = [&](Glyph g, int byte) {
        // The glyph picks its letter by position in the string. A negative byte means the glyph
        // came from a sequence of several bytes, which the star records.
        out += "db q-o"[g == Glyph::digit   ? 0
                        : g == Glyph::blank ? 1
                        : g == Glyph::quote ? 3
                        : g == Glyph::dash  ? 4
                                            : 5];
        if (byte < 0) out += '*';
    };
    for (const char c : bytes) decoder.put(static_cast<unsigned char>(c), glyph);
    // Without this call a sequence cut off by the end of the line would give nothing; E2 80 has to
    // come out as two other glyphs.
    decoder.end(glyph);
    return out;
}

TEST(GlyphDecoder, BlanksDashesAndWhatIsDropped) {
    struct Case {
        std::string bytes;
        const char* glyphs;
        const char* what;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: A0 followed
    // directly by 8 would be read as one number. In the broken sequence E2 A0 x, the A0 is judged
    // alone and gives a blank, hence obo.
    const Case cases[] = {
        {"7 \t>-x", "dbbq-o", "ASCII"},
        {"\xC2\xA0", "b*", "no-break space"},
        {"\xE2\x80\xAF\xE3\x80\x80", "b*b*", "narrow no-break and ideographic space"},
        {"\xE2\x80\x80\xE2\x80\x8A", "b*b*", "en quad and hair space, the ends of U+2000 to U+200A"},
        {"1\xE2\x80\x8B"
         "2\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF"
         "3",
         "ddd", "zero-width space, non-joiner, joiner, word joiner and byte-order mark give nothing"},
        {"\xE2\x80\x90\xE2\x80\x95\xE2\x88\x92", "-*-*-*", "hyphen, horizontal bar, minus sign"},
        {"\xE2\x80\x8F\xE2\x80\x96\xE2\x80\xB0", "o*o*o*", "their neighbours are other glyphs"},
        {"\xC3\xA6\xF0\x9F\x98\x80", "o*o*", "a letter and a four-byte character"},
        {"7\xA0"
         "8",
         "dbd", "a lone 0xA0 is Latin-1's no-break space"},
        {"\xE2\xA0x", "obo", "0xA0 in a sequence cut short"},
        {"\xE2\x80\xA0", "o*", "0xA0 in a well-formed sequence (a dagger)"},
        {"\xC0\x80\xE0\x80\xED\xA0\x80", "ooooobo", "overlong forms and a surrogate are ill-formed"},
        {"\xF4\x90", "oo", "nothing above U+10FFFF"},
        {"\xE2\x80", "oo", "a sequence open at the line's end"},
        {"\x80\xBF\xFF", "ooo", "stray continuation bytes and 0xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(glyphs_of(c.bytes), c.glyphs) << c.what;
}

}  // namespace
}  // namespace lyn
