#include "formats/tolerant_reading.h"

#include "formats/armour.h"
#include "formats/intermediate_file.h"

namespace lyn {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_lead(char c) { return c == '>' || is_blank(c); }
constexpr unsigned digit_of(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

constexpr int kDashes = static_cast<int>(kOpeningDashes.size());
constexpr int kRuleLength = kDashes + 3;

// The next state of matching a body with an opening rule, after body byte
// `c` (never a byte of the lead): the bytes matched, 64 once the rule is
// whole and only blanks and tabs may follow, or -1.
int next_form(int matched, char c, char& tag) {
    if (matched < kDashes) return c == '-' ? matched + 1 : -1;
    if (matched < kRuleLength - 1)
        return c == kTagStart[static_cast<std::size_t>(matched - kDashes)] ? matched + 1 : -1;
    if (matched == kRuleLength - 1) {
        if (is_blank(c)) return -1;
        tag = c;
        return kRuleLength;
    }
    return is_blank(c) ? kRuleLength : -1;
}

// The second pass's values go to the intermediate file.
struct ValueLines {
    OutputFile& out;
    void add(unsigned v) { write_value_line(out, v); }
};

}  // namespace

void TolerantScan::begin_line() {
    column_ = 0;
    dashes_ = 0;
    lead_ = true;
    // The opening line is still to be found, or this may be the literal
    // reading's, which takes precedence.
    form_ = !literal_seen_ || phase_ == Phase::seeking ? 0 : -1;
    tag_ = 0;
    data_ = true;
    digit_ = false;
    if (phase_ == Phase::collecting) at_line_start_ = readings_;
}

void TolerantScan::feed(std::string_view piece) {
    std::size_t i = 0;
    // The bytes that may still begin the literal opening line, belong to the
    // lead or match an opening rule.
    for (; i < piece.size() && (column_ < 3 || lead_ || form_ >= 0); ++i) {
        const char c = piece[i];
        if (column_ < 3) {
            if (c == '-' && dashes_ == column_) ++dashes_;
            ++column_;
        }
        bool lead_byte = false;
        if (lead_) lead_ = lead_byte = is_lead(c);
        if (form_ >= 0 && !lead_byte) form_ = next_form(form_, c, tag_);
        if (phase_ == Phase::collecting && data_) data_ = readings_.take(c, lead_byte, digit_);
    }
    if (i < piece.size() && phase_ == Phase::collecting && data_) take_data(piece.substr(i));
}

bool TolerantScan::Readings::take(char c, bool lead_byte, bool& digit) {
    const unsigned d = digit_of(c);
    if (d < 10) {
        runs.digit(d);
        digit = true;
    } else if (lead_byte || is_blank(c)) {
        runs.other(runs_sound);
    } else {
        return false;
    }
    columns.step(d, columns_sound);
    return true;
}

// The rest of a data line, past its lead: a loop on a copy, which stays in
// registers.
void TolerantScan::take_data(std::string_view bytes) {
    Readings r = readings_;
    bool digit = digit_;
    for (const char c : bytes) {
        if (!r.take(c, false, digit)) {
            data_ = false;
            return;  // the line will be undone
        }
    }
    readings_ = r;
    digit_ = digit;
}

void TolerantScan::end_line() {
    const bool literal_opening = !literal_seen_ && dashes_ == 3;
    literal_seen_ = literal_seen_ || literal_opening;
    if (phase_ == Phase::collecting) {
        if (data_) {
            readings_.runs.other(readings_.runs_sound);
            if (!digit_) {  // an empty body: not joined
                readings_.columns = at_line_start_.columns;
                readings_.columns_sound = at_line_start_.columns_sound;
            }
            ++plan_.data_lines;
        } else {  // the data lines end before this line
            readings_ = at_line_start_;
            readings_.columns.end(readings_.columns_sound);
            phase_ = Phase::done;
        }
    }
    if (form_ == kRuleLength && (literal_opening || phase_ == Phase::seeking)) {
        readings_ = Readings{};
        phase_ = Phase::collecting;
        plan_ = TolerantPlan{.found = true, .opening = index_, .data_lines = 0, .text = tag_ == kTextTag[2]};
    }
    ++index_;
}

void TolerantScan::finish() {
    if (phase_ == Phase::collecting) readings_.columns.end(readings_.columns_sound);
    phase_ = Phase::done;
}

bool TolerantScan::sound(TolerantKind kind) const {
    if (!plan_.found) return false;
    return kind == TolerantKind::digit_runs ? readings_.runs_sound.sound() : readings_.columns_sound.sound();
}

void write_tolerant(InputFile& in, OutputFile& out, const TolerantPlan& plan, TolerantKind kind) {
    for (std::uint64_t i = 0; i <= plan.opening; ++i) in.skip_line();
    out.write(plan.text ? kTextMarker : kDataMarker);
    out.line_end();
    ValueLines sink{out};
    if (kind == TolerantKind::digit_runs) {
        DigitRuns runs;
        for (std::uint64_t i = 0; i < plan.data_lines; ++i) {
            in.read_line_pieces([&](std::string_view piece) {
                for (const char c : piece) {
                    const unsigned d = digit_of(c);
                    if (d < 10) {
                        runs.digit(d);
                    } else {
                        runs.other(sink);
                    }
                }
            });
            runs.other(sink);
        }
        return;
    }
    JoinedColumns columns;
    for (std::uint64_t i = 0; i < plan.data_lines; ++i) {
        // The bytes before a line's first digit (its lead) are joined only
        // once a digit shows that the line is.
        std::uint64_t lead = 0;
        bool joined = false;
        in.read_line_pieces([&](std::string_view piece) {
            for (const char c : piece) {
                const unsigned d = digit_of(c);
                if (!joined) {
                    if (d >= 10) {
                        ++lead;
                        continue;
                    }
                    joined = true;
                    for (; lead > 0; --lead) columns.step(10, sink);
                }
                columns.step(d, sink);
            }
        });
    }
    columns.end(sink);
}

}  // namespace lyn
