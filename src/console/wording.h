// The program's own texts on the screen (labels, prompts, messages, menu
// lines, failure lines) are written in the source as UTF-8 and shown in the
// terminal's character set: UTF-8 as they are, ISO-8859-1 with æ, ø, å as
// single bytes, and anywhere else as plain ASCII ("ae", "oe", "aa"), except
// for the few texts that earlier versions wrote as single bytes, which keep
// those bytes there. Nothing written to a file goes through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lyn {

enum class Charset : std::uint8_t {
    utf8,    // a UTF-8 locale
    latin1,  // ISO-8859-1 or ISO-8859-15
    other    // C, POSIX and every other character set
};

// The character set named by nl_langinfo(CODESET); null counts as other.
Charset charset_named(const char* codeset);

// One of the program's texts: its UTF-8 form and, for a text that earlier
// versions wrote as single bytes, those bytes, shown where the character set
// is neither UTF-8 nor ISO-8859-1.
struct Wording {
    std::string_view text;
    std::string_view historic = {};

    constexpr Wording(const char* utf8) : text(utf8) {}
    constexpr Wording(std::string_view utf8, std::string_view earlier = {}) : text(utf8), historic(earlier) {}
};

// The three texts that earlier versions wrote with single bytes (0xE6 for æ
// in the first, 0x91 in the others), the only ones that keep such bytes.
inline constexpr Wording kIndlaeser{"Indlæser kodet fil:", "Indl\xE6ser kodet fil:"};
inline constexpr Wording kDekodningFaerdig{"Dekodning færdig. Tryk en tast",
                                           "Dekodning f\x91rdig. Tryk en tast"};
inline constexpr Wording kOmkodningFaerdig{"Omkodning færdig. Tryk en tast",
                                           "Omkodning f\x91rdig. Tryk en tast"};

// The bytes that show `wording` in `charset`.
std::string in_charset(Wording wording, Charset charset);

}  // namespace lyn
