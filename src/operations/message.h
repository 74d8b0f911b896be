// The message encoder and decoder: a message typed at the keyboard into
// KODET.TXT, and KODET.TXT back onto the screen.
#pragma once

#include "operations/working_state.h"
#include "console/console.h"
#include "console/outcome.h"

namespace lyn {

Outcome LYNDRAVEL(Console& console, WorkingState& state);
Outcome DELYNDRAVEL(Console& console, WorkingState& state);

}  // namespace lyn
