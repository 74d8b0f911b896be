// The armour writer: turns the intermediate file into KODET.TXT.
#pragma once

#include "console/console.h"

namespace lyn {

// Writes its status label and spinner. On a file failure it shows one line
// and returns false; KODET.TXT then keeps its earlier content.
bool GENKOD(Console& console);

}  // namespace lyn
