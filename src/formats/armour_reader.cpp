#include "formats/armour_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/file_steps.h"
#include "console/screen_idioms.h"
#include "files/numbers.h"
#include "formats/armour.h"
#include "formats/intermediate_file.h"

namespace lyn {
namespace {

constexpr std::size_t kFullLine = kGroupWidth * kGroupsPerLine;

// The value of a group: its decimal digits in order, every other byte
// dropped.
unsigned group_value(const char* group, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned d = static_cast<unsigned char>(group[i]) - static_cast<unsigned>('0');
        value = d < 10 ? value * 10 + d : value;
    }
    return value;
}

// The same for a group of four bytes whose digits come first: the common
// form, taken without a loop; -1 for any other group.
int leading_digits_value(const char* group) {
    const std::uint32_t x = load4(group);
    const std::uint32_t others = non_digits(x);
    const unsigned run = others == 0 ? 4 : static_cast<unsigned>(std::countr_zero(others)) / 8;
    const std::uint32_t run_bits = run == 0 ? 0 : 0x80808080U >> (8 * (4 - run));
    if ((~others & 0x80808080U) != run_bits) return -1;  // a digit after a non-digit
    return run == 0 ? 0 : static_cast<int>(digits_value(x, run));
}

// Every group that starts before the line's end: its digits, as a value.
void take_groups(const std::string& line, OutputFile& out) {
    for (std::size_t g = 0; g < kGroupsPerLine; ++g) {
        const std::size_t start = g * kGroupWidth;  // 0-based
        if (start + 1 >= line.size()) break;        // starts before the end, not at it
        const std::size_t stop = std::min(line.size(), start + kGroupWidth);
        write_value_line(out, group_value(line.data() + start, stop - start));
    }
}

// A data line of exactly 80 characters and its LF, straight from the
// buffer: the 20 groups that take_groups would give. False, with nothing
// read or written, for any other line or one that is not wholly buffered.
bool take_full_line(InputFile& in, OutputFile& out) {
    const std::string_view block = in.peek_block();
    if (block.size() <= kFullLine || block[kFullLine] != '\n') return false;
    if (std::memchr(block.data(), '\n', kFullLine) || std::memchr(block.data(), '\r', kFullLine))
        return false;
    char* const start = out.reserve(kGroupsPerLine * sizeof(DecimalText::line));
    char* dst = start;
    for (std::size_t g = 0; g < kGroupsPerLine; ++g) {
        const char* group = block.data() + g * kGroupWidth;
        const int quick = leading_digits_value(group);
        dst +=
            put_value_line(dst, quick >= 0 ? static_cast<unsigned>(quick) : group_value(group, kGroupWidth));
    }
    out.commit(static_cast<std::size_t>(dst - start));
    in.consume(kFullLine + 1);
    return true;
}

}  // namespace

bool INDLAES(Console& console) {
    bool finished = false;
    status_label(console, "Indl\xE6ser kodet fil:");

    FileStep files(console);
    InputFile in;
    OutputFile out;
    if (!files.open(in, kArmourFile)) return false;
    if (!files.create(out, kIntermediateFile)) return false;

    std::string line;
    bool found = false;
    do {
        in.read_line(line, kMaxString);
        found = line.starts_with("---");
    } while (!found && !in.at_end());
    if (!found) {
        if (files.inputs_read()) console.write_line("Ingen kodet besked i KODET.TXT!!");
        return false;  // the intermediate file is abandoned
    }
    out.write(line.ends_with(kTextTag) ? kTextMarker : kDataMarker);
    out.line_end();

    Spinner spinner{.ticks = 0, .phase = 0, .column = 21};
    do {
        if (take_full_line(in, out)) {
            spinner.advance(console);
            continue;
        }
        in.read_line(line, kMaxString);
        if (line == kClosingRule) {
            finished = true;  // straight to the end test: not a pass of its own
            continue;
        }
        if (line.empty()) {
            in.read_line(line, kMaxString);
            if (line == kClosingRule) finished = true;
        }
        spinner.advance(console);
        if (!finished) take_groups(line, out);
    } while (!in.at_end() && !finished);

    console.write("\n");
    return files.finish();
}

}  // namespace lyn
