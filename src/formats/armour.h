// The armoured text file KODET.TXT: fixed Danish header and trailer lines
// around an opening rule with the type tag, data lines of 20 four-character
// numeric groups, and a closing rule of 64 dashes.
#pragma once

#include <string_view>

namespace lyn {

inline constexpr const char* kArmourFile = "KODET.TXT";

inline constexpr std::string_view kArmourHeader =
    "Kopier ALT fra og med denne linje indtil STOP\n"
    "\n"
    "Denne besked er kodet med Lyndravel 8.0U\n"
    "\n"
    "Kodet besked Start!\n";

// 61 dashes, then the three-character type tag.
inline constexpr std::string_view kOpeningDashes =
    "-------------------------------------------------------------";

inline constexpr std::string_view kClosingRule =
    "----------------------------------------------------------------";

inline constexpr std::string_view kArmourTrailer =
    "Kodet besked slut!\n"
    "\n"
    "Genereret med Lyndravel 8.0U lavet af Pirvaneth\n"
    "\n"
    "STOP\n";

inline constexpr int kGroupsPerLine = 20;

static_assert(kOpeningDashes.size() == 61);
static_assert(kClosingRule.size() == 64);

}  // namespace lyn
