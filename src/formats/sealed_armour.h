// The sealed armour: the form of KODET.TXT for a sealed stream, all ASCII.
// A Danish header (no line of it begins with "---", so earlier versions
// find no message in it), the opening word "LYNSEGL2-ID" and the type tag
// on a line of its own, one record a line (armour_records.h), then the
// old armour's trailer. Here are its texts and the recognition of its
// opening word: the whole body of a line (without a leading run of '>' and
// blanks and without trailing blanks), in any case, its dash and the blanks
// around it in any of the forms of text_forms.h, zero-width characters
// dropped; the byte after "ID" is the tag, "0" for a message.
#pragma once

#include <optional>
#include <string_view>

#include "formats/text_forms.h"

namespace lyn {

// The header's lines up to the opening word. It names no version: the
// trailer does, as in the old armour.
inline constexpr std::string_view kSealedHeader =
    "Kopier ALT fra og med denne linje indtil STOP\n"
    "\n"
    "Denne besked er staerkt krypteret med Lyndravel.\n"
    "Aeldre udgaver af Lyndravel kan ikke laese den.\n"
    "\n";
inline constexpr std::string_view kSealedWord = "LYNSEGL2-ID";
inline constexpr char kSealedTextTag = '0';  // a typed message
inline constexpr char kSealedDataTag = '1';  // everything else

// What a line's glyphs tell of it as an opening word, one glyph at a time
// (as GlyphDecoder hands them over).
class SealedOpening {
public:
    void glyph(Glyph g, int byte) {
        if (matched_ < 0) return;
        if (matched_ == 0 && lead_) {
            if (g == Glyph::blank || g == Glyph::quote) return;
            lead_ = false;
        }
        const auto word = static_cast<int>(kSealedWord.size());
        if (matched_ < word) {
            const char want = kSealedWord[static_cast<std::size_t>(matched_)];
            const bool fits = want == '-' ? g == Glyph::dash : byte >= 0 && upper(byte) == want;
            matched_ = fits ? matched_ + 1 : -1;
        } else if (matched_ == word) {
            if (byte < 0 || g == Glyph::blank) {
                matched_ = -1;
            } else {
                tag_ = byte;
                ++matched_;
            }
        } else if (g != Glyph::blank) {
            matched_ = -1;  // only blanks may follow the tag
        }
    }
    bool is_opening() const { return matched_ == static_cast<int>(kSealedWord.size()) + 1; }
    // False once the line can no longer be an opening word.
    bool possible() const { return matched_ >= 0; }
    // The tag's byte, once is_opening().
    int tag() const { return tag_; }
    bool text() const { return tag_ == kSealedTextTag; }

private:
    int matched_ = 0;  // bytes of the word and tag so far; -1: not the word
    bool lead_ = true;
    int tag_ = 0;

    static char upper(int byte) { return static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte); }
};

// The tag of a whole line that is an opening word; nothing for any other.
inline std::optional<int> sealed_opening_tag(std::string_view line) {
    SealedOpening form;
    GlyphDecoder decoder;
    const auto glyph = [&](Glyph g, int byte) { form.glyph(g, byte); };
    for (const char c : line) decoder.put(static_cast<unsigned char>(c), glyph);
    decoder.end(glyph);
    if (!form.is_opening()) return std::nullopt;
    return form.tag();
}

}  // namespace lyn
