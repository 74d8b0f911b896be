// Program start: the command-line keywords and the main menu loop.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "files/secret_text.h"
#include "operations/operations.h"

namespace lyn {

// The command line as the program reads it: "-s" or "--strong" wherever
// it stands, and of the other words, in their order, the first (a keyword,
// or anything else for the menu), the key and the file name, each cut to
// 255 bytes, the key in memory for secrets; what is missing is empty.
struct CommandLine {
    bool strong = false;  // "-s" or "--strong" among the words
    std::string keyword;
    SecretText key;
    std::string name;
    // Which of the words is the key, so that the caller can blank it out of
    // the process's arguments; the words' size when there is none.
    std::size_t key_word = 0;

    // From the arguments after the program's name.
    static CommandLine of(const std::vector<std::string_view>& words);
};

// Title line and an empty line on a cleared screen.
void TOP(Console& console);
// The title, the seven menu entries and the switch for sealed enciphering;
// leaves the cursor on row 13.
void MAINMENU(Console& console, bool strong);

// Whether `word`, exactly so, asks for sealed enciphering.
bool asks_for_strength(std::string_view word);

// Whether the first word is one of the four keywords, in any case.
bool names_keyword(const std::string& keyword);

// Whether the start is refused before the terminal is touched: a first
// word that is neither empty, a keyword nor an option, while the keys come
// from no terminal (a script), which would get a menu it cannot answer.
bool refuses_first_word(const CommandLine& line, bool keys_from_terminal);

// Runs one keyword's operation, or the menu loop when the first argument is
// no keyword. Returns the exit status.
int run_program(Console& console, Operations& operations, const CommandLine& line);

}  // namespace lyn
