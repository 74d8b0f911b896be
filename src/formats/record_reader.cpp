/*
 * Turns the glyphs of an armour's lines back into the stream. Characters and junk marks wait in a
 * ring until it is full or the input ends; then the front of the ring is taken as a record, or one
 * place of it is dropped. A record's payload is filed by run and slot, and complete runs move in
 * order to the output buffer that pull empties. Two run stores serve all runs by parity, so the
 * base run has to leave before the run two beyond it can be filed. Damage is named from the lines
 * kept with each held place and each filed record.
 */
#include "formats/record_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lyn {

using namespace records;

namespace {

// What each ASCII byte is to the reader: a value of the alphabet, or one
// of these.
constexpr std::uint8_t kBlank = 32;
constexpr std::uint8_t kQuote = 33;  // '>': a blank in a line's lead, else junk
constexpr std::uint8_t kJunk = 34;
constexpr std::uint8_t kNotAscii = 35;
// The reader relies on the alphabet's values lying below kBlank: one comparison then tells
// material from everything else. The later tests override the earlier ones.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint8_t c = b < 128 ? kJunk : kNotAscii;
        if (kRecordDigit[b] >= 0) c = static_cast<std::uint8_t>(kRecordDigit[b]);
        if (b == ' ' || b == '\t' || b == '\r' || b == '\f' || b == '\v') c = kBlank;
        if (b == '>') c = kQuote;
        classes[b] = c;
    }
    return classes;
}();

}  // namespace

// The count returned may be short of the piece: the caller pulls, then feeds the rest. Once
// finished it reports the whole piece, so that the caller's loop ends.
std::size_t RecordReader::feed(std::string_view piece) {
    const auto glyph_of = [this](Glyph g, int byte) { glyph(g, byte); };
    std::size_t i = 0;
    while (i < piece.size() && !finished()) {
        // What is handed out after this check goes into the room between kHold and kReady.
        if (ready_ >= kHold) return i;
        const auto b = static_cast<unsigned char>(piece[i]);
        // While the decoder is in the middle of something, even an alphabet byte has to go through
        // it.
        if (kByteClass[b] < kBlank && decoder_.idle()) {
            // The common case: a run of the alphabet's characters at once.
            if (count_ == kHeld) {
                // With a full ring hold_material would take nothing and the loop would stand
                // still. Deciding frees at least one place, and may finish the reading or ready
                // more bytes, so the conditions above are tested again before the byte is taken.
                decide();
                continue;
            }
            i += hold_material(piece.substr(i));
            continue;
        }
        decoder_.put(b, glyph_of);
        ++i;
    }
    return piece.size();
}

// Expects a material character first and room for at least one, as feed makes sure; break_ is then
// used up by a character that is really held.
std::size_t RecordReader::hold_material(std::string_view bytes) {
    lead_ = false;
    std::size_t n = 0;
    const std::size_t room = std::min(bytes.size(), kHeld - count_);
    // Locals, so that the stores into the byte arrays do not make the
    // compiler load the members again for every character.
    const std::uint64_t line = line_;
    std::size_t at = index(count_);
    for (; n < room; ++n) {
        const std::uint8_t value = kByteClass[static_cast<unsigned char>(bytes[n])];
        if (value >= kBlank) break;
        values_[at] = value;
        kinds_[at] = material;
        lines_of_[at] = line;
        at = (at + 1) % kHeld;
    }
    // A break can stand only before the first character of the run, so one mark after the loop is
    // enough. count_ is still the old count here and gives that character's place.
    if (break_) kinds_[index(count_)] = material_after_break;
    break_ = false;
    count_ += n;
    return n;
}

// The decoder is ended before the line number moves, so that a glyph still open is held with the
// line it stood on. A line end closes a token but not a record: material runs on into the next
// line.
void RecordReader::end_line() {
    if (finished()) return;
    decoder_.end([this](Glyph g, int byte) { glyph(g, byte); });
    ++line_;
    lead_ = true;
    break_ = true;
}

