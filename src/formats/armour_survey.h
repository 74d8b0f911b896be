// Every armour in a KODET.TXT and every reading of each, judged in one
// streaming pass with flat memory. An armour begins at the literal
// reading's opening line (the first line that begins with "---") or at any
// opening line of the tolerant readings (tolerant_reading.h); its readings
// are the literal reading from that line and, for an opening line, the
// three tolerant ones. The readings of one armour are chosen among by one
// rule: the literal reading when it is kept (sound, no digit left
// untaken), else the first sound tolerant reading, else the first accepted
// reading (sound_values.h), literal first.
//
// The armour read first is the one earlier versions read: the literal
// reading of the whole file, and the tolerant readings of its opening line,
// or of the first opening line when that one is none. When its chosen
// reading cannot be right, the first other armour with an accepted reading
// is read instead (armour_reader.h).
//
// The sealed armour (sealed_armour.h) begins at a line that is its opening
// word and is an armour once one of its records holds (record_reader.h);
// its one reading, its records, is sound when the reader read it to its
// closing record, every line found or mended. It never has an old reading.
// The first such armour is read first when it stands before the armour
// that earlier versions read, or when there is none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/input_file.h"
#include "formats/literal_reading.h"
#include "formats/record_reader.h"
#include "formats/sealed_armour.h"
#include "formats/sound_values.h"
#include "formats/text_forms.h"
#include "formats/tolerant_reading.h"

namespace lyn {

// `records`: the sealed armour's only reading.
enum class ReadingKind : std::uint8_t { literal, digit_runs, joined_columns, rejoined_cuts, records };

constexpr ReadingKind reading_kind(TolerantKind kind) {
    return static_cast<ReadingKind>(static_cast<unsigned>(kind) + 1);
}

// One reading of one armour, enough to read it again from the file's start.
struct ReadingName {
    std::uint64_t opening = 0;     // its opening line's index, from 0
    std::uint64_t data_lines = 0;  // a tolerant reading's data lines
    ReadingKind kind = ReadingKind::literal;
    bool text = false;  // its tag is "ID0": a message
    std::uint64_t line() const { return opening + 1; }
};

// What the survey learnt of one armour.
struct ArmourJudgement {
    std::uint64_t start = 0;  // its first line's index: armours are ordered by it

    bool has_literal = false;
    std::uint64_t literal_opening = 0;
    bool literal_text = false;
    Verdict literal;
    bool literal_untaken = false;  // a digit of its data lines was left untaken

    bool has_tolerant = false;
    std::uint64_t tolerant_opening = 0;
    std::uint64_t data_lines = 0;
    bool tolerant_text = false;
    std::array<Verdict, 3> tolerant{};  // in the order of kTolerantKinds

    // A sealed armour: its opening word is at `start`.
    bool has_records = false;
    bool records_text = false;
    Verdict records;
    std::uint64_t records_damage = 0;  // when not sound: the line named, from 1

    bool literal_kept() const { return has_literal && literal.sound && !literal_untaken; }
    bool has(ReadingKind kind) const {
        return kind == ReadingKind::literal   ? has_literal
               : kind == ReadingKind::records ? has_records
                                              : has_tolerant;
    }
    Verdict verdict(ReadingKind kind) const;
    ReadingName name(ReadingKind kind) const;
    // The reading the rules choose; none when no reading is accepted.
    std::optional<ReadingKind> chosen() const;
};

// Where the stream of the file's first sealed armour goes as the survey
// reads it, when no line that begins with "---" stands before it: the
// armour reader's first pass writes it as the reading most likely chosen.
class FirstRecords {
public:
    virtual void begin(bool text) = 0;
    virtual void stream(std::string_view bytes) = 0;

protected:
    ~FirstRecords() = default;
};

// What a whole file gave.
struct ArmourSurveyResult {
    static constexpr std::size_t kRemembered = 8;

    // The armour read first, when the file has an opening line of either
    // kind.
    std::optional<ArmourJudgement> first;
    // The armours with an accepted reading, in the file's order: the first
    // kRemembered of those that begin at or after the survey's first line.
    std::array<ArmourJudgement, kRemembered> accepted{};
    std::size_t accepted_count = 0;
    bool more = false;  // more were found than remembered

    // Some reading of some armour in the file, sound or not, remembered or
    // not, begins like a sealed stream (sealed_format.h: sealed, newer or
    // damaged): the file is never deciphered with the old cipher. `newer`
    // when one of them is of a newer version.
    bool sealed_seen = false;
    bool newer_seen = false;
    // The line named by the first sealed armour that is damaged beyond
    // mending; 0 when there is none.
    std::uint64_t records_damage = 0;
    // The opening line of the sealed armour whose stream went to the
    // FirstRecords, if one did.
    std::optional<std::uint64_t> records_sent;
};

class ArmourSurvey {
public:
    // Armours that begin before line `from` (an index) are judged but not
    // remembered: a caller that went through the first ones finds the next
    // ones by surveying again from there.
    explicit ArmourSurvey(std::uint64_t from = 0) : from_(from) {}

