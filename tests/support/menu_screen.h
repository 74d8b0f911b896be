// The menu screen as it must look, row by row from row 1, trailing blanks
// included; every row below it is empty.
#pragma once

#include <string>
#include <vector>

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
    "",
    " Tryk tallet for at bruge menupunkt",
};

// Row `r` (from 1) of the menu screen.
inline std::string menu_row(int r) {
    return r >= 1 && r <= static_cast<int>(kMenuScreen.size()) ? kMenuScreen[static_cast<std::size_t>(r - 1)]
                                                               : std::string();
}

}  // namespace lyn::test
