#include "operations/message.h"

#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>

#include "cipher/key_stream.h"
#include "cipher/transform.h"
#include "console/file_steps.h"
#include "console/safe_text.h"
#include "console/screen_idioms.h"
#include "console/wording.h"
#include "files/secret_text.h"
#include "formats/armour.h"
#include "formats/armour_reader.h"
#include "formats/armour_writer.h"
#include "formats/intermediate_file.h"
#include "operations/cipher_loops.h"
#include "operations/message_entry.h"
#include "operations/sealed_decoding.h"
#include "operations/sealed_steps.h"

namespace lyn {
namespace {

constexpr unsigned char kBackslash = 92;
// Both Backspace and Delete arrive as the erase key.
constexpr unsigned char kErase = 8;

}  // namespace

Outcome LYNDRAVEL(Console& console, const Strength& strength) {
    SecretText KODE;
    if (auto stop = ask_value(console, KODE, "Indtast Kode : ", LineForm::hidden, false)) return *stop;
    if (strength.sealed) {
        if (auto stop = confirm_key(console, KODE)) return *stop;
    }
    SealedKey sealed_key;
    if (strength.sealed && !derive_for_writing(console, KODE.view(), strength, sealed_key))
        return fail_after_key(console);
    std::optional<SealedWriter> sealed;
    if (strength.sealed) sealed.emplace(sealed_key);
    console.say_line("Indtast beskeden, der skal kodes. Afslut med \\ (BackSlash):");
    console.write("\n");

    FileStep files(console);
    OutputFile KODEFIL;
    if (!files.create(KODEFIL, kIntermediateFile)) return fail_after_key(console);
    KODEFIL.write(kTextMarker);
    KODEFIL.line_end();

    // The message is kept as it is typed and enciphered whole at its end,
    // so that the erase key can take back what neither cipher could. What
    // cannot be kept (a block written out or read back) stops it.
    MessageEntry entry(console, AT_FDCWD);
    const auto cannot_keep = [&] {
        console.write("\n");
        report_unwritable(console, kIntermediateFile);
        return fail_after_key(console);
    };
    for (;;) {
        const auto key = console.read_key();
        // The end of input ends the message as the backslash does; with
        // nothing typed (or all of it erased) there is no message to keep.
        if (!key) {
            if (entry.message().empty()) return Outcome::input_ended;  // KODEFIL is abandoned
            break;
        }
        if (*key == kBackslash) break;
        if (!(*key == kErase ? entry.erase() : entry.type(*key))) {
            entry.finish();
            return cannot_keep();
        }
    }
    entry.finish();

    KeyStream stream(KODE.view());
    const bool read = entry.message().read_from(0, [&](std::string_view plain) {
        if (sealed) {
            seal_into(*sealed, plain, KODEFIL);
        } else {
            encipher_bytes(stream, plain, KODEFIL, [] {});
        }
    });
    if (!read) return cannot_keep();
    if (sealed) finish_into(*sealed, KODEFIL);

    if (!files.finish()) return fail_after_key(console);
    if (!GENKOD(console, KODEFIL)) return fail_after_key(console);
    return Outcome::done;
}

Outcome DELYNDRAVEL(Console& console, const Strength& strength) {
    OutputFile written;
    InputFile armour_file;
    const ArmourRead armour = INDLAES(console, armour_file, written);
    if (!armour.ok) return fail_after_key(console);

    FileStep files(console);
    InputFile KODEFIL;
    if (!files.open_written(KODEFIL, written)) return fail_after_key(console);
    const std::string marker = KODEFIL.read_line(kMarkerBound);
    if (marker == kDataMarker) {
        console.say_line("Ikke REN TXT Fil. Brug Dekod til Fil. Tryk en tast");
        wait_for_key(console);
        return Outcome::failed;
    }
    if (!armour.decipherable) {
        report_damaged(console, kArmourFile, armour.damage_line);
        return fail_after_key(console);
    }
    // What cannot be read whatever the key is said before it is asked for.
    SealedDecoding decoding(armour_file, armour, KODEFIL, strength);
    if (decoding.refuse_now(console)) return fail_after_key(console);

    SecretText KODE;
    if (auto stop = ask_value(console, KODE, "Idtast Kode: ", LineForm::hidden, false)) return *stop;
    // A sealed message is checked to its final tag, and what is shown is
    // deciphered from the copy that was checked.
    std::optional<SealedDecoding::Attempt> opened;
    OutputFile rewritten;
    for (auto attempt = decoding.next(console, KODE.view()); attempt && !opened;
         attempt = decoding.next(console, KODE.view())) {
        const std::optional<SealOutcome> outcome = decoding.check(console, *attempt);
        if (!outcome) return fail_after_key(console);
        if (*outcome != SealOutcome::ok) {
            decoding.failed(*attempt, *outcome);
            continue;
        }
        if (!decoding.write_checked(console, files, *attempt, rewritten)) return fail_after_key(console);
        opened = attempt;
    }
    if (!opened && !decoding.falls_back_to_old_cipher()) {
        decoding.report_failure(console);
        return fail_after_key(console);
    }
    console.say_line("Dekoder   ");

    SafeWriter shown(console);
    const auto show = [&](std::string_view plain) { shown.write(plain); };
    if (opened) {
        if (decoding.open_checked(
                *opened, [] {}, show) != SealOutcome::ok) {
            console.write("\n");
            report_not_found(console, kIntermediateFile);
            return fail_after_key(console);
        }
    } else if (holds_value(KODEFIL)) {  // no values (an empty message) show nothing
        KeyStream stream(KODE.view());
        decipher_pairs(
            stream, KODEFIL, [] {}, show);
    }
    shown.finish();

    console.write("\n");
    if (!files.finish()) return fail_after_key(console);
    console.say_line(kDekodningFaerdig);
    say_which_armour(console, opened ? decoding.note(*opened) : decoding.old_cipher_note());
    wait_for_key(console);
    return Outcome::done;
}

}  // namespace lyn