    // Each line of the file, in order: begin, its bytes in pieces, end with
    // its first 255 characters and whether a digit stands past the 80th.
    void begin_line();
    void feed(std::string_view piece);
    void end_line(std::string_view text, bool late_digit);
    // A line of 20 plain groups (one to three digits, then blanks) and
    // nothing more, whose values fit pairs as `fit` says: taken without its
    // bytes. False when its bytes are needed (feed them instead).
    bool take_plain_line(PairFit fit, unsigned count) {
        if (!in_bulk(literal_armour_) || !in_bulk(other_) || sealed_.has_value()) return false;
        if (collecting_ != nullptr) {
            if (!judges_.plain_line(fit, count)) return false;
            ++collecting_->judgement.data_lines;
        }
        take_full_literal_line(literal_armour_, fit, count);
        take_full_literal_line(other_, fit, count);
        ++index_;
        return true;
    }

    // Sends the first sealed armour's stream to `to`, as the rules above say.
    void send_first_records(FirstRecords* to) { first_records_to_ = to; }
    // Whether a sealed armour's records are being read now.
    bool reading_records() const { return sealed_.has_value(); }

    // At the end of the file.
    ArmourSurveyResult finish();

private:
    // An armour whose readings are still being judged.
    struct Pending {
        bool active = false;
        bool first_opening = false;  // it begins at the file's first opening line
        bool literal_live = false;
        bool tolerant_live = false;
        ArmourJudgement judgement;
        LiteralLines literal;
        SoundValues literal_values;
    };

    std::uint64_t from_;
    std::uint64_t index_ = 0;  // the current line's
    bool literal_seen_ = false;
    bool opening_seen_ = false;
    Pending literal_armour_;         // the one at the literal reading's opening line
    Pending other_;                  // the latest one at another opening line
    Pending* collecting_ = nullptr;  // whose data lines are being read
    TolerantJudges judges_;
    TolerantJudges at_line_start_;
    std::optional<ArmourJudgement> literal_result_;
    std::optional<ArmourJudgement> opening_result_;  // the first opening line's
    ArmourSurveyResult result_;

    // The sealed armour whose records are being read.
    struct SealedPending {
        SealedPending(std::uint64_t start, bool text) : reader(start + 2) {
            judgement.start = start;
            judgement.has_records = true;
            judgement.records_text = text;
        }
        ArmourJudgement judgement;  // its data_lines: the lines handed to the reader
        RecordReader reader;
        std::string head;   // the stream's first bytes
        bool sent = false;  // its stream goes to the FirstRecords
    };
    std::optional<SealedPending> sealed_;
    FirstRecords* first_records_to_ = nullptr;
    bool records_started_ = false;                 // a sealed armour has begun
    std::optional<ArmourJudgement> first_sealed_;  // the first sealed armour

    // The current line.
    BodyForm form_;
    SealedOpening word_;
    GlyphDecoder decoder_;
    bool idle_ = false;  // nothing more of the line can matter

    // Whether an armour's literal reading may take a line's values in bulk.
    static bool in_bulk(const Pending& armour) {
        return !armour.literal_live || armour.literal_values.head_complete();
    }
    static void take_full_literal_line(Pending& armour, PairFit fit, unsigned count) {
        if (!armour.literal_live) return;
        armour.literal.full_line();
        armour.literal_values.add(fit, count);
    }
    void glyph(Glyph g, int byte);
    void start(bool literal_start, std::string_view text);
    void close_literal(Pending& armour);
    void close_tolerant(Pending& armour);
    void settle(Pending& armour);
    void take_sealed_bytes();
    void close_sealed();
    void note_heads(const ArmourJudgement& judgement);
    void remember(const ArmourJudgement& judgement);
};

// Reads the next line, if there is one, for the literal reading and the
// survey: its first 255 characters into `line`, the whole of it to
// `survey`. True when a digit stands past the 80th character.
bool read_surveyed_line(InputFile& in, std::string& line, ArmourSurvey& survey);

// Surveys the file from its start.
ArmourSurveyResult survey_armours(InputFile& in, std::uint64_t from = 0);

// The reading to write and what follows from it.
struct ArmourChoice {
    bool found = false;  // there is a reading to write
    ReadingName reading;
    Verdict verdict;        // of that reading
    bool gave_way = false;  // the first armour's reading cannot be right; another armour's is read
    bool others = false;    // another armour has an accepted reading
    // It may be deciphered: accepted, or holding no value at all.
    bool decipherable() const {
        return verdict.accepted() || (verdict.values == 0 && reading.kind != ReadingKind::records);
    }
    // A sealed armour's reading that is not sound: the line named.
    std::uint64_t damage_line = 0;
};
ArmourChoice choose_reading(const ArmourSurveyResult& survey);

}  // namespace lyn
