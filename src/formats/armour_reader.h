// The armour reader: turns KODET.TXT back into the intermediate file.
#pragma once

#include "console/console.h"

namespace lyn {

// Writes its status label, spinner and a final line end. On a file failure,
// or when no armour is found, it shows one line and returns false; the
// intermediate file then keeps its earlier content.
bool INDLAES(Console& console);

}  // namespace lyn
