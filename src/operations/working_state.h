// The working state the cipher operations share, handed to each of them:
// the key, the key position, the byte being handled, its key character and
// its nibble pair, and the handle of the intermediate file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/text_file.h"

namespace lyn {

// The intermediate file: a type marker line, then one value per line.
inline constexpr const char* kIntermediateFile = "NEWFILE.$$$";

// KODEFIL is read by some operations and written by others.
struct IntermediateHandle {
    InputFile in;
    OutputFile out;
};

struct WorkingState {
    std::string KODE;              // the message operations' key, at most 255
    std::int16_t STKODE = 0;       // length of the key in use
    std::int16_t KODECOUNTER = 0;  // position in the key, from 1
    std::uint8_t WORK = 0;         // an encoder's plain byte
    std::uint8_t WORK2 = 0;        // the combined byte
    std::uint8_t BOGST = 0;        // the key character for this byte
    std::uint8_t NIB1 = 0;         // high half of the nibble pair
    std::uint8_t NIB2 = 0;         // low half of the nibble pair
    IntermediateHandle KODEFIL;
};

}  // namespace lyn
