#include "formats/armour_reader.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/file_steps.h"
#include "console/screen_idioms.h"
#include "files/numbers.h"
#include "formats/armour.h"
#include "formats/digit_scan.h"
#include "formats/intermediate_file.h"
#include "formats/sound_values.h"
#include "formats/tolerant_reading.h"

namespace lyn {
namespace {

constexpr std::size_t kFullLine = kGroupWidth * kGroupsPerLine;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What the first pass learns of the literal reading besides its values:
// it is kept when its values are sound and no digit of its data lines was
// left untaken.
struct LiteralCheck {
    SoundValues values;
    bool untaken = false;
    bool kept() const { return values.sound() && !untaken; }
};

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

// The type tag: the opening line's last three characters once its
// trailing blanks and tabs are left out (a mail program may add them).
std::string_view tag_of(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line.substr(line.size() - std::min<std::size_t>(line.size(), 3));
}

// Reads the next line, if there is one: its first 255 characters into
// `line`, all of it to `scan`. True when a digit stands past the 80th
// character, where no group starts.
bool read_line(InputFile& in, std::string& line, TolerantScan& scan) {
    line.clear();
    if (in.at_end()) return false;
    std::uint64_t length = 0;
    bool late_digit = false;
    scan.begin_line();
    in.read_line_pieces([&](std::string_view piece) {
        if (line.size() < kMaxString) line.append(piece.substr(0, kMaxString - line.size()));
        if (!late_digit && length + piece.size() > kFullLine) {
            const std::size_t skip = length >= kFullLine ? 0 : kFullLine - static_cast<std::size_t>(length);
            late_digit =
                std::any_of(piece.begin() + static_cast<std::ptrdiff_t>(skip), piece.end(), is_digit);
        }
        length += piece.size();
        scan.feed(piece);
    });
    scan.end_line();
    return late_digit;
}

// Every group that starts before the line's end: its digits, as a value.
void take_groups(const std::string& line, bool late_digit, OutputFile& out, LiteralCheck& literal) {
    for (std::size_t g = 0; g < kGroupsPerLine; ++g) {
        const std::size_t start = g * kGroupWidth;  // 0-based
        if (start + 1 >= line.size()) break;        // starts before the end, not at it
        const std::size_t stop = std::min(line.size(), start + kGroupWidth);
        const unsigned value = group_value(line.data() + start, stop - start);
        write_value_line(out, value);
        literal.values.add(value);
    }
    // A lone last character starts no group.
    const bool lone_digit =
        line.size() <= kFullLine && line.size() % kGroupWidth == 1 && is_digit(line.back());
    literal.untaken = literal.untaken || late_digit || lone_digit;
}

// A data line of exactly 80 characters and its line end, straight from the
// buffer: the 20 groups that take_groups would give, and the line handed
// to the scan. False, with nothing read or written, for any other line or
// one that is not wholly buffered.
bool take_full_line(InputFile& in, OutputFile& out, LiteralCheck& literal, TolerantScan& scan) {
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

    const PairFit fit = pair_fit(roles, kGroupsPerLine);
    literal.values.add(fit, kGroupsPerLine);
    if (!plain || !scan.take_plain_line(fit, kGroupsPerLine)) scan.feed_line(block.substr(0, kFullLine));
    in.consume(kFullLine + line_end);
    return true;
}

// The tolerant reading to write instead of the literal one, if any.
std::optional<TolerantKind> tolerant_choice(bool literal_kept, const TolerantScan& scan) {
    if (literal_kept) return std::nullopt;
    for (const TolerantKind kind : {TolerantKind::digit_runs, TolerantKind::joined_columns})
        if (scan.sound(kind)) return kind;
    return std::nullopt;
}

}  // namespace

bool INDLAES(Console& console, OutputFile& out) {
    bool finished = false;
    status_label(console, {"Indlæser kodet fil:", "Indl\xE6ser kodet fil:"});

    FileStep files(console);
    InputFile in;
    if (!files.open(in, kArmourFile, NameOrigin::program)) return false;
    if (!files.create(out, kIntermediateFile)) return false;

    // The first pass: the literal reading, written; the tolerant readings,
    // judged alongside.
    TolerantScan scan;
    LiteralCheck literal;
    std::string line;
    bool found = false;
    do {
        read_line(in, line, scan);
        found = line.starts_with("---");
    } while (!found && !in.at_end());
    if (found) {
        out.write(tag_of(line) == kTextTag ? kTextMarker : kDataMarker);
        out.line_end();

        Spinner spinner{.ticks = 0, .phase = 0, .column = 21};
        spinner.follow(in);
        do {
            if (take_full_line(in, out, literal, scan)) {
                spinner.advance(console);
                continue;
            }
            bool late_digit = read_line(in, line, scan);
            if (line == kClosingRule) {
                finished = true;  // straight to the end test: not a pass of its own
                continue;
            }
            if (line.empty()) {
                late_digit = read_line(in, line, scan);
                if (line == kClosingRule) finished = true;
            }
            spinner.advance(console);
            if (!finished) take_groups(line, late_digit, out, literal);
        } while (!in.at_end() && !finished);
        spinner.finish(console);
    }
    while (scan.wants_lines() && !in.at_end()) read_line(in, line, scan);
    scan.finish();

    const std::optional<TolerantKind> tolerant = tolerant_choice(found && literal.kept(), scan);
    if (!tolerant && !found) {
        if (files.inputs_read()) console.say_line("Ingen kodet besked i KODET.TXT!!");
        return false;  // the intermediate file is abandoned
    }
    if (!tolerant || in.error() != 0 || out.error() != 0) {
        console.write("\n");
        return files.finish();  // a failure is reported here
    }

    // The second pass: the tolerant reading replaces the literal one.
    if (!files.inputs_read()) return false;
    out.abandon();
    FileStep again(console);
    if (!again.reopen(in)) return false;
    if (!again.create(out, kIntermediateFile)) return false;
    write_tolerant(in, out, scan.plan(), *tolerant);
    console.write("\n");
    return again.finish();
}

}  // namespace lyn
