// The armour writer GENKOD: turns the intermediate file into KODET.TXT,
// with the status label "Genkoder: " and its spinner.
#pragma once

#include "console/console.h"

namespace lyn {

// On a file failure it shows one line and returns false; KODET.TXT then
// keeps its earlier content.
[[nodiscard]] bool GENKOD(Console& console);

}  // namespace lyn
