// How an operation ended, so the caller can choose the exit status.
#pragma once

namespace lyn {

enum class Outcome {
    done,        // ran to its end (a wrong key or a damaged armour included)
    failed,      // a file failure or a refusal was reported to the user
    cancelled,   // Enter alone at a prompt
    input_ended  // keyboard input ended in the middle of the operation
};

}  // namespace lyn
