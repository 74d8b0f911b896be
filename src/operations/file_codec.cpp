#include "operations/file_codec.h"

#include <optional>

#include "cipher/key_stream.h"
#include "console/file_steps.h"
#include "console/screen_idioms.h"
#include "files/numbers.h"
#include "formats/armour.h"
#include "formats/armour_reader.h"
#include "formats/armour_writer.h"
#include "formats/intermediate_file.h"
#include "operations/cipher_loops.h"

namespace lyn {
namespace {

// Prompts for the key and the name where the caller passed them empty.
std::optional<Outcome> ask_missing(Console& console, std::string& key, std::string& name) {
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
[[gnu::noinline, gnu::flatten]] void decipher_file(Console& console, const std::string& key,
                                                   InputFile& KODEFIL, OutputFile& output) {
    KeyStream stream(key);
    Spinner spinner{.ticks = 0, .phase = 0, .column = 11};
    std::int16_t ticks = spinner.ticks;
    decipher_pairs(
        stream, KODEFIL, [&] { spinner.advance(console, ticks); },
        [&](std::string_view plain) { output.write(plain); });
}

}  // namespace

std::string type_marker(std::string_view name) {
    std::string marker = "   ";
    for (std::size_t i = 0; i < 3 && i < name.size(); ++i)
        marker[2 - i] = static_cast<char>(upcase(static_cast<unsigned char>(name[name.size() - 1 - i])));
    return marker;
}

Outcome KODFIL(Console& console, const std::string& key_arg, const std::string& name_arg) {
    std::string key = key_arg;
    std::string name = bounded(name_arg);
    Spinner spinner{.ticks = 0, .phase = 1, .column = 9};
    if (auto stop = ask_missing(console, key, name)) return *stop;
    const std::string marker = type_marker(name);
    console.say_line("Koder Fil ");
    KeyStream stream(key);

    FileStep files(console);
    InputFile input;
    OutputFile KODEFIL;
    if (!files.open(input, name)) return fail_after_key(console);
    if (!files.create(KODEFIL, kIntermediateFile)) return fail_after_key(console);
    KODEFIL.write(marker);
    KODEFIL.line_end();
    status_label(console, "Koder : ");

    // Whatever reading the input to its end gives, a block at a time. The
    // spinner counts each byte twice and tests once.
    for (std::string_view block = input.peek_block(); !block.empty(); block = input.peek_block()) {
        std::int16_t ticks = spinner.ticks;
        encipher_bytes(stream, block, KODEFIL, [&] {
            spinner.advance(console, ticks);
            ++ticks;
        });
        spinner.ticks = ticks;
        input.consume(block.size());
    }

    if (!files.finish()) return fail_after_key(console);
    if (!GENKOD(console)) return fail_after_key(console);
    return Outcome::done;
}

Outcome DEKODFIL(Console& console, const std::string& key_arg, const std::string& name_arg) {
    std::string key = key_arg;
    std::string name = bounded(name_arg);
    ArmourNote note;
    {
        const ArmourRead armour = INDLAES(console);
        if (!armour.ok) return fail_after_key(console);
        if (!armour.decipherable) {
            report_damaged(console, kArmourFile);
            return fail_after_key(console);
        }
        note = armour.note();
    }
    if (auto stop = ask_missing(console, key, name)) return *stop;

    FileStep files(console);
    InputFile KODEFIL;
    OutputFile output;
    if (!files.open(KODEFIL, kIntermediateFile)) return fail_after_key(console);
    if (!files.create(output, name)) return fail_after_key(console);
    KODEFIL.skip_line();  // the type marker, not used
    status_label(console, "Dekoder : ");
    decipher_file(console, key, KODEFIL, output);

    if (!files.finish()) return fail_after_key(console);
    say_which_armour(console, note);  // on the row below the label
    return Outcome::done;
}

}  // namespace lyn
