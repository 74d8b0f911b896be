#include "operations/file_codec.h"

#include "cipher/transform.h"
#include "formats/armour_writer.h"
#include "formats/armour_reader.h"
#include "console/screen_idioms.h"
#include "files/numbers.h"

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

}  // namespace

std::string type_marker(std::string_view name) {
    std::string marker = "   ";
    for (std::size_t i = 0; i < 3 && i < name.size(); ++i)
        marker[2 - i] = static_cast<char>(upcase(static_cast<unsigned char>(name[name.size() - 1 - i])));
    return marker;
}

Outcome KODFIL(Console& console, WorkingState& s, const std::string& key_arg, const std::string& name_arg) {
    std::string key = bounded(key_arg);
    std::string name = bounded(name_arg);
    Spinner spinner{0, 1, 9};
    if (auto stop = ask_missing(console, key, name)) return *stop;
    const std::string marker = type_marker(name);
    console.write_line("Koder Fil ");
    start_key_stream(s, key);

    InputFile input;
    if (!input.open(name)) {
        report_not_found(console, name);
        return fail_after_key(console);
    }
    OutputFile& file = s.KODEFIL.out;
    if (!file.create(kIntermediateFile)) {
        report_unwritable(console, kIntermediateFile);
        return fail_after_key(console);
    }
    file.write(marker);
    file.line_end();
    status_label(console, "Koder : ");

    // Whatever reading the input to its end gives, a block at a time. The
    // spinner counts each byte twice and tests once.
    const auto each_byte = [&] {
        spinner.advance(console);
        spinner.tick();
    };
    for (std::string_view block = input.peek_block(); !block.empty(); block = input.peek_block()) {
        forward_run(s, key, block, file, each_byte);
        input.consume(block.size());
    }

    const bool written = file.close();
    if (!input.close()) {
        report_not_found(console, name);
        return fail_after_key(console);
    }
    if (!written) {
        report_unwritable(console, kIntermediateFile);
        return fail_after_key(console);
    }
    if (!GENKOD(console)) return fail_after_key(console);
    return Outcome::done;
}

Outcome DEKODFIL(Console& console, WorkingState& s, const std::string& key_arg, const std::string& name_arg) {
    std::string key = bounded(key_arg);
    std::string name = bounded(name_arg);
    if (!INDLAES(console)) return fail_after_key(console);
    if (auto stop = ask_missing(console, key, name)) return *stop;

    InputFile& file = s.KODEFIL.in;
    if (!file.open(kIntermediateFile)) {
        report_not_found(console, kIntermediateFile);
        return fail_after_key(console);
    }
    OutputFile output;
    if (!output.create(name)) {
        file.close();
        report_unwritable(console, name);
        return fail_after_key(console);
    }
    file.read_line(3);  // the type marker, not used
    status_label(console, "Dekoder : ");
    start_key_stream(s, key);
    Spinner spinner{0, 0, 11};
    file.read_pairs([&](std::uint64_t first, std::uint64_t second) {
        step_key_stream(s);
        spinner.advance(console);
        inverse_pair(s, key, first, second);
        output.write_byte(s.WORK2);
    });

    if (!file.close()) {
        output.abandon();
        report_not_found(console, kIntermediateFile);
        return fail_after_key(console);
    }
    if (!output.close()) {
        report_unwritable(console, name);
        return fail_after_key(console);
    }
    return Outcome::done;
}

}  // namespace lyn
