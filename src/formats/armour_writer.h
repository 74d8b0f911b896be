// The armour writer GENKOD: turns the intermediate file into KODET.TXT,
// with the status label "Genkoder: " and its spinner.
#pragma once

#include <optional>

#include "console/console.h"
#include "files/name_rules.h"
#include "files/output_file.h"

namespace lyn {

// Reads the intermediate file that the caller has just written and
// committed (`intermediate`), through the file committed, so another run
// that writes NEWFILE.$$$ meanwhile changes nothing here. On a file failure
// it shows one line and returns false; KODET.TXT then keeps its earlier
// content. `source`: who may read the file the armour is made from, when
// that bounds who may read the armour (file_steps.h).
[[nodiscard]] bool GENKOD(Console& console, OutputFile& intermediate,
                          const std::optional<SourceAccess>& source = std::nullopt);

}  // namespace lyn
