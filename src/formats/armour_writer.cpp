#include "formats/armour_writer.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "console/file_steps.h"
#include "console/screen_idioms.h"
#include "files/numbers.h"
#include "formats/armour.h"
#include "formats/intermediate_file.h"
#include "version.h"

namespace lyn {
namespace {

// The group of a value line of any form: its first four characters as a
// 16-bit number (0 when they do not convert), padded with blanks.
std::uint32_t general_group(InputFile& in, std::string& line) {
    in.read_line(line, kGroupWidth);
    const std::string text = int16_to_text(text_to_int16(line).value, kGroupWidth);
    char group[kGroupWidth] = {' ', ' ', ' ', ' '};
    std::memcpy(group, text.data(), text.size());
    return load4(group);
}

}  // namespace

bool GENKOD(Console& console, OutputFile& intermediate, const std::optional<SourceAccess>& source) {
    Spinner spinner{.ticks = 1, .phase = 0, .column = 11};
    status_label(console, "Genkoder: ");

    FileStep files(console);
    InputFile in;
    OutputFile out;
    if (!files.open_written(in, intermediate)) return false;
    if (!files.create(out, kArmourFile, source)) return false;

    spinner.follow(in);
    std::string line;
    in.read_line(line, kGroupWidth);
    out.write(kArmourHeaderStart);
    out.write(kTitle);
    out.write(kArmourHeaderEnd);
    out.write(kOpeningDashes);
    out.write(line == kTextMarker ? kTextTag : kDataTag);
    out.line_end();

    std::int16_t group = 1;
    constexpr auto kFullGroup = static_cast<std::int16_t>(kGroupsPerLine);
    // An intermediate file without values (an empty message or file) gives
    // no group: the line end below is then the one empty data line.
    while (!in.at_end()) {
        spinner.advance(console);
        unsigned value = 0;
        const std::uint32_t first =
            read_plain_value(in, value) ? load4(kDecimal[value].group) : general_group(in, line);
        char* const at = out.reserve(kGroupWidth + 1);
        store4(at, first);
        if (group < kFullGroup) {
            out.commit(kGroupWidth);
        } else {
            at[kGroupWidth] = '\n';
            out.commit(kGroupWidth + 1);
            group = 0;
        }
        ++group;
        if (in.at_end()) break;
        // The common case, plain value lines, straight from the buffer into
        // the output's buffer: whole windows of lines that are their own
        // group text, else (leading zeros) a few lines by their values.
        constexpr std::size_t kRun = 4096;
        constexpr std::size_t kLineByLine = 64;
        for (std::size_t taken = 1; taken != 0;) {
            char* const start = out.reserve((kRun + kLineByLine) * (kGroupWidth + 1));
            char* dst = start;
            std::int16_t ticks = spinner.ticks;
            const auto put = [&](std::uint32_t text) {
                spinner.advance(console, ticks);
                store4(dst, text);
                dst += kGroupWidth;
                if (group == kFullGroup) {
                    *dst++ = '\n';
                    group = 0;
                }
                ++group;
            };
            taken = take_plain_groups(in, kRun, put);
            if (taken < kRun) {
                taken +=
                    take_plain_values(in, kLineByLine, [&](unsigned v) { put(load4(kDecimal[v].group)); });
            }
            out.commit(static_cast<std::size_t>(dst - start));
            spinner.ticks = ticks;
        }
    }

    spinner.finish(console);
    out.line_end();
    out.write(kClosingRule);
    out.line_end();
    out.write(kArmourTrailerStart);
    out.write(kTitle);
    out.write(kArmourTrailerMaker);
    out.write(kMaker);
    out.write(kArmourTrailerEnd);
    return files.finish();
}

}  // namespace lyn
