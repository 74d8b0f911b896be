/*
 * Works out, straight from a text held whole in memory, which armours it contains, how each can be
 * read and which reading is to be chosen. The text is split into lines and each line reduced to
 * glyphs and a shape; an opening line then yields a literal reading by fixed columns of bytes and
 * three tolerant ones that put up with quoting, odd blanks and re-wrapped lines. Sealed armours
 * are not modelled apart: their lines go through RecordReader, and the bytes it gives are turned
 * back into values. model_armour gathers all candidates in file order, settles which is read
 * first, and lets a later one take over when that one cannot be deciphered.
 */
#include "support/armour_model.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "formats/record_reader.h"

namespace lyn::fuzz {
namespace {

// Compared with the whole line, so 64 dashes and one blank do not close an armour: the literal
// reading takes that line as data, sixteen values of 0.
const std::string kClosing(64, '-');
// Cap for values built digit by digit: a long run of digits cannot overflow, and a capped value is
// still far above 255, so `keeps` refuses it.
constexpr unsigned kMost = 9999;

bool digit(char c) { return c >= '0' && c <= '9'; }

// Every line of the file, whole: lines end at LF, CR LF or a lone CR.
std::vector<std::string> whole_lines(std::string_view data) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '\n' && data[i] != '\r') {
            line += data[i];
            continue;
        }
        // The LF of a CR LF is skipped here; otherwise each such line end would add an empty line,
        // and empty lines matter to the literal reading.
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        lines.push_back(line);
        line.clear();
    }
    // A last line without an end counts, but a text that ends in a line end gets no extra empty
    // line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Anything but exactly "ID0" is DAT, a tag shorter than three characters included.
std::string marker_of_tag(std::string_view tag) { return tag == "ID0" ? "TXT" : "DAT"; }

// ---- glyphs ----

// 'd' a digit (with its value), 'b' a blank, 'q' '>', '-' a dash, 'o'
// anything else; `byte` is the byte of a glyph of one byte, -1 otherwise.
struct G {
    char kind;
    int byte;
};

char ascii_kind(unsigned char c) {
    if (digit(static_cast<char>(c))) return 'd';
    if (c == ' ' || c == '\t') return 'b';
    if (c == '>') return 'q';
    if (c == '-') return '-';
    return 'o';
}

// The length of the well-formed UTF-8 sequence at `i` and its code point;
// 0 when there is none.
std::size_t sequence_at(const std::string& s, std::size_t i, std::uint32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    // Bounds of the second byte alone. The lead bytes E0, ED, F0 and F4 narrow them below, which
    // refuses overlong forms, surrogates and code points above 10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1FU;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0FU;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07U;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the line is ill-formed. `cp` may already have been written
    // by then, so it means something only when the result is not 0.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (b(i + k) < lo || b(i + k) > hi) return 0;
        cp = cp << 6 | (b(i + k) & 0x3FU);
    }
    return n;
}

std::vector<G> glyphs(const std::string& line) {
    std::vector<G> out;
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            out.push_back({ascii_kind(c), c});
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t n = sequence_at(line, i, cp);
        if (n == 0) {
            // The lead of an ill-formed sequence, or a byte of none: a glyph of its own.
            out.push_back({c == 0xA0 ? 'b' : 'o', c});
            // Only one byte is passed over, so the bytes after a bad lead are looked at afresh and
            // a digit among them is not lost.
            ++i;
            continue;
        }
        i += n;
        // Zero-width characters leave no glyph at all, so they neither split a run of digits nor
        // shift the four-glyph columns.
        if ((cp >= 0x200B && cp <= 0x200D) || cp == 0x2060 || cp == 0xFEFF) continue;
        char kind = 'o';
        // Blanks and dashes of other scripts get the kind of their ASCII forms but byte -1, so
        // code that needs a certain character must look at `byte`, and code that needs a class at
        // `kind`.
        if (cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x3000) kind = 'b';
        if ((cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212) kind = '-';
        out.push_back({kind, -1});
    }
    return out;
}

