// The menu screen as it must look, row by row from row 1, trailing blanks
// included; every row below it is empty.
#pragma once

#include <string>
#include <vector>

#include "console/wording.h"

namespace lyn::test {

inline const std::vector<std::string> kMenuScreen = {
    "Lyndravel 8.0U",
    "",
    "1. Lyndravel      ",
    "2. Delyndravel    ",
    "3. Kod fra Fil    ",
    "4. Dekod til Fil  ",
    "5. Konverter til data",
    "6. Konverter fra data",
    "7. Afslut         ",
    "8. Stærk kryptering: fra",
    " Tryk tallet for at bruge menupunkt",
};

// Row `r` (from 1) of the menu screen, in a UTF-8 locale or another one
// (where "æ" is spelled "ae"), with sealed enciphering off or on.
inline std::string menu_row(int r, bool utf8 = false, bool strong = false) {
    if (r < 1 || r > static_cast<int>(kMenuScreen.size())) return std::string();
    std::string row = kMenuScreen[static_cast<std::size_t>(r - 1)];
    if (r == 10 && strong) row.replace(row.size() - 3, 3, "til");
    return in_charset(Wording(std::string_view(row)), utf8 ? Charset::utf8 : Charset::other);
}

}  // namespace lyn::test
