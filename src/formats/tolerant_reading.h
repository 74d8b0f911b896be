// The armour's tolerant readings, for a KODET.TXT that has passed through
// mail, chat, web pages or word processors. Each line is taken whole,
// however long, as glyphs (text_forms.h: the other spaces are blanks, the
// other dashes dashes, zero-width characters nothing). A line's body is the
// line without a leading run of '>' and blanks and without its trailing
// blanks. An opening line is one whose body is at least three dashes, "ID"
// and one more byte, that byte telling the tag ("ID0": a message). Its data
// lines follow it up to the first line whose body holds anything but
// digits and blanks, or the end of the file. Three readings of them:
//   digit runs:     every run of decimal digits is one value;
//   joined columns: the data lines whose body is not empty, joined end to
//                   end as they are, cut into groups of four from the start;
//                   each group's digits give its value, and a last, shorter
//                   group counts only when it holds a digit;
//   rejoined cuts:  digit runs, with the groups that a hard wrap cut in two
//                   joined again (rejoined_cuts.h).
// The survey of the file (armour_survey.h) judges them line by line;
// stream_tolerant reads one of them again and hands its values on.
#pragma once

#include <algorithm>
#include <cstdint>

#include "files/input_file.h"
#include "formats/rejoined_cuts.h"
#include "formats/sound_values.h"
#include "formats/text_forms.h"
#include "formats/value_sink.h"

namespace lyn {

enum class TolerantKind : std::uint8_t { digit_runs, joined_columns, rejoined_cuts };
inline constexpr TolerantKind kTolerantKinds[] = {TolerantKind::digit_runs, TolerantKind::joined_columns,
                                                  TolerantKind::rejoined_cuts};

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
    // A glyph that is no digit, or a line end: ends a run.
    template <class Sink>
    void other(Sink& sink) {
        if (!in_run) return;
        sink.add(value);
        value = 0;
        in_run = false;
    }
};

// Joined columns: glyphs in groups of four, each group's digits its value.
struct JoinedColumns {
    unsigned value = 0;
    unsigned width = 0;  // glyphs of the group so far
    bool digit = false;

    // `d` is a digit's value, or 10 or more for any other glyph.
    template <class Sink>
    void step(unsigned d, Sink& sink) {
        if (d < 10) {
            value = std::min(value * 10 + d, DigitRuns::kMost);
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

// What a line's glyphs tell of it, learnt one glyph at a time.
struct BodyForm {
    static constexpr int kOpening = 6;  // `opening` once the body is an opening line
    bool lead = true;                   // still in the leading run of '>' and blanks
    bool data = true;                   // nothing but digits and blanks after the lead
    bool digit = false;                 // a digit after the lead: the body is not empty
    bool last_digit = false;            // the last glyph is a digit
    int opening = 0;                    // how far the body matches an opening line; -1: not at all
    int tag = 0;                        // the opening line's last byte

    void glyph(Glyph g, int byte) {
        last_digit = g == Glyph::digit;
        if (lead) {
            if (g == Glyph::blank || g == Glyph::quote) return;
            lead = false;
        }
        if (opening >= 0) opening = next_opening(g, byte);
        if (g == Glyph::digit) {
            digit = true;
        } else if (g != Glyph::blank) {
            data = false;
        }
    }
    bool is_opening() const { return opening == kOpening; }

private:
    // States: 0 to 2 dashes so far, 3 for three or more, 4 after "I", 5
    // after "D", 6 after the last byte (only blanks may follow).
    int next_opening(Glyph g, int byte) {
        if (opening < 3) return g == Glyph::dash ? opening + 1 : -1;
        if (opening == 3) return g == Glyph::dash ? 3 : byte == 'I' ? 4 : -1;
        if (opening == 4) return byte == 'D' ? 5 : -1;
        if (opening == 5) {
            if (byte < 0 || g == Glyph::blank) return -1;
            tag = byte;
            return kOpening;
        }
        return g == Glyph::blank ? kOpening : -1;
    }
};

// The three readings of one armour's data lines, judged together.
struct TolerantJudges {
    DigitRuns runs;
    SoundValues runs_sound;
    JoinedColumns columns;
    SoundValues columns_sound;
    RejoinedCuts cuts;
    SoundValues cuts_sound;

    // A blank or '>' of a line's lead.
    void lead_glyph() { columns.step(10, columns_sound); }
    // A digit; `first` for the first of the line's body.
    void digit(unsigned d, bool first) {
        runs.digit(d);
        columns.step(d, columns_sound);
        cuts.digit(d, first);
    }
    // A blank after the lead.
    void blank() {
        runs.other(runs_sound);
        columns.step(10, columns_sound);
        cuts.other(cuts_sound);
    }
    // The end of a data line whose body is `form`'s. `start` is the state
    // at its start: a line with an empty body is not joined.
    void line_end(const BodyForm& form, const TolerantJudges& start) {
        runs.other(runs_sound);
        if (!form.digit) {
            columns = start.columns;
            columns_sound = start.columns_sound;
            return;
        }
        cuts.line_end(form.last_digit, cuts_sound);
    }
    // A line of `count` plain groups (digits, then blanks) whose values
    // fit pairs as `fit` says, taken without its glyphs when nothing of
    // the lines before waits and every reading has its head; false when
    // its glyphs are needed.
    bool plain_line(PairFit fit, unsigned count) {
        if (columns.width != 0 || !cuts.idle()) return false;
        if (!runs_sound.head_complete() || !columns_sound.head_complete() || !cuts_sound.head_complete())
            return false;
        runs_sound.add(fit, count);
        columns_sound.add(fit, count);
        cuts.add(fit, count, cuts_sound);
        return true;
    }
    // The end of the data lines.
    void finish() {
        columns.end(columns_sound);
        cuts.finish(cuts_sound);
    }
    Verdict verdict(TolerantKind kind) const {
        switch (kind) {
        case TolerantKind::digit_runs: return runs_sound.verdict();
        case TolerantKind::joined_columns: return columns_sound.verdict();
        case TolerantKind::rejoined_cuts: return cuts_sound.verdict();
        }
        return {};
    }
};

// From the read position, just after an opening line: reads its
// `data_lines` data lines and hands the values of reading `kind` on.
void stream_tolerant(InputFile& in, std::uint64_t data_lines, TolerantKind kind, ValueSink& sink);

}  // namespace lyn
