// Program start: the command-line keywords and the main menu loop.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "operations/operations.h"

namespace lyn {

// Title line and an empty line on a cleared screen.
void TOP(Console& console);
// The title and the seven menu entries; leaves the cursor on row 13.
void MAINMENU(Console& console);

// Runs one keyword's operation, or the menu loop when the first argument is
// no keyword. `args` are the command-line arguments after the program name,
// each already cut to 255 bytes. Returns the exit status.
int run_program(Console& console, Operations& operations, const std::vector<std::string>& args);

}  // namespace lyn
