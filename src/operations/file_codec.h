// The file encoder and decoder: any disk file into KODET.TXT, and KODET.TXT
// back into a named file, byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/outcome.h"
#include "operations/strength.h"

namespace lyn {

// The type marker for an input file's name: its last three characters,
// upper-cased; blanks stand in for positions before a short name's start.
std::string type_marker(std::string_view name);

// An empty key or name is asked for at a prompt. The key is copied into
// memory for secrets at once; the caller keeps its own copy there too.
Outcome KODFIL(Console& console, std::string_view key, const std::string& name,
               const Strength& strength = {});
Outcome DEKODFIL(Console& console, std::string_view key, const std::string& name,
                 const Strength& strength = {});

}  // namespace lyn