// Setting ended_ before the last decisions lets a record that reaches the end of the material
// count as followed.
void RecordReader::end() {
    if (finished()) return;
    decoder_.end([this](Glyph g, int byte) { glyph(g, byte); });
    ended_ = true;
    while (count_ > 0 && !finished()) decide();
    if (finished()) return;
    if (!recognised_) {
        damage(first_line_);
        return;
    }
    // Cut short: the base run first, when a line of it is beyond mending.
    std::uint64_t size = 0;
    // A base run of known size is judged by unmendable; otherwise its size has to be guessed from
    // the lines that came.
    bool last = false;
    std::uint64_t slot = 0;
    if (base_size(size, last)) {
        if (unmendable(size, last, slot)) return damage_at(slot, nullptr);
    } else {
        // At best the run ends with the latest of its lines that is there.
        const RunStore& s = store(base_);
        std::uint64_t bound = 0;
        for (std::uint64_t k = 0; k < kRunLines; ++k)
            if (s.size[k] != 0) bound = k + 1;
        // Counting down leaves in `slot` the first lost line, which is the one to name. A single
        // loss with its repair line there is not held against the run; the missing end is named
        // instead.
        std::uint64_t lost = 0;
        for (std::uint64_t k = bound; k-- > 0;) {
            if (s.size[k] != 0) continue;
            ++lost;
            slot = base_ * kRunSlots + k;
        }
        if (lost > 1 || (lost == 1 && s.size[kRunLines] == 0)) return damage_at(slot, nullptr);
    }
    damage(junk_pending_ ? junk_line_ : last_record_line_ + 1);
}

// A break is not held as a place of its own: it is kept in break_ and marks the next character. A
// '>' is a blank while lead_ stands, which blanks leave as it is and material or junk ends.
void RecordReader::glyph(Glyph g, int byte) {
    const std::uint8_t c = byte >= 0 ? kByteClass[static_cast<unsigned char>(byte)] : kNotAscii;
    if (c < kBlank) {
        lead_ = false;
        hold(c, break_ ? material_after_break : material);
        break_ = false;
        return;
    }
    if (c == kBlank || g == Glyph::blank || (c == kQuote && lead_)) {
        break_ = true;
        return;
    }
    lead_ = false;
    break_ = true;
    hold(0, junk);
}

// Neighbouring junk shares one mark, which keeps the line of the first, so a long foreign text
// does not fill the ring.
void RecordReader::hold(std::uint8_t value, Kind kind) {
    if (kind == junk && count_ > 0 && kind_at(count_ - 1) == junk) return;
    while (count_ == kHeld && !finished()) decide();
    if (finished()) return;
    const std::size_t at = index(count_);
    values_[at] = value;
    kinds_[at] = kind;
    lines_of_[at] = line_;
    ++count_;
}

// Stops at junk, at the end of what is held or at 75 values, and gives 0 when `from` is past the
// end. The ring is left as it was.
std::size_t RecordReader::material_at(std::size_t from, std::uint8_t* values) const {
    const std::size_t most = from < count_ ? std::min(kMostChars, count_ - from) : 0;
    std::size_t at = index(from);
    std::size_t n = 0;
    for (; n < most && kinds_[at] != junk; ++n) {
        values[n] = values_[at];
        at = (at + 1) % kHeld;
    }
    return n;
}

// Bit n of the result stands for a payload of n bytes. Runs behind the base run pass too, so that
// a doubled line is taken off as a whole record and not dropped as junk; run base_ + 2 passes
// because its coming forces a decision on the base run.
std::uint64_t RecordReader::plausible(RecordBits& bits) const {
    const std::uint64_t sizes = bits.holding();
    if (sizes == 0) return 0;
    const std::uint64_t slot = bits.slot();
    if (slot == kClosingSlot) {
        if ((sizes >> kClosingBytes & 1) == 0) return 0;
        Record record;
        bits.record(kClosingBytes, record);
        return closing_plausible(record) ? std::uint64_t{1} << kClosingBytes : 0;
    }
    const std::uint64_t run = slot / kRunSlots;
    return run < kMostRuns && run <= base_ + 2 ? sizes : 0;
}

