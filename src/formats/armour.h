// The armoured text file KODET.TXT: fixed Danish header and trailer lines
// around an opening rule with the type tag, data lines of 20 four-character
// numeric groups, and a closing rule of 64 dashes.
#pragma once

#include <cstddef>
#include <string_view>

namespace lyn {

inline constexpr const char* kArmourFile = "KODET.TXT";

// The header's lines up to the one that names the program, then the rest.
inline constexpr std::string_view kArmourHeaderStart =
    "Kopier ALT fra og med denne linje indtil STOP\n"
    "\n"
    "Denne besked er kodet med ";
inline constexpr std::string_view kArmourHeaderEnd =
    "\n"
    "\n"
    "Kodet besked Start!\n";

// 61 dashes, then the three-character type tag.
inline constexpr std::string_view kOpeningDashes =
    "-------------------------------------------------------------";
inline constexpr std::string_view kTextTag = "ID0";  // a typed message
inline constexpr std::string_view kDataTag = "ID1";  // everything else
inline constexpr std::string_view kTagStart = "ID";  // the tags' common start

inline constexpr std::string_view kClosingRule =
    "----------------------------------------------------------------";

// The trailer's lines around the one that names the program and its maker.
inline constexpr std::string_view kArmourTrailerStart =
    "Kodet besked slut!\n"
    "\n"
    "Genereret med ";
inline constexpr std::string_view kArmourTrailerMaker = " lavet af ";
inline constexpr std::string_view kArmourTrailerEnd =
    "\n"
    "\n"
    "STOP\n";

inline constexpr std::size_t kGroupWidth = 4;
inline constexpr std::size_t kGroupsPerLine = 20;

static_assert(kOpeningDashes.size() == 61);
static_assert(kClosingRule.size() == 64);

}  // namespace lyn
