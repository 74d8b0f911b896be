// The steps of sealed enciphering that the cipher operations share: the key
// derived under its label, the sealed bytes stored as nibble pairs in the
// intermediate file (as the old cipher stores its combined bytes, with no
// key), the stored bytes read back into a sealed stream, and the failure
// lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cipher/key_stream.h"
#include "cipher/sealed_key.h"
#include "cipher/sealed_stream.h"
#include "console/console.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "operations/cipher_loops.h"
#include "operations/strength.h"

namespace lyn {

// The failure line of an outcome that is not ok.
void report_sealed(Console& console, SealOutcome outcome);
// The line for an armour that is not sealed while sealed enciphering is on.
void report_not_sealed(Console& console);

// The status label shown while a key is derived, once per operation.
void show_deriving(Console& console);

// Derives the key of a new stream, with "Udleder nøgle..." on its own row
// meanwhile; false after the failure line when it cannot be derived.
[[nodiscard]] bool derive_for_writing(Console& console, std::string_view key, const Strength& strength,
                                      SealedKey& derived);

// Stores sealed bytes as the pair lines of their values: the old cipher's
// loop with no key character, as open_stored reads them back.
void store_as_pairs(OutputFile& KODEFIL, std::string_view bytes);

// Seals `plain` and stores what is sealed in KODEFIL; `finish` ends the
// stream.
void seal_into(SealedWriter& writer, std::string_view plain, OutputFile& KODEFIL);
void finish_into(SealedWriter& writer, OutputFile& KODEFIL);

// The first `n` stored bytes of the intermediate file's reading, from its
// read position (its first value); the file is then back at its first
// value (back_to_first_value), ready for a decoding.
std::string first_stored_bytes(InputFile& KODEFIL, std::size_t n);
// Reads the intermediate file again from its first value, past the marker.
void back_to_first_value(InputFile& KODEFIL);

// Feeds stored bytes to `reader`, opening it with `key` once its head is
// in, and hands on what it gives back (`plain(std::string_view)`); stops
// at the first failure, which the reader keeps.
template <class Plain>
void feed_sealed(SealedReader& reader, const SealedKey& key, std::string_view bytes, Plain&& plain) {
    while (!bytes.empty() && reader.outcome() == SealOutcome::ok) {
        bytes.remove_prefix(reader.push(bytes));
        if (reader.needs_key()) reader.open(key);
        if (const std::string_view p = reader.pull(); !p.empty()) plain(p);
    }
}

// Reads the sealed stream stored in KODEFIL from its first value to its
// end, opened with `key` (derived for its head), handing the plain bytes to
// `plain(std::string_view)` as each chunk proves sound and calling `each()`
// once per stored byte (the spinner). The outcome of the final check.
template <class Each, class Plain>
SealOutcome open_stored(InputFile& KODEFIL, const SealedKey& key, Each&& each, Plain&& plain) {
    SealedReader reader;
    KeyStream none("");  // the stored bytes as they are: no key character
    if (holds_value(KODEFIL)) {
        decipher_pairs(none, KODEFIL, each,
                       [&](std::string_view bytes) { feed_sealed(reader, key, bytes, plain); });
    }
    const SealOutcome outcome = reader.finish();
    if (const std::string_view p = reader.pull(); !p.empty()) plain(p);
    return outcome;
}

}  // namespace lyn
