#include "operations/message.h"

#include <cstdint>
#include <string>

#include "cipher/key_stream.h"
#include "cipher/transform.h"
#include "console/file_steps.h"
#include "console/safe_text.h"
#include "console/screen_idioms.h"
#include "formats/armour.h"
#include "formats/armour_reader.h"
#include "formats/armour_writer.h"
#include "formats/intermediate_file.h"
#include "operations/cipher_loops.h"

namespace lyn {
namespace {

constexpr unsigned char kBackslash = 92;

}  // namespace

Outcome LYNDRAVEL(Console& console, WorkingState& s) {
    if (auto stop = ask_value(console, s.KODE, "Indtast Kode : ", LineForm::hidden, false)) return *stop;
    console.say_line("Indtast beskeden, der skal kodes. Afslut med \\ (BackSlash):");
    console.write("\n");
    KeyStream stream(s.KODE);

    FileStep files(console);
    OutputFile KODEFIL;
    if (!files.create(KODEFIL, kIntermediateFile)) return fail_after_key(console);
    KODEFIL.write(kTextMarker);
    KODEFIL.line_end();

    SafeText echo(console.utf8());
    std::string shown;
    // The pair of one key byte: its echo comes before its value lines.
    auto encipher = [&](std::uint8_t WORK) {
        const std::uint8_t WORK2 = combine(WORK, stream.BOGST());
        shown.clear();
        echo.put(WORK, shown);
        console.write(shown);
        write_pair_lines(KODEFIL, WORK2);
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

    if (!files.finish()) return fail_after_key(console);
    if (!GENKOD(console)) return fail_after_key(console);
    return Outcome::done;
}

Outcome DELYNDRAVEL(Console& console, WorkingState& s) {
    const ArmourRead armour = INDLAES(console);
    if (!armour.ok) return fail_after_key(console);

    FileStep files(console);
    InputFile KODEFIL;
    if (!files.open(KODEFIL, kIntermediateFile)) return fail_after_key(console);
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

    if (auto stop = ask_value(console, s.KODE, "Idtast Kode: ", LineForm::hidden, false)) return *stop;
    console.say_line("Dekoder   ");
    KeyStream stream(s.KODE);

    SafeText safe(console.utf8());
    std::string shown;
    decipher_pairs(
        stream, KODEFIL, [] {},
        [&](std::string_view plain) {
            for (const char WORK2 : plain) safe.put(static_cast<unsigned char>(WORK2), shown);
            console.write(shown);
            shown.clear();
        });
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
