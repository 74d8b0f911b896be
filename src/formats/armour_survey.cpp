/*
 * Judges all the armours of a file in one pass over its lines, then picks the reading to write.
 * For each line begin_line clears the line's state, feed passes its pieces through the glyph
 * decoder and to an open sealed armour, and end_line settles what the line was: data, the end of
 * an armour or the opening of one. Armours still being read wait in two Pending slots that share
 * one set of tolerant judges; once settled they go into result_. The line calls must come in that
 * order, and finish comes last, since it closes whatever the file's end left open.
 */
#include "formats/armour_survey.h"

#include "formats/armour.h"

namespace lyn {

// The kinds between literal and records index the tolerant verdicts, shifted by one: the kind of
// value 1 takes tolerant[0]. Their order therefore has to match TolerantKind's, by which
// close_tolerant fills the array.
Verdict ArmourJudgement::verdict(ReadingKind kind) const {
    if (kind == ReadingKind::literal) return literal;
    if (kind == ReadingKind::records) return records;
    return tolerant[static_cast<std::size_t>(kind) - 1];
}

// The tolerant kinds share one opening line and line count, which can differ from the literal
// reading's: finish may join the two from different opening lines.
ReadingName ArmourJudgement::name(ReadingKind kind) const {
    if (kind == ReadingKind::literal) return {literal_opening, 0, kind, literal_text};
    if (kind == ReadingKind::records) return {start, data_lines, kind, records_text};
    return {tolerant_opening, data_lines, kind, tolerant_text};
}

// The order is the preference: a sound tolerant reading beats a literal one that is merely
// accepted, and that one beats an accepted tolerant one. An armour of records has no second
// choice, so a damaged one yields none.
std::optional<ReadingKind> ArmourJudgement::chosen() const {
    if (has_records) return records.sound ? std::optional(ReadingKind::records) : std::nullopt;
    if (literal_kept()) return ReadingKind::literal;
    if (has_tolerant) {
        for (const TolerantKind kind : kTolerantKinds)
            if (verdict(reading_kind(kind)).sound) return reading_kind(kind);
    }
    if (has_literal && literal.accepted()) return ReadingKind::literal;
    if (has_tolerant) {
        for (const TolerantKind kind : kTolerantKinds)
            if (verdict(reading_kind(kind)).accepted()) return reading_kind(kind);
    }
    return std::nullopt;
}

// Whether a line is data is known only at its end, but its digits reach the judges as they come.
// The copy taken here lets end_line undo them; it is made only while an armour collects, as
// nothing reads it otherwise.
void ArmourSurvey::begin_line() {
    form_ = BodyForm{};
    word_ = SealedOpening{};
    decoder_ = GlyphDecoder{};
    idle_ = false;
    if (collecting_ != nullptr) at_line_start_ = judges_;
}

void ArmourSurvey::glyph(Glyph g, int byte) {
    // Both flags are taken before form_ sees the glyph, because that call moves the form on. Taken
    // after it, a line's first digit would no longer count as first.
    const bool lead = form_.lead && (g == Glyph::blank || g == Glyph::quote);
    const bool first = g == Glyph::digit && !form_.digit;
    form_.glyph(g, byte);
    word_.glyph(g, byte);
    // Once the form rules the line out as data, the judges get no more of it; what they took
    // before that is rolled back at the line's end.
    if (collecting_ == nullptr || !form_.data) return;
    if (lead) {
        judges_.lead_glyph();
    } else if (g == Glyph::digit) {
        judges_.digit(static_cast<unsigned>(byte - '0'), first);
    } else {
        judges_.blank();
    }
}

void ArmourSurvey::feed(std::string_view piece) {
    if (sealed_) {
        for (std::string_view rest = piece; !rest.empty();) {
            // The reader may take less than it is given, so its bytes are pulled after each call
            // and the loop goes on with the rest of the piece.
            rest.remove_prefix(sealed_->reader.feed(rest));
            take_sealed_bytes();
        }
    }
    for (const char c : piece) {
        // Stays set until begin_line, so the later pieces of a long line cost nothing here. The
        // sealed reader above still gets all of them.
        if (idle_) return;
        decoder_.put(static_cast<unsigned char>(c), [this](Glyph g, int byte) { glyph(g, byte); });
        // Past the lead, neither an opening line nor a data line being read,
        // nor an opening word.
        idle_ =
            !form_.lead && form_.opening < 0 && (collecting_ == nullptr || !form_.data) && !word_.possible();
    }
}

void ArmourSurvey::take_sealed_bytes() {
    const std::string_view bytes = sealed_->reader.pull();
    // The bytes go out while the armour is still being read, before its verdict is known. The
    // receiver has to wait for the survey's result to learn whether they were sound.
    if (sealed_->sent && !bytes.empty()) first_records_to_->stream(bytes);
    std::string& head = sealed_->head;
    if (head.size() < sealed::kRecognitionBytes)
        head.append(bytes.substr(0, sealed::kRecognitionBytes - head.size()));
}

// Ending the reader can release its last bytes, so they are pulled before the head is recognised
// and the size taken. A damaged armour is still kept as the first sealed one, so that it can be
// named, but only a sound one is remembered as a choice.
void ArmourSurvey::close_sealed() {
    RecordReader& reader = sealed_->reader;
    reader.end();
    take_sealed_bytes();
    // Text that only mentions the opening word is no armour.
    if (reader.recognised()) {
        ArmourJudgement& j = sealed_->judgement;
        const bool sound = reader.result() == RecordReader::Result::sound;
        j.records = {2 * reader.size(), sound, false, recognise_sealed(sealed_->head)};
        if (!sound) {
            j.records_damage = reader.damaged_line();
            if (result_.records_damage == 0) result_.records_damage = j.records_damage;
        }
        // An armour of this form is sealed, whatever its first bytes.
        result_.sealed_seen = true;
        note_heads(j);
        if (!first_sealed_) first_sealed_ = j;
        if (j.start >= from_ && sound) remember(j);
    }
    sealed_.reset();
}

// Armours already open take the line before any new one starts from it, so an opening line is
// never part of its own armour's data. The line number moves on last, as start and the sealed
// armour both record it as their opening.
void ArmourSurvey::end_line(std::string_view text, bool late_digit) {
    if (!idle_) decoder_.end([this](Glyph g, int byte) { glyph(g, byte); });
    if (sealed_) {
        sealed_->reader.end_line();
        ++sealed_->judgement.data_lines;
        take_sealed_bytes();
        if (sealed_->reader.finished()) close_sealed();
    }

    for (Pending* armour : {&literal_armour_, &other_}) {
        if (!armour->literal_live) continue;
        armour->literal.line(text, late_digit, armour->literal_values);
        if (armour->literal.finished()) close_literal(*armour);
    }
    if (collecting_ != nullptr) {
        if (form_.data) {
            judges_.line_end(form_, at_line_start_);
            ++collecting_->judgement.data_lines;
        } else {  // the data lines end before this line
            // This line's glyphs have already reached the judges, so they go back to the state
            // before it. Digits in a line of prose below the armour would otherwise count as its
            // values.
            judges_ = at_line_start_;
            judges_.finish();
            close_tolerant(*collecting_);
        }
    }
    // Only the first line that begins with "---" qualifies, so literal_armour_ is started once at
    // most; later ones can open an armour only by their form.
    const bool literal_start = !literal_seen_ && text.starts_with("---");
    // Another armour's opening line ends the sealed armour's records.
    if (sealed_ && (literal_start || form_.is_opening() || word_.is_opening())) close_sealed();
    if (literal_start || form_.is_opening()) start(literal_start, text);
    if (word_.is_opening()) {
        sealed_.emplace(index_, word_.text());
        // Only the first sealed armour can be streamed, and only when no "---" line came before it
        // or on this line, which start has already noted. Were it passed over, no later one is
        // sent either.
        if (first_records_to_ != nullptr && !records_started_ && !literal_seen_) {
            sealed_->sent = true;
            result_.records_sent = index_;
            first_records_to_->begin(word_.text());
        }
        records_started_ = true;
    }
    ++index_;
}

// The armour of the first "---" line has its own slot, so its literal reading can run on while
// other armours open and close in the second one.
void ArmourSurvey::start(bool literal_start, std::string_view text) {
    Pending& armour = literal_start ? literal_armour_ : other_;
    if (armour.active) {
        // The armour at the opening line before: its data lines ended
        // above, and this line, which holds no digit in its first group,
        // was one of its literal reading's lines, so that reading cannot
        // be accepted any more.
        if (armour.literal_live) close_literal(armour);
        if (armour.tolerant_live) close_tolerant(armour);
    }
    armour = Pending{};
    armour.active = true;
    armour.literal_live = true;
    ArmourJudgement& j = armour.judgement;
    j.start = index_;
    j.has_literal = true;
    j.literal_opening = index_;
    j.literal_text = tag_of(text) == kTextTag;
    literal_seen_ = literal_seen_ || literal_start;
    if (form_.is_opening()) {
        armour.first_opening = !opening_seen_;
        opening_seen_ = true;
        armour.tolerant_live = true;
        j.has_tolerant = true;
        j.tolerant_opening = index_;
        j.tolerant_text = form_.tag == kTextTag[2];
        // One set of judges serves both slots. That works because an opening line is not data, so
        // end_line has already stored the verdicts of the armour that was collecting.
        judges_ = TolerantJudges{};
        collecting_ = &armour;
    }
}

void ArmourSurvey::close_literal(Pending& armour) {
    armour.literal_live = false;
    armour.judgement.literal = armour.literal_values.verdict();
    armour.judgement.literal_untaken = armour.literal.untaken();
    settle(armour);
}

void ArmourSurvey::close_tolerant(Pending& armour) {
    armour.tolerant_live = false;
    for (const TolerantKind kind : kTolerantKinds)
        armour.judgement.tolerant[static_cast<std::size_t>(kind)] = judges_.verdict(kind);
    if (collecting_ == &armour) collecting_ = nullptr;
    settle(armour);
}

// Called after each of the two readings closes, and acts only when neither is live. Clearing
// `active` keeps the armour from being recorded twice.
void ArmourSurvey::settle(Pending& armour) {
    if (armour.literal_live || armour.tolerant_live || !armour.active) return;
    armour.active = false;
    const ArmourJudgement& j = armour.judgement;
    if (&armour == &literal_armour_) literal_result_ = j;
    if (armour.first_opening) opening_result_ = j;
    note_heads(j);
    if (j.start >= from_ && j.chosen()) remember(j);
}

void ArmourSurvey::note_heads(const ArmourJudgement& judgement) {
    for (const ReadingKind kind : {ReadingKind::literal, ReadingKind::digit_runs, ReadingKind::joined_columns,
                                   ReadingKind::rejoined_cuts, ReadingKind::records}) {
        if (!judgement.has(kind)) continue;
        const SealedKind head = judgement.verdict(kind).head;
        result_.sealed_seen = result_.sealed_seen || head != SealedKind::not_sealed;
        result_.newer_seen = result_.newer_seen || head == SealedKind::newer;
    }
}

// Keeps the accepted armours in order of their opening lines, though they may settle out of order:
// a literal reading can outlast an armour opened below it. With 3 and 20 held and room left, 11
// moves 20 up one place and lands between them. When full, the armour furthest down the file is
// dropped and `more` tells of it.
void ArmourSurvey::remember(const ArmourJudgement& judgement) {
    ArmourSurveyResult& r = result_;
    std::size_t at = r.accepted_count;
    while (at > 0 && r.accepted[at - 1].start > judgement.start) --at;
    if (at == r.accepted.size()) {
        r.more = true;
        return;
    }
    if (r.accepted_count == r.accepted.size()) {
        r.more = true;  // the last one makes room
    } else {
        ++r.accepted_count;
    }
    for (std::size_t i = r.accepted_count - 1; i > at; --i) r.accepted[i] = r.accepted[i - 1];
    r.accepted[at] = judgement;
}

ArmourSurveyResult ArmourSurvey::finish() {
    if (sealed_) close_sealed();
    if (collecting_ != nullptr) {
        judges_.finish();
        close_tolerant(*collecting_);
    }
    for (Pending* armour : {&literal_armour_, &other_}) {
        if (!armour->literal_live) continue;
        armour->literal.end();
        close_literal(*armour);
    }
    ArmourSurveyResult result = result_;
    if (literal_result_) {
        result.first = *literal_result_;
        if (!result.first->has_tolerant && opening_result_) {
            ArmourJudgement& first = *result.first;
            first.has_tolerant = true;
            first.tolerant_opening = opening_result_->tolerant_opening;
            first.data_lines = opening_result_->data_lines;
            first.tolerant_text = opening_result_->tolerant_text;
            first.tolerant = opening_result_->tolerant;
        }
    } else if (opening_result_) {
        // No line begins with "---": no literal reading.
        result.first = *opening_result_;
        result.first->has_literal = false;
        result.first->literal = {};
        result.first->literal_untaken = false;
    }
    // A sealed armour above the armour earlier versions read is read first.
    if (first_sealed_ && (!result.first || first_sealed_->start < result.first->start))
        result.first = *first_sealed_;
    return result;
}

// Returns whether the line had a late digit, and at the file's end an empty line and false,
// leaving the survey untouched. The caller can use the line itself, so reading and judging share
// one pass.
bool read_surveyed_line(InputFile& in, std::string& line, ArmourSurvey& survey) {
    if (in.at_end()) {
        line.clear();
        return false;
    }
    survey.begin_line();
    const bool late_digit = read_literal_line(in, line, [&](std::string_view piece) { survey.feed(piece); });
    survey.end_line(line, late_digit);
    return late_digit;
}

// Armours that open before `from` are still judged and can be the first one, but are not
// remembered among the accepted.
ArmourSurveyResult survey_armours(InputFile& in, std::uint64_t from) {
    ArmourSurvey survey(from);
    std::string line;
    while (!in.at_end()) read_surveyed_line(in, line, survey);
    return survey.finish();
}

ArmourChoice choose_reading(const ArmourSurveyResult& survey) {
    ArmourChoice choice;
    if (survey.first) {
        const ArmourJudgement& first = *survey.first;
        std::optional<ReadingKind> kind = first.chosen();
        // An armour found but with no reading that can be right is named
        // as damaged, not as missing: its first reading is written.
        if (!kind && first.has_literal) kind = ReadingKind::literal;
        if (!kind && first.has_tolerant) kind = ReadingKind::digit_runs;
        if (!kind && first.has_records) kind = ReadingKind::records;
        if (kind) {
            choice.found = true;
            choice.reading = first.name(*kind);
            choice.verdict = first.verdict(*kind);
            if (*kind == ReadingKind::records) choice.damage_line = first.records_damage;
        }
    }
    // The first armour gives way only when its reading cannot be deciphered, and then to the
    // accepted one highest in the file. The damage line is cleared because it belonged to the
    // armour passed over.
    if ((!choice.found || !choice.decipherable()) && survey.accepted_count > 0) {
        const ArmourJudgement& other = survey.accepted[0];
        // Always holds a kind: settle remembers only armours with a chosen reading, and
        // close_sealed only sound ones.
        const ReadingKind kind = *other.chosen();
        choice.found = true;
        choice.reading = other.name(kind);
        choice.verdict = other.verdict(kind);
        choice.damage_line = 0;
        choice.gave_way = true;
    }
    for (std::size_t i = 0; i < survey.accepted_count; ++i)
        choice.others = choice.others || survey.accepted[i].start != choice.reading.opening;
    return choice;
}

}  // namespace lyn
