#include "formats/armour_writer.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "operations/working_state.h"
#include "formats/armour.h"
#include "console/screen_idioms.h"
#include "files/numbers.h"
#include "files/text_file.h"

namespace lyn {
namespace {

// The group text of 0 to 9999: the digits, then blanks to four characters.
struct GroupTable {
    std::array<std::array<char, 4>, 10000> text{};
    GroupTable() {
        for (unsigned v = 0; v < 10000; ++v) {
            std::array<char, 4>& g = text[v];
            g.fill(' ');
            char digits[20];
            const std::size_t n = format_unsigned(v, digits);
            std::memcpy(g.data(), digits, n);
        }
    }
};

const GroupTable& groups() {
    static const GroupTable table;
    return table;
}

// The group for a value line of any form: its first four characters as a
// 16-bit number (0 when they do not convert), padded with blanks.
std::array<char, 4> general_group(InputFile& in, std::string& line) {
    in.read_line(line, 4);
    std::string text = int16_to_text(text_to_int16(line).value, 4);
    std::array<char, 4> g;
    g.fill(' ');
    std::memcpy(g.data(), text.data(), text.size());
    return g;
}

}  // namespace

bool GENKOD(Console& console) {
    Spinner spinner{1, 0, 11};
    status_label(console, "Genkoder: ");

    InputFile in;
    OutputFile out;
    if (!in.open(kIntermediateFile)) {
        report_not_found(console, kIntermediateFile);
        return false;
    }
    if (!out.create(kArmourFile)) {
        report_unwritable(console, kArmourFile);
        return false;
    }

    std::string line;
    in.read_line(line, 4);
    out.write(kArmourHeader);
    out.write(kOpeningDashes);
    out.write(line == "TXT" ? "ID0" : "ID1");
    out.line_end();

    const GroupTable& table = groups();
    std::int16_t group = 1;
    const auto write_group = [&](const std::array<char, 4>& g) {
        char* dst = out.reserve(5);
        std::memcpy(dst, g.data(), 4);
        if (group < kGroupsPerLine) {
            out.commit(4);
        } else {
            dst[4] = '\n';
            out.commit(5);
            group = 0;
        }
        ++group;
    };
    for (;;) {
        spinner.advance(console);
        unsigned value = 0;
        write_group(in.read_plain_value(value, 4) ? table.text[value] : general_group(in, line));
        if (in.at_end()) break;
        // The common case, plain value lines, straight from the buffer into
        // the output's buffer: whole windows of lines that are their own
        // group text, else (leading zeros) a few lines by their values.
        constexpr std::size_t kRun = 4096;
        constexpr std::size_t kLineByLine = 64;
        for (std::size_t taken = 1; taken != 0;) {
            char* const start = out.reserve((kRun + kLineByLine) * 5);
            char* dst = start;
            const auto put = [&](std::uint32_t text) {
                spinner.advance(console);
                store4(dst, text);
                dst += 4;
                if (group == kGroupsPerLine) {
                    *dst++ = '\n';
                    group = 0;
                }
                ++group;
            };
            taken = in.take_plain_groups(kRun, put);
            if (taken < kRun) {
                taken +=
                    in.take_plain_values(kLineByLine, [&](unsigned v) { put(load4(table.text[v].data())); });
            }
            out.commit(static_cast<std::size_t>(dst - start));
        }
    }

    out.line_end();
    out.write(kClosingRule);
    out.line_end();
    out.write(kArmourTrailer);

    if (!in.close()) {
        out.abandon();
        report_not_found(console, kIntermediateFile);
        return false;
    }
    if (!out.close()) {
        report_unwritable(console, kArmourFile);
        return false;
    }
    return true;
}

}  // namespace lyn
