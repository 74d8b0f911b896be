// The armour reader's rules written as plainly as possible, on a whole
// KODET.TXT held in memory, for the fuzz targets to compare the reader
// with: every armour in the file, the literal reading and the three
// tolerant ones (digit runs, joined columns, rejoined cuts) of each, the
// reading chosen, whether it may be deciphered and whether another armour
// could have been read.
#pragma once

#include <cstddef>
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
    ArmourReading chosen;  // not found: the reader reports that there is no armour
    bool tolerant_chosen = false;
    std::size_t line = 0;         // of the chosen reading's opening line, from 1
    bool decipherable = false;    // sound, the single value 0, or no value
    bool only = true;             // no other armour could have been read, and none gave way
    bool records_chosen = false;  // the chosen reading is a sealed armour's records
    std::size_t damage_line = 0;  // a sealed armour's chosen records, not sound: the line named
    // Some reading of some armour begins like a sealed stream (the magic
    // within 2 of its bytes, its first 4 to 7 bytes for a short reading),
    // or the file holds a sealed armour with a record that holds.
    bool sealed_seen = false;
};

ArmourModel model_armour(std::string_view armour);

// At least two values, an even number, each 0 to 255, every pair a nibble pair.
bool sound(const std::vector<unsigned>& values);
// Sound, or the single value 0.
bool accepted(const std::vector<unsigned>& values);

// The intermediate file of a reading: the marker line, then a line a value.
std::string intermediate_text(const ArmourReading& reading);

}  // namespace lyn::fuzz
