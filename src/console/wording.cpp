/*
 * Rewrites a UTF-8 text for one of three character sets: two-byte letters found in a small table
 * are replaced, and every other byte is copied as it stands. The codeset name is first reduced to
 * a Charset, which then selects the table column used.
 */
#include "console/wording.h"

#include <cstring>

namespace lyn {
namespace {

// The Danish letters of the program's texts: their UTF-8 second byte (the
// first is 0xC3), their ISO-8859-1 byte and their ASCII spelling.
struct DanishLetter {
    unsigned char utf8_tail;
    char latin1;
    std::string_view ascii;
};
constexpr DanishLetter kLetters[] = {
    {0xA6, '\xE6', "ae"}, {0xB8, '\xF8', "oe"}, {0xA5, '\xE5', "aa"},
    {0x86, '\xC6', "Ae"}, {0x98, '\xD8', "Oe"}, {0x85, '\xC5', "Aa"},
};

const DanishLetter* letter_at(std::string_view text, std::size_t i) {
    // A 0xC3 as the last byte has no second byte to look at, so it counts as no letter and is
    // copied alone.
    if (i + 1 >= text.size() || static_cast<unsigned char>(text[i]) != 0xC3) return nullptr;
    for (const DanishLetter& letter : kLetters)
        if (static_cast<unsigned char>(text[i + 1]) == letter.utf8_tail) return &letter;
    return nullptr;
}

}  // namespace

Charset charset_named(const char* codeset) {
    if (codeset == nullptr) return Charset::other;
    if (std::strcmp(codeset, "UTF-8") == 0) return Charset::utf8;
    // Both sets share one value because the six letters have the same bytes in each.
    if (std::strcmp(codeset, "ISO-8859-1") == 0 || std::strcmp(codeset, "ISO-8859-15") == 0)
        return Charset::latin1;
    return Charset::other;
}

std::string in_charset(Wording wording, Charset charset) {
    const std::string_view text = wording.text;
    if (charset == Charset::utf8) return std::string(text);
    if (charset == Charset::other && !wording.historic.empty()) return std::string(wording.historic);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const DanishLetter* letter = letter_at(text, i);
        if (letter == nullptr) {
            out += text[i];
            continue;
        }
        if (charset == Charset::latin1) {
            out += letter->latin1;
        } else {
            out += letter->ascii;
        }
        // Steps over the letter's second byte: in "Indlæser" the letter fills bytes 4 and 5, so
        // copying goes on at 6.
        ++i;
    }
    return out;
}

}  // namespace lyn
