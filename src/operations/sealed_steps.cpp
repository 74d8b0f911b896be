/*
 * Joins the sealed reader and writer to the intermediate file and the console. Sealed bytes pass
 * from the writer through store_as_pairs() into the file, and first_stored_bytes() merges pairs of
 * numbers back into bytes. A new stream needs derive_for_writing() first, then seal_into() as
 * often as there is text, and finish_into() once at the end.
 */
#include "operations/sealed_steps.h"

#include <cstdint>

#include "cipher/transform.h"
#include "console/screen_idioms.h"
#include "formats/intermediate_file.h"

namespace lyn {

void report_sealed(Console& console, SealOutcome outcome) {
    switch (outcome) {
    case SealOutcome::ok: return;
    case SealOutcome::wrong_key_or_damaged:
        console.say_line("Forkert kode, eller KODET.TXT er beskadiget!!");
        return;
    case SealOutcome::newer_version: console.say_line("KODET.TXT kræver en nyere Lyndravel!!"); return;
    case SealOutcome::not_enough_memory:
        console.say_line("Ikke nok hukommelse til at udlede nøglen!!");
        return;
    }
}

void report_not_sealed(Console& console) { console.say_line("KODET.TXT er ikke stærkt krypteret!!"); }

void show_deriving(Console& console) { status_label(console, "Udleder nøgle..."); }

bool derive_for_writing(Console& console, std::string_view key, const Strength& strength,
                        SealedKey& derived) {
    show_deriving(console);
    // The parameters are made anew on each call; derived is ready for use only when this gives ok.
    const SealOutcome outcome = derived.derive(key, fresh_seal_params(strength.limits), strength.fits);
    if (outcome == SealOutcome::ok) return true;
    report_sealed(console, outcome);
    return false;
}

void store_as_pairs(OutputFile& KODEFIL, std::string_view bytes) { write_stored_bytes(KODEFIL, bytes); }

void seal_into(SealedWriter& writer, std::string_view plain, OutputFile& KODEFIL) {
    store_as_pairs(KODEFIL, writer.pull());  // the head, before the first byte
    while (!plain.empty()) {
        // push() tells how much it took, which may be only part; its output is stored before the
        // rest goes in.
        plain.remove_prefix(writer.push(plain));
        store_as_pairs(KODEFIL, writer.pull());
    }
}

void finish_into(SealedWriter& writer, OutputFile& KODEFIL) {
    // Drains what is still waiting, including the head when nothing was sealed before.
    store_as_pairs(KODEFIL, writer.pull());
    writer.finish();
    store_as_pairs(KODEFIL, writer.pull());
}

std::string first_stored_bytes(InputFile& KODEFIL, std::size_t n) {
    std::string bytes;
    // The end is tested once per pair: n = 2 reads up to four numbers, and a shorter file gives a
    // shorter string.
    while (bytes.size() < n && !KODEFIL.at_end()) {
        const auto NIB1 = static_cast<std::uint8_t>(KODEFIL.read_number());
        const auto NIB2 = static_cast<std::uint8_t>(KODEFIL.read_number());
        bytes += static_cast<char>(merge_nibbles(NIB1, NIB2));
    }
    back_to_first_value(KODEFIL);
    return bytes;
}

void back_to_first_value(InputFile& KODEFIL) {
    if (KODEFIL.rewind()) KODEFIL.skip_line();
}

}  // namespace lyn
