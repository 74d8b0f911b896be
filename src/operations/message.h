// The message encoder and decoder: a message typed at the keyboard into
// KODET.TXT, and KODET.TXT back onto the screen. Each keeps the key typed
// at its prompt (KODE) for itself, wiped when it ends.
#pragma once

#include "console/console.h"
#include "console/outcome.h"
#include "operations/strength.h"

namespace lyn {

Outcome LYNDRAVEL(Console& console, const Strength& strength = {});
Outcome DELYNDRAVEL(Console& console, const Strength& strength = {});

}  // namespace lyn
