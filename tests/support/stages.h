// The armour's two stages run on the files in the current directory, as
// the operations run them: GENKOD handed the intermediate file just
// written, INDLAES writing one for the caller to read back.
#pragma once

#include <string>

#include "formats/armour_reader.h"
#include "formats/armour_writer.h"
#include "support/scratch_dir.h"

namespace lyn::test {

// GENKOD on the intermediate file now in the directory, handed over as the
// encoders hand over the one they have just written.
inline bool genkod_here(Console& console) {
    const std::string content = ScratchDir::read_file("NEWFILE.$$$");
    OutputFile written;
    if (!written.create("NEWFILE.$$$")) return false;
    written.write(content);
    if (!written.close()) return false;
    return GENKOD(console, written);
}

// INDLAES, its intermediate file left for nobody to read back.
inline ArmourRead indlaes_here(Console& console) {
    OutputFile written;
    return INDLAES(console, written);
}

}  // namespace lyn::test
