// The armour reader INDLAES: turns KODET.TXT back into the intermediate
// file, with its status label, its spinner and a final line end. One pass
// writes the literal reading and judges every armour in the file and every
// reading of each (armour_survey.h). When the literal reading is not the
// one to write (an armour damaged on its way through mail, chat or a word
// processor, or one that cannot be right while another armour in the file
// can), the file is read a second time for the reading chosen.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/file_steps.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "formats/armour_survey.h"
#include "formats/value_sink.h"

namespace lyn {

// What a decoder tells of the armour it read, when it has deciphered it.
struct ArmourNote {
    bool only = true;
    std::uint64_t line = 0;  // of the reading's opening line, from 1
};

// What INDLAES did.
struct ArmourRead {
    bool ok = false;  // NEWFILE.$$$ holds the reading named below
    ReadingName reading;
    // The reading may be deciphered: it is sound, the empty input's single
    // 0, or holds no value. The decoders refuse any other.
    bool decipherable = false;
    // No other armour in KODET.TXT has an accepted reading, and the
    // reading is of the armour read first.
    bool only = true;
    // A sealed armour's reading damaged beyond mending: the line named.
    std::uint64_t damage_line = 0;
    // Every armour's readings, for a caller that tries the others.
    ArmourSurveyResult survey;

    ArmourNote note() const { return {only, reading.line()}; }
};

// Writes and commits the intermediate file through `intermediate`, which
// the caller then reads back (FileStep::open_written). On a file failure,
// or when no armour is found, it shows one line and returns with `ok`
// false; the intermediate file then keeps its earlier content. An armour
// that cannot be right is written all the same (the data-file exporter
// takes its values as they are).
[[nodiscard]] ArmourRead INDLAES(Console& console, OutputFile& intermediate);
// The same, leaving KODET.TXT open in `armour` for a caller that reads its
// other readings again (stream_reading), from this very file.
[[nodiscard]] ArmourRead INDLAES(Console& console, InputFile& armour, OutputFile& intermediate);

// From the start of `in`, a KODET.TXT: the values of the reading named,
// as the reader writes them; it stops early, at a line's end, once the
// sink has enough.
void stream_reading(InputFile& in, const ReadingName& reading, ValueSink& sink);

// Writes the intermediate file `out` anew with the reading named, read
// from KODET.TXT's start again, both as files of `step`, which the caller
// then finishes; false after a file failure's line.
[[nodiscard]] bool write_reading(FileStep& step, InputFile& in, const ReadingName& reading, OutputFile& out);

// Names the armour read, on a line of its own, when the file holds others
// that could have been read, or the one read first could not be.
void say_which_armour(Console& console, const ArmourNote& note);

}  // namespace lyn