// decide runs with all 256 places held or after the end, so a record of 75 characters and the 75
// after it can both be seen. The bits are loaded into a separate object, since decide still reads
// the chosen record from bits_.
bool RecordReader::followed(std::size_t from) {
    std::uint8_t values[kMostChars];
    const std::size_t run = material_at(from, values);
    if (run == 0) return from < count_ || ended_;  // junk or the end follows
    RecordBits next;
    next.load(values, run);
    return plausible(next) != 0;
}

// Each call removes at least one place, which the loops that wait for room or for an empty ring
// depend on.
void RecordReader::decide() {
    if (kind_at(0) == junk) {
        note_junk(line_at(0));
        drop(1);
        return;
    }
    std::uint8_t values[kMostChars];
    const std::size_t run = material_at(0, values);
    bits_.load(values, run);
    const std::uint64_t sizes = plausible(bits_);
    // Dropping a single character makes the next call try again one place further on, so a record
    // is found wherever it starts after damaged text.
    if (sizes == 0) {
        note_junk(line_at(0));
        drop(1);
        return;
    }
    std::size_t chosen = 0;
    // A single bit set means a single length holds: with just bit 40 set, countr_zero gives 40,
    // the payload of a full line.
    if ((sizes & (sizes - 1)) == 0) {
        chosen = record_chars(static_cast<std::size_t>(std::countr_zero(sizes)));
    } else {
        // More than one length holds (a CRC-16 holds by chance once in
        // 65,536): in the order of trying, the whole length, then those
        // that end where a token ends, then the others, the first that
        // another record or the material's end follows, else the first.
        std::size_t first = 0;
        // Notes the first length that holds, even if nothing plausible follows it, as the
        // fallback.
        const auto holds = [&](std::size_t n) {
            const int size = payload_of_chars(n);
            if (size < 0 || (sizes >> size & 1) == 0) return false;
            if (first == 0) first = n;
            return followed(n);
        };
        if (run == kMostChars && holds(run)) chosen = run;
        for (const bool at_break : {true, false}) {
            for (std::size_t n = std::min(run, kMostChars - 1); chosen == 0 && n >= record_chars(1); --n) {
                const bool ends_token = n == run || kind_at(n) == material_after_break;
                if (ends_token == at_break && holds(n)) chosen = n;
            }
        }
        // Some length held, so `first` is set and at least one character is taken.
        if (chosen == 0) chosen = first;
    }
    Record record;
    bits_.record(static_cast<std::size_t>(payload_of_chars(chosen)), record);
    take(record, chosen);
}

// Has to be called before the record is dropped from the ring and before junk_pending_ is cleared.
RecordReader::Place RecordReader::place_here() { return {line_at(0), junk_pending_ ? junk_line_ : 0}; }

// The lines are read before drop, which moves the head past them; a record may start on one line
// and end on a later one.
void RecordReader::take(const Record& record, std::size_t chars) {
    const Place place = place_here();
    const std::uint64_t last_line = line_at(chars - 1);
    drop(chars);
    recognised_ = true;
    last_record_line_ = last_line;
    if (record.slot == kClosingSlot) {
        junk_pending_ = false;
        return take_closing(record, place);
    }
    // Returning before junk_pending_ is cleared keeps the dropped text's line for the next record
    // that counts.
    if (record.slot / kRunSlots < base_) return;  // doubled, or moved: its run is done
    junk_pending_ = false;
    take_line(record, place);
}

