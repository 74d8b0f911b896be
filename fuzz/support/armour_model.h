// The armour reader's rules written as plainly as possible, on a whole
// KODET.TXT held in memory, for the fuzz targets to compare the reader
// with: the literal reading, the two tolerant readings (digit runs and
// joined columns) and the choice among them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lyn::fuzz {

struct ArmourReading {
    bool found = false;  // an opening line
    std::string marker;  // "TXT" or "DAT"
    std::vector<unsigned> values;
};

struct ArmourModel {
    ArmourReading literal;  // found: a line begins with "---"
    bool literal_kept = false;
    ArmourReading runs;
    ArmourReading columns;
    ArmourReading chosen;  // not found: the reader reports that there is no armour
    bool tolerant_chosen = false;
};

ArmourModel model_armour(std::string_view armour);

// At least two values, an even number, each 0 to 255, every pair a nibble pair.
bool sound(const std::vector<unsigned>& values);

// The intermediate file of a reading: the marker line, then a line a value.
std::string intermediate_text(const ArmourReading& reading);

}  // namespace lyn::fuzz
