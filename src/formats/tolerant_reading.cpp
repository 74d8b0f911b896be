/*
 * Turns the data lines of an armour into values under one of three tolerant readings. One shared
 * loop decodes each line into glyphs and tracks its body's form; the chosen kind decides what
 * digits, other glyphs and line ends mean. Values leave through one batch over the caller's sink,
 * which is asked between lines whether it has enough.
 */
#include "formats/tolerant_reading.h"

#include <string_view>

namespace lyn {
namespace {

// Reads `lines` lines as glyphs: `glyph(g, byte, lead, first)` for each,
// `lead` for one of the leading run and `first` for the body's first digit,
// then `end(form)` at each line's end.
template <class OnGlyph, class OnEnd>
void read_glyph_lines(InputFile& in, std::uint64_t lines, const ValueSink& out, OnGlyph&& on_glyph,
                      OnEnd&& on_end) {
    for (std::uint64_t i = 0; i < lines && !out.enough(); ++i) {
        BodyForm form;
        // Declared outside the piece callback, so a UTF-8 sequence split between two pieces still
        // decodes as one glyph.
        GlyphDecoder decoder;
        auto glyph = [&](Glyph g, int byte) {
            // Both flags are taken before form.glyph() counts this glyph; afterwards, a line's
            // first digit would no longer look like the first.
            const bool lead = form.lead && (g == Glyph::blank || g == Glyph::quote);
            const bool first = g == Glyph::digit && !form.digit;
            form.glyph(g, byte);
            on_glyph(g, byte, lead, first);
        };
        in.read_line_pieces([&](std::string_view piece) {
            for (const char c : piece) decoder.put(static_cast<unsigned char>(c), glyph);
        });
        // Must precede on_end: an unfinished sequence still yields glyphs that belong to this
        // line.
        decoder.end(glyph);
        on_end(form);
    }
}

unsigned digit_value(int byte) { return static_cast<unsigned>(byte - '0'); }

}  // namespace

void stream_tolerant(InputFile& in, std::uint64_t data_lines, TolerantKind kind, ValueSink& out) {
    ValueBatch sink(out);
    switch (kind) {
    case TolerantKind::digit_runs: {
        DigitRuns runs;
        read_glyph_lines(
            in, data_lines, out,
            [&](Glyph g, int byte, bool, bool) {
                if (g == Glyph::digit) {
                    runs.digit(digit_value(byte));
                } else {
                    runs.other(sink);
                }
            },
            [&](const BodyForm&) { runs.other(sink); });
        break;
    }
    case TolerantKind::joined_columns: {
        // The glyphs before a line's first digit (its lead) are joined
        // only once a digit shows that the line is.
        JoinedColumns columns;
        std::uint64_t lead = 0;
        read_glyph_lines(
            in, data_lines, out,
            [&](Glyph g, int byte, bool is_lead, bool first) {
                if (is_lead) {
                    ++lead;
                    return;
                }
                if (first) {
                    // For "> 12" the steps are 10, 10, 1, 2: the two lead glyphs are replayed as
                    // non-digits before the 1.
                    for (; lead > 0; --lead) columns.step(10, sink);
                }
                columns.step(g == Glyph::digit ? digit_value(byte) : 10, sink);
            },
            [&](const BodyForm&) { lead = 0; });
        columns.end(sink);
        break;
    }
    case TolerantKind::rejoined_cuts: {
        RejoinedCuts cuts;
        read_glyph_lines(
            in, data_lines, out,
            [&](Glyph g, int byte, bool, bool first) {
                if (g == Glyph::digit) {
                    cuts.digit(digit_value(byte), first);
                } else {
                    cuts.other(sink);
                }
            },
            [&](const BodyForm& form) {
                // A line without digits leaves the cut state alone, so "6", an empty line, then
                // "5" can still join as 65.
                if (form.digit) cuts.line_end(form.last_digit, sink);
            });
        cuts.finish(sink);
        break;
    }
    }
}

}  // namespace lyn