// A line as the tolerant readings see it.
struct Shape {
    std::vector<G> all;    // every glyph
    std::size_t lead = 0;  // glyphs of the leading run of '>' and blanks
    std::vector<G> body;   // without the lead and the trailing blanks
    bool opening = false;
    int tag = 0;
    bool data = false;  // the body holds only digits and blanks
};

Shape shape_of(const std::string& line) {
    Shape s;
    s.all = glyphs(line);
    while (s.lead < s.all.size() && (s.all[s.lead].kind == 'b' || s.all[s.lead].kind == 'q')) ++s.lead;
    std::size_t end = s.all.size();
    while (end > s.lead && s.all[end - 1].kind == 'b') --end;
    s.body.assign(s.all.begin() + static_cast<std::ptrdiff_t>(s.lead),
                  s.all.begin() + static_cast<std::ptrdiff_t>(end));
    const auto& b = s.body;
    const std::size_t n = b.size();
    // Six glyphs are the least an opening can have: three dashes, I, D and a tag of one byte, as
    // in "---ID0". Trailing blanks are already gone, so the tag is the last visible glyph.
    if (n >= 6 && b[n - 3].byte == 'I' && b[n - 2].byte == 'D' && b[n - 1].byte >= 0) {
        s.opening = std::all_of(b.begin(), b.end() - 3, [](const G& g) { return g.kind == '-'; });
        s.tag = b[n - 1].byte;
    }
    // Also true of an empty body, so a blank line or a bare ">" inside an armour does not end the
    // tolerant readings.
    s.data = std::all_of(b.begin(), b.end(), [](const G& g) { return g.kind == 'd' || g.kind == 'b'; });
    return s;
}

// ---- the readings of one armour ----

struct Judged {
    std::size_t start = 0;
    bool records = false;  // a sealed armour: its one reading in `literal`
    bool records_sound = false;
    std::size_t damage_line = 0;
    bool has_literal = false;
    ArmourReading literal;
    bool literal_kept = false;
    std::size_t literal_opening = 0;
    bool has_tolerant = false;
    std::array<ArmourReading, 3> tolerant;
    std::size_t tolerant_opening = 0;
};

// Reads from `opening` by byte columns, with each line cut to 255 bytes. `untaken` is set when
// digits stand where this reading does not take them; the values may then look right and still be
// incomplete, so the caller does not count the reading as kept.
ArmourReading literal_from(const std::vector<std::string>& lines, std::size_t opening, bool& untaken) {
    ArmourReading r{true, {}, {}};
    std::string head = lines[opening].substr(0, 255);
    // For a line of blanks alone find_last_not_of gives npos, and npos + 1 is 0, which leaves an
    // empty head.
    head = head.substr(0, head.find_last_not_of(" \t") + 1);
    r.marker = marker_of_tag(head.substr(head.size() - std::min<std::size_t>(head.size(), 3)));
    std::size_t i = opening + 1;
    // Past the end this gives an empty line and an index equal to lines.size(), which the check of
    // `at` below relies on.
    auto next = [&](std::size_t& index) {
        index = i;
        return i < lines.size() ? lines[i++].substr(0, 255) : std::string();
    };
    bool finished = false;
    do {
        std::size_t at = 0;
        std::string line = next(at);
        if (line == kClosing) break;
        // One empty line is passed over and the line after it read in its place, as the closing
        // line or as data.
        if (line.empty()) {
            line = next(at);
            finished = line == kClosing;
        }
        if (finished) break;
        // Fields of four bytes, at most twenty a line. A field needs two bytes to be read: "  765"
        // gives 76 from its first four bytes and leaves the 5, which sets `untaken` below. Bytes
        // that are no digits are skipped, so a field without digits gives 0.
        for (std::size_t start = 0; start + 1 < line.size() && start < 80; start += 4) {
            unsigned value = 0;
            for (std::size_t k = start; k < line.size() && k < start + 4; ++k)
                if (digit(line[k])) value = value * 10 + unsigned(line[k] - '0');
            r.values.push_back(value);
        }
        // Looks at the uncut line, so digits beyond byte 255 count as untaken too.
        if (at < lines.size())
            for (std::size_t k = 80; k < lines[at].size(); ++k) untaken = untaken || digit(lines[at][k]);
        if (line.size() <= 80 && line.size() % 4 == 1 && digit(line.back())) untaken = true;
    } while (i < lines.size());
    return r;
}

