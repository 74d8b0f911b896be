// How the cipher operations encipher: with the old cipher, or sealed (a key
// derived with Argon2id and authenticated encryption), with the limits a
// sealed stream is written with and the check that a key derivation's
// memory fits. The decoders recognise a sealed stream by its first bytes
// whatever is chosen; with sealed enciphering on they take nothing else.
#pragma once

#include "cipher/sealed_format.h"
#include "cipher/sealed_key.h"
#include "files/memory_room.h"

namespace lyn {

struct Strength {
    bool sealed = false;
    SealLimits limits = kWriterLimits;
    MemoryCheck fits = memory_fits;
};

}  // namespace lyn
