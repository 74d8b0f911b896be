/*
 * Turns the intermediate file's decimal values into raw bytes and back, with no key involved. Both
 * directions ask for a file name first, so a stop at the prompt leaves no file touched, then open
 * the input before creating the output. A FileStep carries the files, and its finish() has to
 * succeed before the closing message is shown. The way back also hands the new intermediate file
 * to GENKOD.
 */
#include "operations/data_file.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/file_steps.h"
#include "console/screen_idioms.h"
#include "console/wording.h"
#include "formats/armour_writer.h"
#include "formats/intermediate_file.h"

namespace lyn {
namespace {

constexpr std::string_view kNamePrompt = "Indtast Fil  : ";

// Shared ending for success only; failures leave through fail_after_key instead.
Outcome finish(Console& console) {
    console.write("\n");
    console.say_line(kOmkodningFaerdig);
    wait_for_key(console);
    return Outcome::done;
}

}  // namespace

Outcome MAKEDATA(Console& console) {
    std::string name;
    if (auto stop = ask_value(console, name, kNamePrompt, LineForm::shown, true)) return *stop;

    FileStep files(console);
    InputFile KODEFIL;
    OutputFile data;
    if (!files.open(KODEFIL, kIntermediateFile)) return fail_after_key(console);
    if (!files.create(data, name)) return fail_after_key(console);
    KODEFIL.skip_line();  // the type marker, not used
    status_label(console, "Genkoder: ");
    Spinner spinner{.ticks = 0, .phase = 0, .column = 11};
    spinner.follow(KODEFIL);
    std::int16_t ticks = spinner.ticks;
    // No values (the marker line alone, or with blank lines) give an empty
    // data file.
    if (holds_value(KODEFIL)) {
        read_pairs(KODEFIL, [&](std::uint64_t first, std::uint64_t second) {
            spinner.advance(console, ticks);
            // The two values stay separate bytes, not merged into one as decipher_pairs does: 4
            // and 11 are written as bytes 4 and 11. The cast keeps the low eight bits, so 300
            // would become 44.
            const auto NIB1 = static_cast<std::uint8_t>(first);
            const auto NIB2 = static_cast<std::uint8_t>(second);
            data.write_byte(NIB1);
            data.write_byte(NIB2);
        });
    }
    spinner.finish(console);

    if (!files.finish()) return fail_after_key(console);
    return finish(console);
}

Outcome CONVDATA(Console& console) {
    std::string name;
    if (auto stop = ask_value(console, name, kNamePrompt, LineForm::shown, true)) return *stop;

    FileStep files(console);
    InputFile data;
    OutputFile file;
    if (!files.open(data, name)) return fail_after_key(console);
    // The data file's bytes, unenciphered: readable by no one more than the
    // data file is.
    if (!files.create(file, kIntermediateFile, data.access())) return fail_after_key(console);
    status_label(console, "Forbereder: ");
    Spinner spinner{.ticks = 0, .phase = 0, .column = 13};
    spinner.follow(data);
    file.write(kDataMarker);
    file.line_end();
    // A value line per byte, a block at a time; an empty file gives none.
    for (std::string_view block = data.peek_block(); !block.empty(); block = data.peek_block()) {
        constexpr std::size_t kRun = 16384;
        // A 20000-byte block gives n = 16384 first and leaves 3616 for a later turn, which bounds
        // the room reserved.
        const std::size_t n = std::min(block.size(), kRun);
        char* const start = file.reserve(n * sizeof(DecimalText::line));
        char* dst = start;
        std::int16_t ticks = spinner.ticks;
        for (const char byte : block.substr(0, n)) {
            spinner.advance(console, ticks);
            dst += put_value_line(dst, static_cast<std::uint8_t>(byte));
        }
        // Carries the count into the next run; without this each run would start again from the
        // old value.
        spinner.ticks = ticks;
        // Only the length written counts, which may be less than the room reserved.
        file.commit(static_cast<std::size_t>(dst - start));
        data.consume(n);
    }
    spinner.finish(console);

    if (!files.finish()) return fail_after_key(console);
    // GENKOD gets the same access limit as the intermediate file, so data must still be in scope
    // here.
    if (!GENKOD(console, file, data.access())) return fail_after_key(console);
    return finish(console);
}

}  // namespace lyn