// Values come in pairs, each 65 above half a byte, modulo 256: even places hold the high half, odd
// places the low half. So 145 fits an even place (80, or 0x50) and 77 an odd one (12). Adding 256
// first keeps the unsigned subtraction from wrapping.
bool keeps(unsigned v, std::size_t place) {
    if (v > 255) return false;
    return place % 2 == 0 ? (v + 256 - 65) % 16 == 0 : (v + 256 - 65) % 256 < 16;
}

struct Run {
    unsigned value = 0;
    unsigned digits = 0;
    bool cut = false;  // a cut may stand before it
};

// Shifts by the number of digits in `b`, not by its value, so that leading zeros survive: 1 and
// "05" give 105. The inner cap keeps a long `b` from overflowing before the final cap.
Run joined(const Run& a, const Run& b) {
    std::uint64_t value = a.value;
    for (unsigned k = 0; k < b.digits; ++k) value = std::min<std::uint64_t>(value * 10, 100000);
    value += b.value;
    return {static_cast<unsigned>(std::min<std::uint64_t>(value, kMost)), a.digits + b.digits, a.cut};
}

// Re-joins the cuts of `runs`, deciding each by the runs after it.
std::vector<unsigned> rejoin(std::vector<Run> runs) {
    std::vector<unsigned> out;
    std::size_t i = 0;
    while (i < runs.size()) {
        if (i + 1 < runs.size() && runs[i + 1].cut) {
            const Run& a = runs[i];
            const Run& b = runs[i + 1];
            // The place the next value will take; its parity decides which half of a byte is
            // expected.
            const std::size_t p = out.size();
            const bool apart = keeps(a.value, p) && keeps(b.value, p + 1);
            const bool together = keeps(joined(a, b).value, p);
            // When only the joined value fits, the cut is mended: 14 and 5 at place 0 become 145.
            // When neither fits, the runs stay apart.
            bool join = together && !apart;
            // Both can fit: 1 and 77 at place 0 are a valid pair, and 177 is a valid high half.
            // Only the runs that follow can decide.
            if (together && apart) {
                const std::size_t after = runs.size() - i - 2;
                if (after < 8) {
                    // Near the end the parity of the count decides, since a sound reading has an
                    // even number of values. With p = 0 and nothing after, two values stay apart;
                    // with one run after, three would be odd, so the two are joined.
                    join = (p + 2 + after) % 2 != 0;
                } else {
                    bool apart_keeps = true;
                    bool together_keeps = true;
                    for (std::size_t k = 0; k < 8; ++k) {
                        apart_keeps = apart_keeps && keeps(runs[i + 2 + k].value, p + 2 + k);
                        together_keeps = together_keeps && keeps(runs[i + 2 + k].value, p + 1 + k);
                    }
                    // Joining moves every later value one place down, so the next eight runs
                    // normally fit only one of the two cases. They are tested as they stand,
                    // without mending cuts among them; if both cases or neither fit, the runs stay
                    // apart.
                    join = together_keeps && !apart_keeps;
                }
            }
            if (join) {
                // The joined run takes the second one's slot and is looked at again, so a number
                // cut over several lines can grow piece by piece.
                runs[i + 1] = joined(a, b);
                ++i;
                continue;
            }
        }
        out.push_back(runs[i].value);
        ++i;
    }
    return out;
}