// The count is read with its high byte first. With three runs handed out, 48 lines are gone: a
// count of 47 is refused, 48 needs a last line of 40 bytes, and 49 allows 1 to 40.
bool RecordReader::closing_plausible(const Record& record) const {
    if (record.size != kClosingBytes) return false;
    std::uint64_t lines = 0;
    for (std::size_t i = 0; i < kCountBytes; ++i) lines = lines << 8 | record.payload[i];
    const std::size_t last = record.payload[kCountBytes];
    if (lines == 0 ? last != 0 : last < 1 || last > kLineBytes) return false;
    // No fewer lines than were handed out, the last of them 40 bytes long
    // when the count ends there.
    if (lines > kMostLines || lines < base_ * kRunLines) return false;
    return lines != base_ * kRunLines || lines == 0 || last == kLineBytes;
}

// closing_, the count and the last size are set before settle, which needs them to size the last
// run. Whatever settle cannot complete now is damage, as nothing is read after this record.
void RecordReader::take_closing(const Record& record, const Place& place) {
    closing_ = true;
    for (std::size_t i = 0; i < kCountBytes; ++i) lines_ = lines_ << 8 | record.payload[i];
    last_size_ = record.payload[kCountBytes];
    settle();
    if (finished()) return;
    std::uint64_t size = 0;
    bool last = false;
    std::uint64_t slot = 0;
    if (base_size(size, last) && unmendable(size, last, slot)) return damage_at(slot, &place);
    damage(place.junk_line != 0 ? place.junk_line : place.first_line);  // not reached
}

void RecordReader::take_line(const Record& record, const Place& place) {
    const std::uint64_t run = record.slot / kRunSlots;
    // Raised before settle is called: it tells base_size that the runs before this one have all 16
    // lines.
    runs_seen_ = std::max(runs_seen_, run + 1);
    // Runs base_ and base_ + 2 share a store: with base_ 3, run 5 also belongs in store 1. Filing
    // it before run 3 is handed out would mix the two.
    if (run == base_ + 2) {
        // Two runs beyond the base run: it is complete now or never.
        settle();
        // settle may have moved base_ on; if it has not, the base run cannot be completed.
        if (run == base_ + 2) {
            std::uint64_t size = 0;
            bool last = false;
            std::uint64_t slot = 0;
            if (base_size(size, last) && unmendable(size, last, slot)) return damage_at(slot, &place);
            return damage(place.junk_line != 0 ? place.junk_line : place.first_line);  // not reached
        }
    }
    RunStore& s = store(run);
    const std::uint64_t k = record.slot % kRunSlots;
    if (s.size[k] == 0) {  // a doubled line keeps its first copy
        std::memcpy(s.payload[k].data(), record.payload.data(), record.size);
        s.size[k] = static_cast<std::uint8_t>(record.size);
        s.place[k] = place;
    }
    settle();
}

// Keeps the line of the first drop until a record that counts clears it.
void RecordReader::note_junk(std::uint64_t line) {
    if (junk_pending_) return;
    junk_pending_ = true;
    junk_line_ = line;
}

std::size_t RecordReader::expected(std::uint64_t k, std::uint64_t size, bool last) const {
    return last && k + 1 == size ? last_size_ : kLineBytes;
}

// With a count of 37, runs is 52 / 16 = 3, so run 2 is the last and has 37 - 32 = 5 lines. Without
// a count, 16 full lines or a record of a later run settle the size; a shorter line might be the
// stream's last, so it leaves the size open.
bool RecordReader::base_size(std::uint64_t& size, bool& last) const {
    if (closing_) {
        const std::uint64_t runs = (lines_ + kRunLines - 1) / kRunLines;
        last = base_ + 1 == runs;
        size = last ? lines_ - base_ * kRunLines : kRunLines;
        return true;
    }
    last = false;
    size = kRunLines;
    if (runs_seen_ > base_ + 1) return true;
    const RunStore& s = store(base_);
    for (std::uint64_t k = 0; k < kRunLines; ++k)
        if (s.size[k] != kLineBytes) return false;
    return true;
}

