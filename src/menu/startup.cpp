#include "menu/startup.h"

#include <cstdint>

#include "console/screen_idioms.h"
#include "files/numbers.h"
#include "files/secret_memory.h"
#include "version.h"

namespace lyn {
namespace {

constexpr unsigned char kF1 = 59;
// More than any operation's deepest frames.
constexpr std::size_t kOperationStackBytes = 256 * 1024;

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
    // "-s" first, exactly as typed, moves everything one place on.
    line.strong = !words.empty() && asks_for_strength(words[0]);
    const std::size_t first = line.strong ? 1 : 0;
    auto word = [&](std::size_t i) { return i < words.size() ? words[i] : std::string_view(); };
    line.keyword = bounded(word(first));
    line.key.assign(word(first + 1));
    line.key_word = words.size() > first + 1 ? first + 1 : words.size();
    line.name = bounded(word(first + 2));
    return line;
}

int run_program(Console& console, Operations& operations, const CommandLine& line) {
    std::uint8_t PARSTR = 0;
    std::string PARAMETER = line.keyword;
    for (std::int16_t COUNT = 1; COUNT <= static_cast<std::int16_t>(PARAMETER.size()); ++COUNT) {
        char& c = PARAMETER[static_cast<std::size_t>(COUNT - 1)];
        c = static_cast<char>(upcase(static_cast<unsigned char>(c)));
    }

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