// Fills three readings from the same lines: runs of digits as they stand, columns of four glyphs
// over all lines put end to end, and the runs with cuts at line ends re-joined. The first line
// that holds more than digits and blanks ends all three.
void tolerant_from(const std::vector<std::string>& lines, const std::vector<Shape>& shapes,
                   std::size_t opening, std::array<ArmourReading, 3>& readings) {
    const std::string marker = marker_of_tag(std::string("ID") + static_cast<char>(shapes[opening].tag));
    for (ArmourReading& r : readings) r = {true, marker, {}};
    std::vector<G> joined_glyphs;
    std::vector<Run> runs;
    bool ended_in_digit = false;
    for (std::size_t i = opening + 1; i < lines.size() && shapes[i].data; ++i) {
        const Shape& s = shapes[i];
        if (s.body.empty()) continue;  // joined and cut by nothing
        // Takes the whole line, quote marks and trailing blanks included, because the columns
        // count every glyph; the runs below start after the lead.
        joined_glyphs.insert(joined_glyphs.end(), s.all.begin(), s.all.end());
        bool in_run = false;
        for (std::size_t k = s.lead; k < s.all.size(); ++k) {
            const G& g = s.all[k];
            if (g.kind != 'd') {
                in_run = false;
                continue;
            }
            // A cut is possible only where a line starts with a digit right after its lead and the
            // last line with a body ended in one; a trailing blank there rules it out.
            if (!in_run) runs.push_back({0, 0, k == s.lead && ended_in_digit});
            in_run = true;
            Run& r = runs.back();
            r.value = std::min(r.value * 10 + unsigned(g.byte - '0'), kMost);
            ++r.digits;
        }
        ended_in_digit = s.all.back().kind == 'd';
    }
    for (const Run& r : runs) readings[0].values.push_back(r.value);
    for (std::size_t start = 0; start < joined_glyphs.size(); start += 4) {
        unsigned value = 0;
        bool any = false;
        for (std::size_t k = start; k < joined_glyphs.size() && k < start + 4; ++k) {
            if (joined_glyphs[k].kind != 'd') continue;
            value = std::min(value * 10 + unsigned(joined_glyphs[k].byte - '0'), kMost);
            any = true;
        }
        // A full column of blanks counts as 0, but a rest of fewer than four glyphs counts only if
        // it holds a digit, so trailing blanks add no value.
        if (start + 4 <= joined_glyphs.size() || any) readings[1].values.push_back(value);
    }
    readings[2].values = rejoin(runs);
}

// Whether a line is a sealed armour's opening word: its body, in any case,
// "LYNSEGL2-ID" (any dash) and one more glyph of one byte that is no blank;
// that byte is the tag.
bool is_word(const Shape& s, int& tag) {
    static constexpr std::string_view kWord = "LYNSEGL2-ID";
    const auto& b = s.body;
    if (b.size() != kWord.size() + 1) return false;
    for (std::size_t k = 0; k < kWord.size(); ++k) {
        const int byte = b[k].byte;
        const bool fits =
            kWord[k] == '-' ? b[k].kind == '-' : byte >= 0 && (byte == kWord[k] || byte == kWord[k] + 32);
        if (!fits) return false;
    }
    tag = b.back().byte;
    return tag >= 0 && b.back().kind != 'b';
}

// The first bytes a reading's values store, two values a byte (a last one
// alone with 0), against the sealed stream's magic "LYN-AEAD" and version.
bool looks_sealed(const std::vector<unsigned>& values) {
    static constexpr std::string_view kMagic = "LYN-AEAD";
    std::string bytes;
    for (std::size_t i = 0; i < values.size() && bytes.size() < 9; i += 2) {
        const unsigned second = i + 1 < values.size() ? values[i + 1] : 0;
        // The two halves are put together again: 129 and 77 give 0x40 and 0x0C, the byte 'L'.
        bytes += static_cast<char>(((values[i] + 256 - 65) % 256) | ((second + 256 - 65) % 256));
    }
    // A short reading must match the magic exactly, with at least four bytes; a longer one may
    // differ in two of the eight, so that a damaged start is still recognised.
    if (bytes.size() < 8) return bytes.size() >= 4 && kMagic.starts_with(bytes);
    std::size_t differences = 0;
    for (std::size_t k = 0; k < 8; ++k) differences += bytes[k] != kMagic[k];
    return differences <= 2;
}