// A line of the wrong length counts as lost. One loss can be mended if the repair line has the
// right length: 40 bytes for two or more lines, as the first of them is full, else the length of
// the single line.
bool RecordReader::unmendable(std::uint64_t size, bool last, std::uint64_t& slot) const {
    const RunStore& s = stores_[base_ % 2];
    std::uint64_t lost = 0;
    std::uint64_t first = 0;
    for (std::uint64_t k = 0; k < size; ++k) {
        if (s.size[k] == expected(k, size, last)) continue;
        if (lost++ == 0) first = k;
    }
    const std::size_t repair = size >= 2 ? kLineBytes : expected(0, size, last);
    if (lost == 0 || (lost == 1 && s.size[kRunLines] == repair)) return false;
    slot = base_ * kRunSlots + first;
    return true;
}

// The repair line is the XOR of the data lines, so XORing it with those present leaves the lost
// one: first bytes 5, 9 and 3 give a repair byte of 15, and 15 ^ 5 ^ 3 is 9 again.
bool RecordReader::complete(std::uint64_t size, bool last) {
    std::uint64_t slot = 0;
    if (unmendable(size, last, slot)) return false;
    RunStore& s = store(base_);
    for (std::uint64_t missing = 0; missing < size; ++missing) {
        const std::size_t length = expected(missing, size, last);
        if (s.size[missing] == length) continue;
        // The one line not there: the repair line and the others together.
        std::array<unsigned char, kLineBytes> line = s.payload[kRunLines];
        for (std::uint64_t k = 0; k < size; ++k) {
            if (k == missing) continue;
            // Going only to each line's own size makes a short last line count as if filled up
            // with zeros.
            for (std::size_t i = 0; i < s.size[k]; ++i) line[i] ^= s.payload[k][i];
        }
        s.payload[missing] = line;
        s.size[missing] = static_cast<std::uint8_t>(length);
        break;
    }
    return true;
}

// Loops because completing the base run may free the next one, whose lines may already be there.
void RecordReader::settle() {
    while (!finished()) {
        // Tested before base_size: with 32 lines all handed out, base_ is 2 and base_size would
        // ask for another 16 lines.
        if (closing_ && base_ * kRunLines >= lines_) {
            result_ = Result::sound;
            return;
        }
        std::uint64_t size = 0;
        bool last = false;
        if (!base_size(size, last) || !complete(size, last)) return;
        RunStore& s = store(base_);
        for (std::uint64_t k = 0; k < size; ++k) {
            std::memcpy(out_.data() + ready_, s.payload[k].data(), s.size[k]);
            ready_ += s.size[k];
            handed_ += s.size[k];
        }
        // A size of 0 marks a slot as empty, so clearing the sizes readies the store for run base_
        // + 2; old payload bytes may stay.
        s.size.fill(0);
        ++base_;
    }
}

// `after` is the record in hand, which is not in the stores, and is used when no filed record
// follows the gap. Text dropped before the record found is preferred to the record's own line,
// since it stands where the lost line should be. With neither record, the end of the material is
// named.
void RecordReader::damage_at(std::uint64_t missing_slot, const Place* after) {
    // The record after the gap: the first one there with a later slot.
    for (std::uint64_t slot = missing_slot + 1; slot < (base_ + 2) * kRunSlots; ++slot) {
        const RunStore& s = stores_[(slot / kRunSlots) % 2];
        const std::uint64_t k = slot % kRunSlots;
        if (s.size[k] == 0) continue;
        return damage(s.place[k].junk_line != 0 ? s.place[k].junk_line : s.place[k].first_line);
    }
    if (after != nullptr) return damage(after->junk_line != 0 ? after->junk_line : after->first_line);
    damage(junk_pending_ ? junk_line_ : last_record_line_ + 1);
}

}  // namespace lyn
