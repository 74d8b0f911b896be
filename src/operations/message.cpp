#include "operations/message.h"

#include <cstdint>
#include <optional>
#include <string>

#include "cipher/key_stream.h"
#include "cipher/transform.h"
#include "console/file_steps.h"
#include "console/safe_text.h"
#include "console/screen_idioms.h"
#include "files/secret_text.h"
#include "formats/armour.h"
#include "formats/armour_reader.h"
#include "formats/armour_writer.h"
#include "formats/intermediate_file.h"
#include "operations/cipher_loops.h"
#include "operations/sealed_steps.h"

namespace lyn {
namespace {

constexpr unsigned char kBackslash = 92;
// Room for the shown form of a whole run of deciphered bytes, so that the
// string that carries plain text to the screen never moves (and leaves a
// copy behind) while it grows.
constexpr std::size_t kShownRoom = 4 * 4096 + 16;

}  // namespace

Outcome LYNDRAVEL(Console& console, const Strength& strength) {
    SecretText KODE;
    if (auto stop = ask_value(console, KODE, "Indtast Kode : ", LineForm::hidden, false)) return *stop;
    SealedKey sealed_key;
    if (strength.sealed && !derive_for_writing(console, KODE.view(), strength, sealed_key))
        return fail_after_key(console);
    std::optional<SealedWriter> sealed;
    if (strength.sealed) sealed.emplace(sealed_key);
    console.say_line("Indtast beskeden, der skal kodes. Afslut med \\ (BackSlash):");
    console.write("\n");
    KeyStream stream(KODE.view());

    FileStep files(console);
    OutputFile KODEFIL;
    if (!files.create(KODEFIL, kIntermediateFile)) return fail_after_key(console);
    KODEFIL.write(kTextMarker);
    KODEFIL.line_end();

    SafeText echo(console.utf8());
    std::string shown;
    shown.reserve(kShownRoom);
    const WipedOnExit wiped(shown);
    // The pair of one key byte: its echo comes before its value lines.
    auto encipher = [&](std::uint8_t WORK) {
        shown.clear();
        echo.put(WORK, shown);
        console.write(shown);
        if (sealed) {
            const char plain = static_cast<char>(WORK);
            seal_into(*sealed, std::string_view(&plain, 1), KODEFIL);
            return;
        }
        write_pair_lines(KODEFIL, combine(WORK, stream.BOGST()));
    };
    for (;;) {
        stream.step();
        const auto key = console.read_key();
        if (!key) return Outcome::input_ended;  // KODEFIL is abandoned
        const std::uint8_t WORK = *key;
        if (WORK == kBackslash) break;
        encipher(WORK);
        if (WORK == 13) {  // Enter: 13, then 10 with a key position of its own
            stream.step();
            encipher(10);
        }
    }
    shown.clear();
    echo.finish(shown);
    console.write(shown);
    if (sealed) finish_into(*sealed, KODEFIL);

    if (!files.finish()) return fail_after_key(console);
    if (!GENKOD(console, KODEFIL)) return fail_after_key(console);
    return Outcome::done;
}

Outcome DELYNDRAVEL(Console& console, const Strength& strength) {
    OutputFile written;
    const ArmourRead armour = INDLAES(console, written);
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
        report_damaged(console, kArmourFile);
        return fail_after_key(console);
    }

    // A sealed stream is told by its first bytes; what cannot be read is
    // said before the key is asked for.
    const std::string first = first_stored_bytes(KODEFIL, sealed::kHeadBytes);
    const SealedKind kind = recognise_sealed(first);
    if (kind == SealedKind::not_sealed && strength.sealed) {
        report_not_sealed(console);
        return fail_after_key(console);
    }
    if (kind == SealedKind::newer || kind == SealedKind::damaged) {
        report_sealed(console, kind == SealedKind::newer ? SealOutcome::newer_version
                                                         : SealOutcome::wrong_key_or_damaged);
        return fail_after_key(console);
    }

    SecretText KODE;
    if (auto stop = ask_value(console, KODE, "Idtast Kode: ", LineForm::hidden, false)) return *stop;
    // A sealed message is checked to its final tag before any of it shows.
    SealedKeyRing ring;
    const SealedKey* derived = nullptr;
    if (kind == SealedKind::sealed) {
        SealedHead head;
        SealOutcome outcome = read_sealed_head(first, head);
        if (outcome == SealOutcome::ok) {
            status_label(console, "Udleder nøgle...");
            outcome = ring.derive(KODE.view(), head.params, strength.fits, derived);
        }
        if (outcome == SealOutcome::ok) {
            outcome = open_stored(
                KODEFIL, *derived, [] {}, [](std::string_view) {});
            first_stored_bytes(KODEFIL, 0);  // from the start again
        }
        if (outcome != SealOutcome::ok) {
            report_sealed(console, outcome);
            return fail_after_key(console);
        }
    }
    console.say_line("Dekoder   ");

    SafeText safe(console.utf8());
    std::string shown;
    shown.reserve(kShownRoom);
    const WipedOnExit wiped(shown);
    const auto show = [&](std::string_view plain) {
        for (const char WORK2 : plain) safe.put(static_cast<unsigned char>(WORK2), shown);
        console.write(shown);
        shown.clear();
    };
    if (derived != nullptr) {
        (void)open_stored(
            KODEFIL, *derived, [] {}, show);
    } else if (!KODEFIL.at_end()) {  // no values (an empty message) show nothing
        KeyStream stream(KODE.view());
        decipher_pairs(
            stream, KODEFIL, [] {}, show);
    }
    safe.finish(shown);
    console.write(shown);

    console.write("\n");
    if (!files.finish()) return fail_after_key(console);
    console.say_line({"Dekodning færdig. Tryk en tast", "Dekodning f\x91rdig. Tryk en tast"});
    say_which_armour(console, armour.note());
    wait_for_key(console);
    return Outcome::done;
}

}  // namespace lyn
