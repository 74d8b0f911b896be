/*
 * Readies the state for a key: counter zeroed, length kept as int16_t.
 */
#include "cipher/transform.h"

namespace lyn {

void start_key_stream(WorkingState& s, std::string_view key) {
    s.KODECOUNTER = 0;
    s.STKODE = static_cast<std::int16_t>(key.size());
}

}  // namespace lyn
