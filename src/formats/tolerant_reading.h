// The armour's tolerant readings, for a KODET.TXT that has passed through
// mail, chat or a terminal. Each line is taken whole, however long; its
// body is the line without a leading run of '>', blanks and tabs and
// without its trailing blanks and tabs. The opening line is the literal
// reading's one (the first line that begins with "---") when its body is
// 61 dashes, "ID" and one more character, else the first line whose body
// is; its tag is the body's last three characters. The data lines follow it
// up to the first line whose body holds anything but digits, blanks and
// tabs, or the end of the file. Two readings of them:
//   digit runs:     every run of decimal digits is one value;
//   joined columns: the data lines that hold a digit, joined end to end as
//                   they are, cut into groups of four from the start; each
//                   group's digits give its value, and a last, shorter
//                   group counts only when it holds a digit.
// The first pass (TolerantScan) is fed every line of the file in order and
// tells whether each reading is sound, writing nothing; the second pass
// (write_tolerant) reads the file again and writes the chosen one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "files/input_file.h"
#include "files/output_file.h"
#include "formats/sound_values.h"

namespace lyn {

enum class TolerantKind { digit_runs, joined_columns };

// Where the first pass found the tolerant readings.
struct TolerantPlan {
    bool found = false;            // an opening line
    std::uint64_t opening = 0;     // its index among the file's lines, from 0
    std::uint64_t data_lines = 0;  // how many data lines follow it
    bool text = false;             // its tag is "ID0"
};

// Digit runs, one value each. A value is kept up to 9999: anything larger
// is as unsound as 9999, and values are written as at most four digits.
struct DigitRuns {
    static constexpr unsigned kMost = 9999;
    unsigned value = 0;
    bool in_run = false;

    void digit(unsigned d) {
        value = std::min(value * 10 + d, kMost);
        in_run = true;
    }
    // A byte that is no digit, or a line end: ends a run.
    template <class Sink>
    void other(Sink& sink) {
        if (!in_run) return;
        sink.add(value);
        value = 0;
        in_run = false;
    }
};

// Joined columns: bytes in groups of four, each group's digits its value.
struct JoinedColumns {
    unsigned value = 0;
    unsigned width = 0;  // bytes of the group so far
    bool digit = false;

    // `d` is a digit's value, or 10 or more for any other byte.
    template <class Sink>
    void step(unsigned d, Sink& sink) {
        if (d < 10) {
            value = value * 10 + d;
            digit = true;
        }
        if (++width < 4) return;
        sink.add(value);
        value = width = 0;
        digit = false;
    }
    template <class Sink>
    void end(Sink& sink) {
        if (width > 0 && digit) sink.add(value);
        value = width = 0;
        digit = false;
    }
};

class TolerantScan {
public:
    // Each line of the file, in order: begin, its bytes in pieces, end.
    void begin_line();
    void feed(std::string_view piece);
    void end_line();
    void feed_line(std::string_view line) {
        begin_line();
        feed(line);
        end_line();
    }
    // A line after the literal reading's opening line, of `count` groups
    // of one to three digits and then blanks, whose values fit pairs as
    // `fit` says: taken without its bytes. False when its bytes are needed
    // (feed them instead).
    bool take_plain_line(PairFit fit, unsigned count) {
        if (!literal_seen_) return false;  // it could not be told from the literal opening line
        if (phase_ == Phase::collecting) {
            if (readings_.columns.width != 0) return false;  // its groups are not the joined ones
            readings_.runs_sound.add(fit, count);
            readings_.columns_sound.add(fit, count);
            ++plan_.data_lines;
        }
        ++index_;
        return true;
    }

    // False once more lines can change nothing.
    bool wants_lines() const { return phase_ != Phase::done; }
    // At the end of the file, before the answers below.
    void finish();
    bool sound(TolerantKind kind) const;
    const TolerantPlan& plan() const { return plan_; }

private:
    enum class Phase : std::uint8_t { seeking, collecting, done };
    struct Readings {
        DigitRuns runs;
        SoundValues runs_sound;
        JoinedColumns columns;
        SoundValues columns_sound;

        // One byte of a data line; false when it shows the line is none.
        bool take(char c, bool lead_byte, bool& digit);
    };

    Phase phase_ = Phase::seeking;
    bool literal_seen_ = false;  // the first line that begins with "---" is past
    std::uint64_t index_ = 0;    // the current line's index
    TolerantPlan plan_;
    Readings readings_;
    Readings at_line_start_;

    // The current line.
    std::uint64_t column_ = 0;  // bytes so far, counted up to 3
    unsigned dashes_ = 0;       // leading dashes, up to 3
    bool lead_ = true;          // still in the leading run of '>', blanks and tabs
    int form_ = 0;              // body bytes that match an opening rule; -1: none
    char tag_ = 0;              // the body's last byte when it matches
    bool data_ = true;          // nothing but digits, blanks and tabs after the lead
    bool digit_ = false;

    void take_data(std::string_view bytes);
};

// The second pass: from the start of KODET.TXT, writes the marker line of
// the plan's tag and the values of the chosen reading.
void write_tolerant(InputFile& in, OutputFile& out, const TolerantPlan& plan, TolerantKind kind);

}  // namespace lyn