// The reading the rules choose: 0 literal, 1 to 3 tolerant; -1 none. A
// sealed armour's records are chosen when sound.
int chosen_of(const Judged& a) {
    if (a.records) return a.records_sound ? 0 : -1;
    if (a.has_literal && a.literal_kept) return 0;
    if (a.has_tolerant)
        for (int k = 0; k < 3; ++k)
            if (sound(a.tolerant[k].values)) return k + 1;
    if (a.has_literal && accepted(a.literal.values)) return 0;
    if (a.has_tolerant)
        for (int k = 0; k < 3; ++k)
            if (accepted(a.tolerant[k].values)) return k + 1;
    return -1;
}

const ArmourReading& reading_of(const Judged& a, int k) { return k == 0 ? a.literal : a.tolerant[k - 1]; }
std::size_t opening_of(const Judged& a, int k) { return k == 0 ? a.literal_opening : a.tolerant_opening; }

}  // namespace

bool sound(const std::vector<unsigned>& values) {
    if (values.size() < 2 || values.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!keeps(values[i], i)) return false;
    return true;
}

bool accepted(const std::vector<unsigned>& values) {
    // A single 0 is accepted although it is no pair; an empty list is not, and callers that allow
    // one test for it themselves.
    return sound(values) || (values.size() == 1 && values[0] == 0);
}

