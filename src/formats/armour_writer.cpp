#include "formats/armour_writer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "cipher/sealed_format.h"
#include "cipher/transform.h"
#include "console/file_steps.h"
#include "console/screen_idioms.h"
#include "files/numbers.h"
#include "formats/armour.h"
#include "formats/intermediate_file.h"
#include "formats/record_writer.h"
#include "formats/sealed_armour.h"
#include "formats/sound_values.h"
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

// The value a line gives its group: a plain value line's value, else its
// first four characters as a 16-bit number (0 when they do not convert).
int line_value(InputFile& in, std::string& line) {
    unsigned value = 0;
    if (read_plain_value(in, value)) return static_cast<int>(value);
    in.read_line(line, kGroupWidth);
    return text_to_int16(line).value;
}

// A value as the sealed armour takes it: 0 to 255 only (a negative value
// becomes one far above).
unsigned as_byte_value(int value) { return static_cast<unsigned>(value); }

// Whether the values from the read position begin with a sealed stream's
// head: the first 18 are nibble pairs of its magic and version 1.
bool sealed_head(InputFile& in, std::string& line) {
    std::string head;
    while (head.size() < sealed::kRecognitionBytes && !in.at_end()) {
        const unsigned first = as_byte_value(line_value(in, line));
        if (in.at_end()) return false;  // an odd count
        const unsigned second = as_byte_value(line_value(in, line));
        if (!first_of_pair(first) || !second_of_pair(second)) return false;
        head += static_cast<char>(
            merge_nibbles(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)));
    }
    return recognise_sealed(head) == SealedKind::sealed;
}

// The old armour from the read position (the first value) on: the header,
// the opening rule with its tag, the groups and the closing rule.
void write_groups(Console& console, Spinner& spinner, InputFile& in, OutputFile& out, bool text) {
    std::string line;
    out.write(kArmourHeaderStart);
    out.write(kTitle);
    out.write(kArmourHeaderEnd);
    out.write(kOpeningDashes);
    out.write(text ? kTextTag : kDataTag);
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
}

enum class SealedWrite { written, not_sealed, too_large };

// The sealed armour from the read position (the first value) on, up to its
// closing record, as long as the values are a well-formed sealed stream.
SealedWrite write_records(Console& console, Spinner& spinner, InputFile& in, OutputFile& out, bool text,
                          std::uint64_t most_lines) {
    out.write(kSealedHeader);
    out.write(kSealedWord);
    out.write_byte(static_cast<unsigned char>(text ? kSealedTextTag : kSealedDataTag));
    out.line_end();

    RecordWriter records(most_lines);
    const auto emit = [&](std::string_view record) { out.write(record); };
    std::uint64_t count = 0;
    unsigned first = 0;
    SealedWrite state = SealedWrite::written;
    std::int16_t ticks = spinner.ticks;
    // The stream's bytes to the records; false once they are too many.
    const auto put = [&](const unsigned char* bytes, std::size_t n) {
        const std::string_view text(reinterpret_cast<const char*>(bytes), n);
        if (records.put(text, emit) < n) state = SealedWrite::too_large;
        return state == SealedWrite::written;
    };
    std::array<unsigned char, 4096> taken{};
    std::string line;
    for (;;) {
        // The common case: pairs as the encoders write them, straight from
        // the buffer, a block at a time.
        for (std::size_t n = 1; n != 0 && (count & 1) == 0 && state == SealedWrite::written;) {
            n = take_pair_bytes(in, taken.data(), taken.size());
            spinner.advance(console, ticks, 2 * n);
            count += 2 * n;
            put(taken.data(), n);
        }
        if (state != SealedWrite::written || in.at_end()) break;
        // Any other line, by the rule of a group's value.
        spinner.advance(console, ticks);
        const unsigned v = as_byte_value(line_value(in, line));
        if ((count++ & 1) == 0) {
            first = v;
            if (!first_of_pair(v)) state = SealedWrite::not_sealed;
        } else if (!second_of_pair(v)) {
            state = SealedWrite::not_sealed;
        } else {
            const auto byte = merge_nibbles(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(v));
            put(&byte, 1);
        }
        if (state != SealedWrite::written) break;
    }
    spinner.ticks = ticks;
    if (state == SealedWrite::written && (count & 1) != 0) state = SealedWrite::not_sealed;
    if (state != SealedWrite::written) return state;
    records.finish(emit);
    spinner.finish(console);
    return state;
}

void write_trailer(OutputFile& out) {
    out.write(kArmourTrailerStart);
    out.write(kTitle);
    out.write(kArmourTrailerMaker);
    out.write(kMaker);
    out.write(kArmourTrailerEnd);
}

// From the intermediate file's start: past its marker line.
bool to_first_value(FileStep& files, InputFile& in) {
    if (!files.reopen(in)) return false;
    in.skip_line();
    return true;
}

}  // namespace

bool GENKOD(Console& console, OutputFile& intermediate, const std::optional<SourceAccess>& source,
            std::uint64_t most_lines) {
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
    const bool text = line == kTextMarker;
    if (sealed_head(in, line)) {
        if (!to_first_value(files, in)) return false;
        switch (write_records(console, spinner, in, out, text, most_lines)) {
        case SealedWrite::written: write_trailer(out); return files.finish();
        case SealedWrite::too_large:
            if (files.inputs_read()) console.say_line("Beskeden er for stor til KODET.TXT!!");
            return false;  // KODET.TXT is abandoned
        case SealedWrite::not_sealed: break;
        }
        // Not a sealed stream after all: the old armour, from the start
        // again, in place of what was written.
        if (!files.inputs_read()) return false;
        out.abandon();
        FileStep again(console);
        if (!to_first_value(again, in) || !again.create(out, kArmourFile, source)) return false;
        write_groups(console, spinner, in, out, text);
        write_trailer(out);
        return again.finish();
    }
    if (!to_first_value(files, in)) return false;
    write_groups(console, spinner, in, out, text);
    write_trailer(out);
    return files.finish();
}

}  // namespace lyn
