#include "operations/data_file.h"

#include <algorithm>
#include <cstring>

#include "formats/armour_writer.h"
#include "console/screen_idioms.h"

namespace lyn {
namespace {

constexpr std::string_view kNamePrompt = "Indtast Fil  : ";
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
        file.close();
        report_unwritable(console, name);
        return fail_after_key(console);
    }
    file.read_line(3);  // the type marker, not used
    status_label(console, "Genkoder: ");
    Spinner spinner{0, 0, 11};
    file.read_pairs([&](std::uint64_t first, std::uint64_t second) {
        spinner.advance(console);
        s.NIB1 = static_cast<std::uint8_t>(first);
        s.NIB2 = static_cast<std::uint8_t>(second);
        data.write_byte(s.NIB1);
        data.write_byte(s.NIB2);
    });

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
    file.write("DAT\n");
    // A value line per byte, as a loop of read_char and an end test after
    // each byte would give, a block at a time; an empty file reads as 26.
    std::string_view block = data.peek_block();
    if (block.empty()) {
        spinner.advance(console);
        file.write_value_line(data.read_char());
    }
    for (; !block.empty(); block = data.peek_block()) {
        constexpr std::size_t kRun = 16384;
        const std::size_t n = std::min(block.size(), kRun);
        char* const start = file.reserve(n * sizeof(ValueLine::text));
        char* dst = start;
        for (const char byte : block.substr(0, n)) {
            spinner.advance(console);
            const ValueLine& line = kValueLines[static_cast<std::uint8_t>(byte)];
            std::memcpy(dst, line.text, sizeof line.text);
            dst += line.length;
        }
        file.commit(static_cast<std::size_t>(dst - start));
        data.consume(n);
    }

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
