// A whole armoured text file written out literally, for fixtures: the fixed
// header, the opening rule with its tag, the given data lines, the closing
// rule (unless left out) and the trailer.
#pragma once

#include <string>
#include <string_view>

namespace lyn::test {

inline const std::string& closing_rule() {
    static const std::string rule(64, '-');
    return rule;
}

inline std::string armour_text(std::string_view tag, std::string_view data, bool closing = true) {
    std::string out =
        "Kopier ALT fra og med denne linje indtil STOP\n"
        "\n"
        "Denne besked er kodet med Lyndravel 8.0U\n"
        "\n"
        "Kodet besked Start!\n";
    out += std::string(61, '-');
    out += tag;
    out += '\n';
    out += data;
    if (closing) out += closing_rule() + '\n';
    out +=
        "Kodet besked slut!\n"
        "\n"
        "Genereret med Lyndravel 8.0U lavet af Pirvaneth\n"
        "\n"
        "STOP\n";
    return out;
}

}  // namespace lyn::test
