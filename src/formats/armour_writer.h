// The armour writer GENKOD: turns the intermediate file into KODET.TXT,
// with the status label "Genkoder: " and its spinner. Values that are a
// well-formed sealed stream (its magic and version 1 at the head, an even
// count, every pair a nibble pair) get the sealed armour (sealed_armour.h);
// anything else the old armour (armour.h), as it always did.
#pragma once

#include <cstdint>
#include <optional>

#include "console/console.h"
#include "files/name_rules.h"
#include "files/output_file.h"
#include "formats/armour_records.h"

namespace lyn {

// Reads the intermediate file that the caller has just written and
// committed (`intermediate`), through the file committed, so another run
// that writes NEWFILE.$$$ meanwhile changes nothing here. On a file failure
// it shows one line and returns false; KODET.TXT then keeps its earlier
// content. So does a sealed stream too large for the sealed armour's
// positions: more than `most_lines` data lines (tests make it small).
// `source`: who may read the file the armour is made from, when that
// bounds who may read the armour (file_steps.h).
[[nodiscard]] bool GENKOD(Console& console, OutputFile& intermediate,
                          const std::optional<SourceAccess>& source = std::nullopt,
                          std::uint64_t most_lines = records::kMostLines);

}  // namespace lyn