ArmourModel model_armour(std::string_view armour) {
    ArmourModel m;
    const std::vector<std::string> lines = whole_lines(armour);
    std::vector<Shape> shapes;
    for (const std::string& line : lines) shapes.push_back(shape_of(line));

    std::optional<std::size_t> literal_start;
    for (std::size_t i = 0; i < lines.size() && !literal_start; ++i)
        if (lines[i].substr(0, 255).starts_with("---")) literal_start = i;

    // Every armour, in the file's order.
    std::vector<Judged> armours;
    std::optional<std::size_t> first_opening;  // its index in `armours`
    std::optional<std::size_t> literal_armour;
    std::optional<std::size_t> first_sealed;
    // Found for all lines beforehand, because the records of one armour are read ahead up to the
    // next opening word.
    std::vector<bool> word_at(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int tag = 0;
        word_at[i] = is_word(shapes[i], tag);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int tag = 0;
        if (is_word(shapes[i], tag)) {
            // Its records: the lines after it, up to any other armour's
            // opening line (which the reader is given too), read whole.
            RecordReader reader(i + 2);
            std::string stream;
            for (std::size_t k = i + 1; k < lines.size() && !reader.finished(); ++k) {
                for (std::string_view rest = lines[k]; !rest.empty();) {
                    // feed tells how much it took; the bytes ready are pulled before the rest of
                    // the line is offered again.
                    rest.remove_prefix(reader.feed(rest));
                    stream.append(reader.pull());
                }
                reader.end_line();
                stream.append(reader.pull());
                // Tested after the line has been fed, so the reader sees the other armour's
                // opening line before it stops.
                if (literal_start == k || shapes[k].opening || word_at[k]) break;
            }
            reader.end();
            stream.append(reader.pull());
            if (reader.recognised()) {
                m.sealed_seen = true;
                Judged a;
                a.start = a.literal_opening = i;
                a.records = true;
                a.records_sound = reader.result() == RecordReader::Result::sound;
                a.damage_line = a.records_sound ? 0 : reader.damaged_line();
                a.literal = {true, tag == '0' ? "TXT" : "DAT", {}};
                for (const char c : stream) {
                    const auto b = static_cast<unsigned char>(c);
                    // The inverse of the pairing in `looks_sealed`, so that a sealed stream can be
                    // compared as values like any other reading: 'L' becomes 129 and 77.
                    a.literal.values.push_back(((b & 0xF0U) + 65) % 256);
                    a.literal.values.push_back((b & 0x0FU) + 65);
                }
                if (!first_sealed) first_sealed = armours.size();
                armours.push_back(a);
            }
        }
        const bool is_literal = literal_start == i;
        if (!is_literal && !shapes[i].opening) continue;
        Judged a;
        a.start = a.literal_opening = a.tolerant_opening = i;
        a.has_literal = true;
        bool untaken = false;
        a.literal = literal_from(lines, i, untaken);
        a.literal_kept = sound(a.literal.values) && !untaken;
        if (shapes[i].opening) {
            a.has_tolerant = true;
            tolerant_from(lines, shapes, i, a.tolerant);
            if (!first_opening) first_opening = armours.size();
        }
        if (is_literal) {
            literal_armour = armours.size();
            m.literal = a.literal;
            m.literal_kept = a.literal_kept;
        }
        armours.push_back(a);
    }

    // The armour read first: the literal reading of the file, and the
    // tolerant readings of its opening line or of the first opening line.
    std::optional<Judged> first;
    if (literal_armour) {
        first = armours[*literal_armour];
        // The first line starting with "---" need not be an opening line. It then borrows the
        // tolerant readings of the first opening line, whose own index is kept so that the line
        // reported fits the reading chosen.
        if (!first->has_tolerant && first_opening) {
            first->has_tolerant = true;
            first->tolerant = armours[*first_opening].tolerant;
            first->tolerant_opening = armours[*first_opening].tolerant_opening;
        }
    } else if (first_opening) {
        // No line starts with "---" here, so the opening is quoted, indented or made of other
        // dashes, and no literal reading starts there. `first` is a copy: the entry in `armours`
        // keeps its literal reading.
        first = armours[*first_opening];
        first->has_literal = false;
        first->literal_kept = false;
    }
    // A sealed armour above that one is read first.
    if (first_sealed && (!first || armours[*first_sealed].start < first->start))
        first = armours[*first_sealed];
    int kind = first ? chosen_of(*first) : -1;
    // With no reading chosen, the armour is still reported as damaged, through its literal reading
    // or records if it has them.
    if (kind < 0 && first && (first->has_literal || first->records)) kind = 0;
    if (kind < 0 && first && first->has_tolerant) kind = 1;  // found, and named as damaged
    bool gave_way = false;
    const Judged* read = nullptr;
    if (kind >= 0) read = &*first;
    const auto decipherable = [](const Judged& a, int k) {
        if (a.records) return a.records_sound;
        // An armour without values counts as decipherable, so an empty one does not give way to a
        // later one.
        return accepted(reading_of(a, k).values) || reading_of(a, k).values.empty();
    };
    // The first armour in file order with a chosen reading takes over. If there is none, `read`
    // stays on the damaged one and `gave_way` stays false.
    if (kind < 0 || !decipherable(*read, kind)) {
        for (const Judged& a : armours) {
            if (chosen_of(a) < 0) continue;
            read = &a;
            kind = chosen_of(a);
            gave_way = true;
            break;
        }
    }
    for (const Judged& a : armours) {
        if (a.records) continue;
        if (a.has_literal) m.sealed_seen = m.sealed_seen || looks_sealed(a.literal.values);
        if (a.has_tolerant)
            for (const ArmourReading& r : a.tolerant) m.sealed_seen = m.sealed_seen || looks_sealed(r.values);
    }
    if (read == nullptr) return m;
    m.chosen = reading_of(*read, kind);
    m.tolerant_chosen = kind > 0;
    m.records_chosen = read->records;
    m.line = opening_of(*read, kind) + 1;
    m.decipherable = decipherable(*read, kind);
    m.damage_line = read->records ? read->damage_line : 0;
    bool others = false;
    // Armours are told apart by line, since `first` may be a copy of an entry that this loop meets
    // again.
    for (const Judged& a : armours) others = others || (chosen_of(a) >= 0 && a.start + 1 != m.line);
    m.only = !others && !gave_way;
    return m;
}

std::string intermediate_text(const ArmourReading& reading) {
    std::string text = reading.marker + "\n";
    for (const unsigned v : reading.values) text += std::to_string(v) + "\n";
    return text;
}

}  // namespace lyn::fuzz
