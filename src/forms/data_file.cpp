/*
 * Turns the intermediate file into a data file and a data file back into the intermediate file,
 * each through one loop that handles values as they are read. MAKEDATA reads through the working
 * state's KODEFIL and leaves its last pair in NIB1 and NIB2, while CONVDATA uses files of its own
 * and ends by running GENKOD. In both, the input is closed before the output, because a failed
 * close of the input means the output must be abandoned.
 */
#include "forms/data_file.h"

#include "forms/genkod.h"
#include "shell/idioms.h"

namespace lyn {
namespace {

constexpr std::string_view kNamePrompt = "Indtast Fil  : ";
// The escape stops at the 'r', which is no hex digit; a letter from a to f there would be taken
// into it.
constexpr std::string_view kFinished = "Omkodning f\x91rdig. Tryk en tast";

Outcome finish(Console& console) {
    console.write("\n");
    console.write_line(kFinished);
    wait_for_key(console);
    return Outcome::done;
}

}  // namespace

Outcome MAKEDATA(Console& console, WorkingState& s) {
    std::string name;
    if (auto stop = ask_value(console, name, kNamePrompt, LineForm::shown, true)) return *stop;

    InputFile& file = s.KODEFIL.in;
    if (!file.open(kIntermediateFile)) {
        report_not_found(console, kIntermediateFile);
        return fail_after_key(console);
    }
    OutputFile data;
    if (!data.create(name)) {
        // The stream belongs to the working state and outlives this call, so it is closed by hand.
        file.close();
        report_unwritable(console, name);
        return fail_after_key(console);
    }
    file.read_line(3);  // the type marker, not used
    status_label(console, "Genkoder: ");
    Spinner spinner{0, 0, 11};
    do {
        spinner.advance(console);
        // The cast keeps the low eight bits: a line of 300 gives 44.
        s.NIB1 = static_cast<std::uint8_t>(file.read_number());
        s.NIB2 = static_cast<std::uint8_t>(file.read_number());
        data.write_byte(s.NIB1);
        data.write_byte(s.NIB2);
    } while (!file.at_end());

    if (!file.close()) {
        data.abandon();
        report_not_found(console, kIntermediateFile);
        return fail_after_key(console);
    }
    if (!data.close()) {
        report_unwritable(console, name);
        return fail_after_key(console);
    }
    return finish(console);
}

Outcome CONVDATA(Console& console) {
    std::string name;
    if (auto stop = ask_value(console, name, kNamePrompt, LineForm::shown, true)) return *stop;

    InputFile data;
    if (!data.open(name)) {
        report_not_found(console, name);
        return fail_after_key(console);
    }
    OutputFile file;
    if (!file.create(kIntermediateFile)) {
        report_unwritable(console, kIntermediateFile);
        return fail_after_key(console);
    }
    status_label(console, "Forbereder: ");
    Spinner spinner{0, 0, 13};
    // MAKEDATA skips three characters and the line end here, so the marker must stay three long.
    file.write("DAT\n");
    do {
        spinner.advance(console);
        file.write_value_line(data.read_char());
    } while (!data.at_end());

    if (!data.close()) {
        file.abandon();
        report_not_found(console, name);
        return fail_after_key(console);
    }
    if (!file.close()) {
        report_unwritable(console, kIntermediateFile);
        return fail_after_key(console);
    }
    if (!GENKOD(console)) return fail_after_key(console);
    return finish(console);
}

}  // namespace lyn
