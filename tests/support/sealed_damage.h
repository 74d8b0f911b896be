// What text channels do to a sealed armour on its way, as functions from
// a writer-made KODET.TXT to the text that arrives: the damage its reader
// repairs, and the record lines lost, changed, doubled or moved.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/armour_damage.h"
#include "support/text_damage.h"

namespace lyn::test {

// Every kind the reader repairs with the exact bytes, each alone or in the
// combination that channels make; for an armour of any size.
const std::vector<Damage>& sealed_repairable_damages();

// The record lines (from the line after the opening word up to the
// trailer) replaced by what `f` makes of them.
std::string on_records(const std::string& armour, const std::function<Lines(Lines)>& f);
// The number, from 1, of the line that holds record `index` (from 0) of a
// writer-made armour.
std::size_t record_line(std::size_t index);
// A record line with one character changed into another of the alphabet.
std::string changed(const std::string& record);

}  // namespace lyn::test
