#include "operations/file_codec.h"

#include <optional>

#include "cipher/key_stream.h"
#include "console/file_steps.h"
#include "console/screen_idioms.h"
#include "files/numbers.h"
#include "files/secret_text.h"
#include "formats/armour.h"
#include "formats/armour_reader.h"
#include "formats/armour_writer.h"
#include "formats/intermediate_file.h"
#include "operations/cipher_loops.h"
#include "operations/sealed_decoding.h"
#include "operations/sealed_steps.h"

namespace lyn {
namespace {

// Prompts for the key and the name where the caller passed them empty; a
// key that is to seal is asked for twice (`confirm`).
std::optional<Outcome> ask_missing(Console& console, SecretText& key, std::string& name, bool confirm) {
    if (key.empty()) {
        if (auto stop = ask_value(console, key, "Indtast kode : ", LineForm::hidden, true)) return stop;
        if (confirm) {
            if (auto stop = confirm_key(console, key)) return stop;
        }
    }
    if (name.empty()) {
        if (auto stop = ask_value(console, name, "Indtast Filnavn  : ", LineForm::shown, true)) return stop;
    }
    return std::nullopt;
}

// The file decoder's loop, compiled apart from the steps around it, so
// that what they hold cannot change how its hot path uses registers.
[[gnu::noinline, gnu::flatten]] void decipher_file(Console& console, std::string_view key, InputFile& KODEFIL,
                                                   OutputFile& output) {
    KeyStream stream(key);
    Spinner spinner{.ticks = 0, .phase = 0, .column = 11};
    spinner.follow(KODEFIL);
    std::int16_t ticks = spinner.ticks;
    // No values (an empty file's armour) give an empty file.
    if (holds_value(KODEFIL)) {
        decipher_pairs(
            stream, KODEFIL, [&] { spinner.advance(console, ticks); },
            [&](std::string_view plain) { output.write(plain); });
    }
    spinner.finish(console);
}

}  // namespace

std::string type_marker(std::string_view name) {
    std::string marker = "   ";
    for (std::size_t i = 0; i < 3 && i < name.size(); ++i)
        marker[2 - i] = static_cast<char>(upcase(static_cast<unsigned char>(name[name.size() - 1 - i])));
    return marker;
}

Outcome KODFIL(Console& console, std::string_view key_arg, const std::string& name_arg,
               const Strength& strength) {
    SecretText key(key_arg);
    std::string name = bounded(name_arg);
    Spinner spinner{.ticks = 0, .phase = 1, .column = 9};
    if (auto stop = ask_missing(console, key, name, strength.sealed)) return *stop;
    const std::string marker = type_marker(name);
    console.say_line("Koder Fil ");

    FileStep files(console);
    InputFile input;
    OutputFile KODEFIL;
    if (!files.open(input, name)) return fail_after_key(console);
    SealedKey sealed_key;
    if (strength.sealed && !derive_for_writing(console, key.view(), strength, sealed_key))
        return fail_after_key(console);
    // The old cipher's output tells about the file (its length, and with a
    // known or short key its bytes): no one may read it who may not read
    // the file. The sealed output tells nothing.
    const auto source = strength.sealed ? std::nullopt : std::optional<SourceAccess>(input.access());
    if (!files.create(KODEFIL, kIntermediateFile, source)) return fail_after_key(console);
    KODEFIL.write(marker);
    KODEFIL.line_end();
    status_label(console, "Koder : ");
    spinner.follow(input);

    // Whatever reading the input to its end gives, a block at a time. The
    // spinner counts each byte twice and tests once.
    if (strength.sealed) {
        SealedWriter writer(sealed_key);
        for (std::string_view block = input.peek_block(); !block.empty(); block = input.peek_block()) {
            std::int16_t ticks = spinner.ticks;
            for (std::size_t i = 0; i < block.size(); ++i, ++ticks) spinner.advance(console, ticks);
            spinner.ticks = ticks;
            seal_into(writer, block, KODEFIL);
            input.consume(block.size());
        }
        finish_into(writer, KODEFIL);
    } else {
        KeyStream stream(key.view());
        for (std::string_view block = input.peek_block(); !block.empty(); block = input.peek_block()) {
            std::int16_t ticks = spinner.ticks;
            encipher_bytes(stream, block, KODEFIL, [&] {
                spinner.advance(console, ticks);
                ++ticks;
            });
            spinner.ticks = ticks;
            input.consume(block.size());
        }
    }
    spinner.finish(console);

    if (!files.finish()) return fail_after_key(console);
    if (!GENKOD(console, KODEFIL, source)) return fail_after_key(console);
    return Outcome::done;
}

namespace {

// The file decoder's last steps when a sealed stream may be read: each
// candidate in turn. The chosen reading is deciphered straight into a
// regular output file, which takes its name only when every chunk proved
// sound; any other candidate, and every one for an output written in place
// (a FIFO, a device), is checked to its end first and then deciphered from
// the copy that was checked. Nothing opened: the failure named (a file
// with a sealed candidate is never deciphered with the old cipher).
Outcome decipher_verified(Console& console, FileStep& files, SealedDecoding& decoding, InputFile& KODEFIL,
                          std::string_view key, const std::string& name) {
    auto attempt = decoding.next(console, key);
    OutputFile output;
    if (!attempt) {
        decoding.report_failure(console);
        return fail_after_key(console);
    }
    if (!files.create(output, name)) return fail_after_key(console);
    status_label(console, "Dekoder : ");
    OutputFile rewritten;
    for (; attempt; attempt = decoding.next(console, key)) {
        const bool direct = attempt->index == 0 && !output.in_place();
        if (!direct) {
            const std::optional<SealOutcome> checked = decoding.check(console, *attempt);
            if (!checked) return fail_after_key(console);
            if (*checked != SealOutcome::ok) {
                decoding.failed(*attempt, *checked);
                continue;
            }
            if (!decoding.write_checked(console, files, *attempt, rewritten)) return fail_after_key(console);
        }
        Spinner spinner{.ticks = 0, .phase = 0, .column = 11};
        spinner.follow(KODEFIL);
        std::int16_t ticks = spinner.ticks;
        const auto each = [&] { spinner.advance(console, ticks); };
        const auto plain = [&](std::string_view bytes) { output.write(bytes); };
        const SealOutcome outcome = direct ? open_stored(KODEFIL, *attempt->key, each, plain)
                                           : decoding.open_checked(*attempt, each, plain);
        spinner.finish(console);
        if (outcome == SealOutcome::ok) {
            if (!files.finish()) return fail_after_key(console);
            say_which_armour(console, decoding.note(*attempt));  // on the row below the label
            return Outcome::done;
        }
        decoding.failed(*attempt, outcome);
        if (!direct) break;  // the checked copy could not be read back
        // What was written of it goes; the output starts again.
        output.abandon();
        back_to_first_value(KODEFIL);
        if (!files.create(output, name)) return fail_after_key(console);
    }
    output.abandon();
    rewritten.abandon();
    decoding.report_failure(console);
    return fail_after_key(console);
}

}  // namespace

Outcome DEKODFIL(Console& console, std::string_view key_arg, const std::string& name_arg,
                 const Strength& strength) {
    SecretText key(key_arg);
    std::string name = bounded(name_arg);
    OutputFile written;
    InputFile armour_file;
    const ArmourRead armour = INDLAES(console, armour_file, written);
    if (!armour.ok) return fail_after_key(console);
    if (!armour.decipherable) {
        report_damaged(console, kArmourFile, armour.damage_line);
        return fail_after_key(console);
    }

    FileStep files(console);
    InputFile KODEFIL;
    if (!files.open_written(KODEFIL, written)) return fail_after_key(console);
    KODEFIL.skip_line();  // the type marker, not used
    // What cannot be read whatever the key is said before any is asked for.
    SealedDecoding decoding(armour_file, armour, KODEFIL, strength);
    if (decoding.refuse_now(console)) return fail_after_key(console);
    if (auto stop = ask_missing(console, key, name, false)) return *stop;
    if (decoding.any_sealed()) return decipher_verified(console, files, decoding, KODEFIL, key.view(), name);

    OutputFile output;
    if (!files.create(output, name)) return fail_after_key(console);
    status_label(console, "Dekoder : ");
    decipher_file(console, key.view(), KODEFIL, output);

    if (!files.finish()) return fail_after_key(console);
    say_which_armour(console, armour.note());  // on the row below the label
    return Outcome::done;
}

}  // namespace lyn
