#include "menu/startup.h"

#include <cstdint>

#include "console/screen_idioms.h"
#include "files/numbers.h"
#include "files/secret_memory.h"
#include "menu/command_info.h"
#include "version.h"

namespace lyn {
namespace {

constexpr unsigned char kF1 = 59;
// More than any operation's deepest frames.
constexpr std::size_t kOperationStackBytes = 256 * 1024;

// The first word upper-cased (only a to z change), as keywords are matched.
std::string PARAMETER_of(const std::string& keyword) {
    std::string PARAMETER = keyword;
    for (std::int16_t COUNT = 1; COUNT <= static_cast<std::int16_t>(PARAMETER.size()); ++COUNT) {
        char& c = PARAMETER[static_cast<std::size_t>(COUNT - 1)];
        c = static_cast<char>(upcase(static_cast<unsigned char>(c)));
    }
    return PARAMETER;
}

int exit_status(Outcome outcome) { return outcome == Outcome::done ? 0 : 1; }

// F1 at the menu: the author lines over the top of the menu screen. Returns
// the key that ends the wait, to be taken as the menu key.
std::optional<unsigned char> show_author_lines(Console& console) {
    console.move_cursor(1, 1);
    console.say_line(kTitle);
    console.say("Lavet af ");
    console.say_line(kMaker);
    console.write("\n");
    return wait_for_key(console);
}

}  // namespace

void TOP(Console& console) {
    console.move_cursor(1, 1);
    console.clear_screen();
    console.say_line(kTitle);
    console.write("\n");
}

void MAINMENU(Console& console, bool strong) {
    TOP(console);
    console.say(
        "1. Lyndravel      \n"
        "2. Delyndravel    \n"
        "3. Kod fra Fil    \n"
        "4. Dekod til Fil  \n"
        "5. Konverter til data\n"
        "6. Konverter fra data\n"
        "7. Afslut         \n");
    // In the row that stood empty, so nothing else on the screen moves.
    console.say_line(strong ? "8. Stærk kryptering: til" : "8. Stærk kryptering: fra");
    console.say(
        " Tryk tallet for at bruge menupunkt\n"
        "\n");
}

bool asks_for_strength(std::string_view word) { return word == "-s" || word == "--strong"; }

CommandLine CommandLine::of(const std::vector<std::string_view>& words) {
    CommandLine line;
    // "-s" and "--strong", wherever they stand, switch sealed enciphering
    // on; the other words are read by their places among themselves.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (asks_for_strength(words[i])) {
            line.strong = true;
        } else {
            at.push_back(i);
        }
    }
    auto word = [&](std::size_t i) { return i < at.size() ? words[at[i]] : std::string_view(); };
    line.keyword = bounded(word(0));
    line.key.assign(word(1));
    line.key_word = at.size() > 1 ? at[1] : words.size();
    line.name = bounded(word(2));
    return line;
}

bool names_keyword(const std::string& keyword) {
    const std::string PARAMETER = PARAMETER_of(keyword);
    return PARAMETER == "KOD" || PARAMETER == "DEKOD" || PARAMETER == "KODFIL" || PARAMETER == "DEKODFIL";
}

bool refuses_first_word(const CommandLine& line, bool keys_from_terminal) {
    return !keys_from_terminal && !line.keyword.empty() && !names_keyword(line.keyword) &&
           !command_info(line.keyword);
}

int run_program(Console& console, Operations& operations, const CommandLine& line) {
    std::uint8_t PARSTR = 0;
    const std::string PARAMETER = PARAMETER_of(line.keyword);

    Outcome outcome = Outcome::done;
    auto run_keyword = [&](auto&& operation) {
        console.find_cursor();
        outcome = operation();
        PARSTR = 1;
    };
    bool strong = line.strong;
    if (PARAMETER == "KOD") run_keyword([&] { return operations.lyndravel(strong); });
    if (PARAMETER == "DEKOD") run_keyword([&] { return operations.delyndravel(strong); });
    if (PARAMETER == "KODFIL")
        run_keyword([&] { return operations.kodfil(strong, line.key.view(), line.name); });
    if (PARAMETER == "DEKODFIL")
        run_keyword([&] { return operations.dekodfil(strong, line.key.view(), line.name); });
    if (PARSTR == 1) return exit_status(outcome);

    for (;;) {
        MAINMENU(console, strong);
        auto key = console.read_key();
        if (!key) return 0;
        unsigned char A = *key;
        if (A == 0) {
            key = console.read_key();
            if (!key) return 0;
            A = *key;
            if (A == kF1) {
                key = show_author_lines(console);
                if (!key) return 0;
                A = *key;
            }
        }
        switch (A) {
        case '1': outcome = operations.lyndravel(strong); break;
        case '2': outcome = operations.delyndravel(strong); break;
        case '3': outcome = operations.kodfil(strong, "", ""); break;
        case '4': outcome = operations.dekodfil(strong, "", ""); break;
        case '5': outcome = operations.makedata(); break;
        case '6': outcome = operations.convdata(); break;
        case '7': return 0;
        case '8': strong = !strong; break;  // the menu is drawn again with it
        default: outcome = Outcome::done; break;
        }
        // Whatever the operation's frames left on the stack goes before the
        // menu waits again.
        wipe_stack(kOperationStackBytes);
        if (outcome == Outcome::input_ended) return 1;
    }
}

}  // namespace lyn
