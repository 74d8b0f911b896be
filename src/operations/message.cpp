#include "operations/message.h"

#include "cipher/transform.h"
#include "formats/armour_writer.h"
#include "formats/armour_reader.h"
#include "console/screen_idioms.h"
#include "console/safe_text.h"

namespace lyn {
namespace {

constexpr unsigned char kBackslash = 92;

// Asks for KODE; an empty answer cancels.
std::optional<Outcome> ask_message_key(Console& console, WorkingState& s, std::string_view text) {
    return ask_value(console, s.KODE, text, LineForm::hidden, false);
}

}  // namespace

Outcome LYNDRAVEL(Console& console, WorkingState& s) {
    if (auto stop = ask_message_key(console, s, "Indtast Kode : ")) return *stop;
    console.write_line("Indtast beskeden, der skal kodes. Afslut med \\ (BackSlash):");
    console.write("\n");
    start_key_stream(s, s.KODE);

    OutputFile& file = s.KODEFIL.out;
    if (!file.create(kIntermediateFile)) {
        report_unwritable(console, kIntermediateFile);
        return fail_after_key(console);
    }
    file.write("TXT\n");

    SafeText echo(console.utf8());
    std::string shown;
    auto encipher = [&] {
        combine(s, s.KODE);
        shown.clear();
        echo.put(s.WORK, shown);
        console.write(shown);
        store_pair(s, file);
    };
    for (;;) {
        step_key_stream(s);
        const auto key = console.read_key();
        if (!key) {
            file.abandon();
            return Outcome::input_ended;
        }
        s.WORK = *key;
        if (s.WORK == kBackslash) break;
        encipher();
        if (s.WORK == 13) {
            step_key_stream(s);
            s.WORK = 10;
            encipher();
        }
    }
    shown.clear();
    echo.finish(shown);
    console.write(shown);

    if (!file.close()) {
        report_unwritable(console, kIntermediateFile);
        return fail_after_key(console);
    }
    if (!GENKOD(console)) return fail_after_key(console);
    return Outcome::done;
}

Outcome DELYNDRAVEL(Console& console, WorkingState& s) {
    if (!INDLAES(console)) return fail_after_key(console);

    InputFile& file = s.KODEFIL.in;
    if (!file.open(kIntermediateFile)) {
        report_not_found(console, kIntermediateFile);
        return fail_after_key(console);
    }
    const std::string marker = file.read_line(3);
    if (marker == "DAT") {
        console.write_line("Ikke REN TXT Fil. Brug Dekod til Fil. Tryk en tast");
        wait_for_key(console);
        file.close();
        return Outcome::failed;
    }

    if (auto stop = ask_message_key(console, s, "Idtast Kode: ")) {
        file.close();
        return *stop;
    }
    console.write_line("Dekoder   ");
    start_key_stream(s, s.KODE);

    SafeText safe(console.utf8());
    std::string shown;
    do {
        step_key_stream(s);
        inverse_transform(s, s.KODE, file);
        safe.put(s.WORK2, shown);
        if (shown.size() >= 4096) {
            console.write(shown);
            shown.clear();
        }
    } while (!file.at_end());
    safe.finish(shown);
    console.write(shown);

    if (!file.close()) {
        console.write("\n");
        report_not_found(console, kIntermediateFile);
        return fail_after_key(console);
    }
    console.write("\n");
    console.write_line("Dekodning f\x91rdig. Tryk en tast");
    wait_for_key(console);
    return Outcome::done;
}

}  // namespace lyn
