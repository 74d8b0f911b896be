// The message encoder and decoder: a message typed at the keyboard into
// KODET.TXT, and KODET.TXT back onto the screen. Both keep the key typed at
// their prompt in KODE.
#pragma once

#include "console/console.h"
#include "console/outcome.h"
#include "operations/working_state.h"

namespace lyn {

Outcome LYNDRAVEL(Console& console, WorkingState& state);
Outcome DELYNDRAVEL(Console& console, WorkingState& state);

}  // namespace lyn
