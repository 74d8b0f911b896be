// The data file: one byte for each value of the intermediate file, with no
// marker and no line ends. MAKEDATA writes it from the intermediate file,
// CONVDATA reads it back into the intermediate file and KODET.TXT.
#pragma once

#include "console/console.h"
#include "console/outcome.h"

namespace lyn {

Outcome MAKEDATA(Console& console);
Outcome CONVDATA(Console& console);

}  // namespace lyn
