/*
 * Reads the armour in KODET.TXT back into the intermediate file. INDLAES looks for the first line
 * starting with three dashes, writes a type marker from that line's end, then passes each data
 * line to take_groups, which writes one value per group of four columns. Reading ends at the
 * closing rule or at the end of the file.
 */
#include "forms/indlaes.h"

#include "cipher/state.h"
#include "forms/armour.h"
#include "shell/idioms.h"
#include "shell/numbers.h"
#include "shell/text_file.h"

namespace lyn {
namespace {

constexpr std::size_t kGroupWidth = 4;

// Every group that starts before the line's end: its digits, as a value.
void take_groups(const std::string& line, OutputFile& out) {
    for (std::size_t g = 0; g < kGroupsPerLine; ++g) {
        const std::size_t start = g * kGroupWidth;  // 0-based
        // A group needs two bytes of the line: with 6 bytes the group at 4 is read, with 5 it is
        // not.
        if (start + 1 >= line.size()) break;        // starts before the end, not at it
        unsigned value = 0;
        const std::size_t stop = std::min(line.size(), start + kGroupWidth);
        for (std::size_t i = start; i < stop; ++i) {
            // Unsigned on purpose: a byte below '0' wraps to a huge number, so one test drops both
            // sides. "1 2 " gives 12, four blanks give 0.
            const unsigned d = static_cast<unsigned char>(line[i]) - static_cast<unsigned>('0');
            if (d < 10) value = value * 10 + d;
        }
        out.write_number(value);
        out.line_end();
    }
}

}  // namespace

bool INDLAES(Console& console) {
    bool finished = false;
    status_label(console, "Indl\xE6ser kodet fil:");

    InputFile in;
    OutputFile out;
    if (!in.open(kArmourFile)) {
        report_not_found(console, kArmourFile);
        return false;
    }
    if (!out.create(kIntermediateFile)) {
        report_unwritable(console, kIntermediateFile);
        return false;
    }

    std::string line;
    bool found = false;
    do {
        in.read_line(line, kMaxString);
        found = line.compare(0, 3, "---") == 0;
    } while (!found && !in.at_end());
    if (!found) {
        out.abandon();
        // A failed read may have hidden the opening line, so it is reported instead of the missing
        // message.
        if (!in.close()) {
            report_not_found(console, kArmourFile);
        } else {
            console.write_line("Ingen kodet besked i KODET.TXT!!");
        }
        return false;
    }
    // The match above guarantees at least three bytes, so the subtraction cannot wrap. Any ending
    // but ID0 counts as data.
    out.write(line.compare(line.size() - 3, 3, "ID0") == 0 ? "TXT" : "DAT");
    out.line_end();

    Spinner spinner{0, 0, 21};
    do {
        in.read_line(line, kMaxString);
        if (line == kClosingRule) {
            finished = true;  // straight to the end test: not a pass of its own
            continue;
        }
        // One empty line is passed over within the same pass; a second in a row reaches
        // take_groups, which writes nothing for it.
        if (line.empty()) {
            in.read_line(line, kMaxString);
            if (line == kClosingRule) finished = true;
        }
        spinner.advance(console);
        if (!finished) take_groups(line, out);
    } while (!in.at_end() && !finished);

    console.write("\n");
    if (!in.close()) {
        out.abandon();
        report_not_found(console, kArmourFile);
        return false;
    }
    if (!out.close()) {
        report_unwritable(console, kIntermediateFile);
        return false;
    }
    return true;
}

}  // namespace lyn
