// The armour writer on arbitrary NEWFILE.$$$ bytes. KODET.TXT must be well
// formed and exactly what the writing rules give: the header, the opening
// rule with ID0 (marker line exactly "TXT") or ID1, one four-character group
// per value line (none when the marker line is the last), 20 to a data
// line, the empty line after a full last line (or in place of all of them),
// the closing rule and the trailer. Read back by the armour reader's
// literal rules, each group gives its number (a value line of 1 to 4 digits
// comes back as its value); the reader writes that reading, or the tolerant
// reading its rules choose, which only a minus sign among the groups can
// bring about.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/armour_reader.h"
#include "formats/armour_writer.h"
#include "support/armour_model.h"
#include "support/fuzz_support.h"
#include "support/memory_console.h"
#include "support/stages.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

constexpr std::string_view kHeader =
    "Kopier ALT fra og med denne linje indtil STOP\n\nDenne besked er kodet med Lyndravel 8.0U\n\n"
    "Kodet besked Start!\n";
constexpr std::string_view kTrailer =
    "Kodet besked slut!\n\nGenereret med Lyndravel 8.0U lavet af Pirvaneth\n\nSTOP\n";

// A value line's first four characters as a 16-bit number: blanks and tabs
// before it, a sign, digits to the end; anything else gives 0.
std::int16_t line_value(std::string_view text) {
    const std::size_t skip = text.find_first_not_of(" \t");
    std::uint64_t v = 0;
    if (skip != std::string_view::npos && !reference_number(text.substr(skip), v, true)) v = 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    write_file("NEWFILE.$$$", data);
    remove_file("KODET.TXT");

    MemoryConsole console;
    check(test::genkod_here(console), "armour writer failed", console.transcript());

    ReferenceReader ref(data);
    const bool text_marker = ref.read_line(4) == "TXT";
    std::vector<std::string> groups;
    std::vector<unsigned> values;
    while (!ref.at_end()) {
        const std::string line = ref.read_line(4);
        // Four characters hold at most 9999 or -999: no text is cut.
        const int v = line_value(line);
        groups.push_back(std::to_string(v));
        groups.back().resize(4, ' ');
        values.push_back(unsigned(v < 0 ? -v : v));
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            check(values.back() == std::stoul(line), "a plain value changed", line);
    }

    std::string expected(kHeader);
    expected += std::string(61, '-') + (text_marker ? "ID0" : "ID1") + "\n";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        expected += groups[i];
        if (i % 20 == 19) expected += '\n';
    }
    expected += '\n';
    expected += std::string(64, '-') + "\n";
    expected += kTrailer;
    const std::string armour = read_file("KODET.TXT");
    check(armour == expected, "KODET.TXT is not what the writing rules give", armour);

    // And back: the literal reading finds every group, and the reader
    // writes it unless a tolerant reading is chosen, which only a minus sign
    // in a later data line can bring about (it ends the tolerant readings'
    // data lines before the whole values).
    remove_file("NEWFILE.$$$");
    check(test::indlaes_here(console).ok, "armour reader failed on a written armour", console.transcript());
    const ArmourModel model = model_armour(armour);
    check(model.literal.values == values, "the literal reading differs from the groups", armour);
    const std::string_view data_lines = std::string_view(armour).substr(
        kHeader.size() + 65, armour.size() - kHeader.size() - 2 * 65 - kTrailer.size());
    check(!model.tolerant_chosen || data_lines.find('-') != std::string_view::npos,
          "a tolerant reading chosen for groups without a minus sign", armour);
    check(read_file("NEWFILE.$$$") == intermediate_text(model.chosen), "read back differs",
          read_file("NEWFILE.$$$"));
    return 0;
}
