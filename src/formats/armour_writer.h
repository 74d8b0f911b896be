// The armour writer GENKOD: turns the intermediate file into KODET.TXT,
// with the status label "Genkoder: " and its spinner.
#pragma once

#include "console/console.h"
#include "files/output_file.h"

namespace lyn {

// Reads the intermediate file that the caller has just written and
// committed (`intermediate`), through the file committed, so another run
// that writes NEWFILE.$$$ meanwhile changes nothing here. On a file failure
// it shows one line and returns false; KODET.TXT then keeps its earlier
// content.
[[nodiscard]] bool GENKOD(Console& console, OutputFile& intermediate);

}  // namespace lyn
