// The armour reader INDLAES: turns KODET.TXT back into the intermediate
// file, with its status label, its spinner and a final line end. It writes
// the literal reading of the groups, or, when that is not sound and a
// tolerant reading is (an armour damaged on its way through mail or a
// terminal), the tolerant one, found by reading the file a second time.
#pragma once

#include "console/console.h"
#include "files/output_file.h"

namespace lyn {

// Writes and commits the intermediate file through `intermediate`, which
// the caller then reads back (FileStep::open_written). On a file failure,
// or when no armour is found, it shows one line and returns false; the
// intermediate file then keeps its earlier content.
[[nodiscard]] bool INDLAES(Console& console, OutputFile& intermediate);

}  // namespace lyn
