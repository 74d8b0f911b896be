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
#include "operations/sealed_steps.h"

namespace lyn {
namespace {

// Prompts for the key and the name where the caller passed them empty.
std::optional<Outcome> ask_missing(Console& console, SecretText& key, std::string& name) {
    if (key.empty()) {
        if (auto stop = ask_value(console, key, "Indtast kode : ", LineForm::hidden, true)) return stop;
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
    if (!KODEFIL.at_end()) {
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
    if (auto stop = ask_missing(console, key, name)) return *stop;
    const std::string marker = type_marker(name);
    console.say_line("Koder Fil ");

    FileStep files(console);
    InputFile input;
    OutputFile KODEFIL;
    if (!files.open(input, name)) return fail_after_key(console);
    SealedKey sealed_key;
    if (strength.sealed && !derive_for_writing(console, key.view(), strength, sealed_key))
        return fail_after_key(console);
    if (!files.create(KODEFIL, kIntermediateFile)) return fail_after_key(console);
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
    if (!GENKOD(console, KODEFIL)) return fail_after_key(console);
    return Outcome::done;
}

namespace {

// The file decoder's last steps for a sealed stream: the key derived for
// its head, then the stream checked to its final tag while it is
// deciphered into the output, which takes its name only when every chunk
// proved sound. An output written in place (a FIFO, a device) gets nothing
// before the whole stream has been checked.
Outcome decipher_sealed(Console& console, FileStep& files, InputFile& KODEFIL, const std::string& first,
                        std::string_view key, const std::string& name, const Strength& strength) {
    SealedHead head;
    SealOutcome outcome = read_sealed_head(first, head);
    SealedKeyRing ring;
    const SealedKey* derived = nullptr;
    if (outcome == SealOutcome::ok) {
        status_label(console, "Udleder nøgle...");
        outcome = ring.derive(key, head.params, strength.fits, derived);
    }
    if (outcome != SealOutcome::ok) {
        report_sealed(console, outcome);
        return fail_after_key(console);
    }
    OutputFile output;
    if (!files.create(output, name)) return fail_after_key(console);
    status_label(console, "Dekoder : ");
    Spinner spinner{.ticks = 0, .phase = 0, .column = 11};
    spinner.follow(KODEFIL);
    std::int16_t ticks = spinner.ticks;
    const auto each = [&] { spinner.advance(console, ticks); };
    if (output.in_place()) {
        outcome = open_stored(KODEFIL, *derived, each, [](std::string_view) {});
        if (outcome == SealOutcome::ok) first_stored_bytes(KODEFIL, 0);  // from the start again
    }
    if (outcome == SealOutcome::ok)
        outcome = open_stored(KODEFIL, *derived, each, [&](std::string_view plain) { output.write(plain); });
    spinner.finish(console);
    if (outcome != SealOutcome::ok) {
        output.abandon();
        report_sealed(console, outcome);
        return fail_after_key(console);
    }
    if (!files.finish()) return fail_after_key(console);
    return Outcome::done;
}

}  // namespace

Outcome DEKODFIL(Console& console, std::string_view key_arg, const std::string& name_arg,
                 const Strength& strength) {
    SecretText key(key_arg);
    std::string name = bounded(name_arg);
    OutputFile written;
    ArmourNote note;
    {
        const ArmourRead armour = INDLAES(console, written);
        if (!armour.ok) return fail_after_key(console);
        if (!armour.decipherable) {
            report_damaged(console, kArmourFile);
            return fail_after_key(console);
        }
        note = armour.note();
    }

    FileStep files(console);
    InputFile KODEFIL;
    if (!files.open_written(KODEFIL, written)) return fail_after_key(console);
    KODEFIL.skip_line();  // the type marker, not used
    // A sealed stream is told by its first bytes; what cannot be read is
    // said before any key is asked for.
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
    if (auto stop = ask_missing(console, key, name)) return *stop;
    if (kind == SealedKind::sealed) {
        const Outcome outcome = decipher_sealed(console, files, KODEFIL, first, key.view(), name, strength);
        if (outcome == Outcome::done) say_which_armour(console, note);  // on the row below the label
        return outcome;
    }

    OutputFile output;
    if (!files.create(output, name)) return fail_after_key(console);
    status_label(console, "Dekoder : ");
    decipher_file(console, key.view(), KODEFIL, output);

    if (!files.finish()) return fail_after_key(console);
    say_which_armour(console, note);  // on the row below the label
    return Outcome::done;
}

}  // namespace lyn
