#include "formats/armour_reader.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/file_steps.h"
#include "console/screen_idioms.h"
#include "console/wording.h"
#include "formats/armour.h"
#include "formats/digit_scan.h"
#include "formats/intermediate_file.h"
#include "formats/literal_reading.h"
#include "formats/record_reader.h"
#include "formats/sound_values.h"

namespace lyn {
namespace {

// The first pass's values go straight to the intermediate file.
struct LineWriter {
    OutputFile& out;
    void add(unsigned v) { write_value_line(out, v); }
};

// The value of a group of four bytes whose digits come first: the common
// form, taken without a loop; -1 for any other group.
int leading_digits_value(const char* group) {
    const std::uint32_t x = load4(group);
    const std::uint32_t others = non_digits(x);
    const unsigned run = others == 0 ? 4 : static_cast<unsigned>(std::countr_zero(others)) / 8;
    const std::uint32_t run_bits = run == 0 ? 0 : 0x80808080U >> (8 * (4 - run));
    if ((~others & 0x80808080U) != run_bits) return -1;  // a digit after a non-digit
    return run == 0 ? 0 : static_cast<int>(digits_value(x, run));
}

// A data line of exactly 80 characters and its line end, straight from the
// buffer: its 20 groups written, the line handed to the survey. False,
// with nothing read or written, for any other line or one that is not
// wholly buffered.
bool take_full_line(InputFile& in, OutputFile& out, LiteralLines& literal, ArmourSurvey& survey) {
    const std::string_view block = in.peek_block();
    if (block.size() <= kFullLine + 1) return false;
    std::size_t line_end = 1;
    if (block[kFullLine] == '\r') {
        line_end += block[kFullLine + 1] == '\n' ? 1 : 0;
    } else if (block[kFullLine] != '\n') {
        return false;
    }
    constexpr std::size_t kChunks = kFullLine / 16;  // of four groups each
    LineBytes16 classes[kChunks];
    bool plain = true;
    for (std::size_t i = 0; i < kChunks; ++i) {
        classes[i] = classify_16(block.data() + 16 * i);
        if (classes[i].ends != 0) return false;
        plain = plain && plain_groups(classes[i]);
    }

    unsigned values[kGroupsPerLine];
    std::uint64_t roles = 0;  // two bits a value, as pair_fit takes them
    if (plain) {
        for (std::size_t g = 0; g < kGroupsPerLine; ++g) {
            // The digits end at the group's first blank.
            const auto digits =
                static_cast<unsigned>(std::countr_zero(classes[g / 4].blanks >> (4 * (g % 4))));
            const unsigned v = digits_value(load4(block.data() + g * kGroupWidth), digits);
            values[g] = v;
            roles |= std::uint64_t{kPairRoles[v]} << (2 * g);
        }
    } else {
        for (std::size_t g = 0; g < kGroupsPerLine; ++g) {
            const char* group = block.data() + g * kGroupWidth;
            const int quick = leading_digits_value(group);
            const unsigned v = quick >= 0 ? static_cast<unsigned>(quick) : group_value(group, kGroupWidth);
            values[g] = v;
            roles |= std::uint64_t{pair_roles(v)} << (2 * g);
        }
    }
    char* const start = out.reserve(kGroupsPerLine * sizeof(DecimalText::line));
    char* dst = start;
    for (const unsigned v : values) dst += put_value_line(dst, v);
    out.commit(static_cast<std::size_t>(dst - start));

    literal.full_line();
    const std::string_view text = block.substr(0, kFullLine);
    if (!plain || !survey.take_plain_line(pair_fit(roles, kGroupsPerLine), kGroupsPerLine)) {
        survey.begin_line();
        survey.feed(text);
        survey.end_line(text, false);
    }
    in.consume(kFullLine + line_end);
    return true;
}

// From the read position, the line after a sealed armour's opening word
// (line `first_line`, from 1): the stream that its records in the next
// `lines` lines (as many as the survey handed its reader) give, as the
// values of its nibble pairs, up to the closing record or where mending
// ends.
void stream_records(InputFile& in, std::uint64_t first_line, std::uint64_t lines, ValueSink& out) {
    RecordReader reader(first_line);
    const auto take = [&] {
        if (const std::string_view bytes = reader.pull(); !bytes.empty()) out.take_stream(bytes);
    };
    for (std::uint64_t i = 0; i < lines && !in.at_end() && !reader.finished() && !out.enough(); ++i) {
        in.read_line_pieces([&](std::string_view piece) {
            while (!piece.empty()) {
                piece.remove_prefix(reader.feed(piece));
                take();
            }
        });
        reader.end_line();
        take();
    }
    if (!out.enough()) {
        reader.end();
        take();
    }
}

// The first sealed armour's stream, when no line that begins with "---"
// stands before it, written by the first pass as its values' lines.
struct RecordsWriter final : FirstRecords {
    OutputFile& out;
    bool begun = false;
    explicit RecordsWriter(OutputFile& file) : out(file) {}
    void begin(bool text) override {
        out.write(text ? kTextMarker : kDataMarker);
        out.line_end();
        begun = true;
    }
    void stream(std::string_view bytes) override { write_stored_bytes(out, bytes); }
};

// The reading the first pass wrote: the literal reading of the whole file,
// at the line index `opening`, or the first sealed armour's records.
bool written_first(const ArmourSurveyResult& survey, const ReadingName& reading) {
    if (reading.kind == ReadingKind::records) return survey.records_sent == reading.opening;
    return !survey.records_sent && reading.kind == ReadingKind::literal && survey.first &&
           survey.first->has_literal && reading.opening == survey.first->literal_opening;
}

}  // namespace

ArmourRead INDLAES(Console& console, OutputFile& out) {
    InputFile in;
    return INDLAES(console, in, out);
}

ArmourRead INDLAES(Console& console, InputFile& in, OutputFile& out) {
    ArmourRead read;
    status_label(console, kIndlaeser);

    FileStep files(console);
    if (!files.open(in, kArmourFile)) return read;
    if (!files.create(out, kIntermediateFile)) return read;

    // The first pass: the literal reading, written; every armour judged
    // alongside.
    // A sealed armour before any such line: its stream, written.
    ArmourSurvey survey;
    RecordsWriter records(out);
    survey.send_first_records(&records);
    Spinner spinner{.ticks = 0, .phase = 0, .column = 21};
    spinner.follow(in);
    std::string line;
    bool found = false;
    do {
        read_surveyed_line(in, line, survey);
        if (survey.reading_records()) spinner.advance(console);
        found = line.starts_with("---");
    } while (!found && !in.at_end());
    if (found && !records.begun) {
        out.write(tag_of(line) == kTextTag ? kTextMarker : kDataMarker);
        out.line_end();

        LiteralLines literal;
        LineWriter writer{out};
        do {
            if (take_full_line(in, out, literal, survey)) {
                spinner.advance(console);
                continue;
            }
            const bool late_digit = read_surveyed_line(in, line, survey);
            if (literal.line(line, late_digit, writer)) spinner.advance(console);
        } while (!in.at_end() && !literal.finished());
        if (literal.end()) spinner.advance(console);
        spinner.finish(console);
    }
    // The other armours; a sealed armour's records count on the spinner.
    while (!in.at_end()) {
        read_surveyed_line(in, line, survey);
        if (survey.reading_records()) spinner.advance(console);
    }
    read.survey = survey.finish();
    if (records.begun) spinner.finish(console);

    const ArmourChoice choice = choose_reading(read.survey);
    if (!choice.found) {
        if (files.inputs_read()) console.say_line("Ingen kodet besked i KODET.TXT!!");
        return read;  // the intermediate file is abandoned
    }
    read.reading = choice.reading;
    read.decipherable = choice.decipherable();
    read.damage_line = choice.damage_line;
    read.only = !choice.others && !choice.gave_way;
    if (written_first(read.survey, choice.reading) || in.error() != 0 || out.error() != 0) {
        console.write("\n");
        read.ok = files.finish();  // a failure is reported here
        return read;
    }

    // The second pass: the reading chosen replaces the literal one.
    if (!files.inputs_read()) return read;
    out.abandon();
    FileStep again(console);
    if (!write_reading(again, in, choice.reading, out)) return read;
    console.write("\n");
    read.ok = again.finish();
    return read;
}

void stream_reading(InputFile& in, const ReadingName& reading, ValueSink& sink) {
    for (std::uint64_t i = 0; i <= reading.opening; ++i) in.skip_line();
    if (reading.kind == ReadingKind::records) {
        stream_records(in, reading.line() + 1, reading.data_lines, sink);
        return;
    }
    if (reading.kind != ReadingKind::literal) {
        stream_tolerant(in, reading.data_lines,
                        static_cast<TolerantKind>(static_cast<unsigned>(reading.kind) - 1), sink);
        return;
    }
    ValueBatch batch(sink);
    LiteralLines literal;
    std::string line;
    do {
        const bool late_digit = read_literal_line(in, line, [](std::string_view) {});
        literal.line(line, late_digit, batch);
    } while (!in.at_end() && !literal.finished() && !sink.enough());
}

bool write_reading(FileStep& step, InputFile& in, const ReadingName& reading, OutputFile& out) {
    if (!step.reopen(in)) return false;
    if (!step.create(out, kIntermediateFile)) return false;
    out.write(reading.text ? kTextMarker : kDataMarker);
    out.line_end();
    ValueLines sink(out);
    stream_reading(in, reading, sink);
    return true;
}

void say_which_armour(Console& console, const ArmourNote& note) {
    if (note.only) return;
    const std::string text =
        "KODET.TXT har flere kodede beskeder; beskeden fra linje " + std::to_string(note.line) + " er læst.";
    console.say_line(Wording(std::string_view(text)));
}

}  // namespace lyn
