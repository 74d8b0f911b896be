// The sealed armour's records read back into the stream (armour_records.h),
// from the lines after the opening word as they arrive, in flat memory:
// however the lines were wrapped, joined, quoted or changed on their way.
//
// Each line's glyphs (text_forms.h): the alphabet's characters, in any case
// and with the aliases, are record material; blanks of every form and the
// line's leading run of '>' and blanks separate tokens of it; zero-width
// characters are dropped; anything else is junk, which no record spans.
// Records are found in the material as it runs on across tokens and lines:
// at each place the whole length (75 characters) first, then the shorter
// valid lengths that end where a token ends, then the others. A candidate
// counts when its padding is zero, its CRC holds and its slot is plausible:
// in the window of the three runs being read, behind it (a doubled or
// moved line, ignored) or the closing slot. Where none counts, one
// character is dropped and the line where the dropped text began is kept.
//
// A run is complete when all its data lines are there, or all but one and
// its repair line, which then rebuilds the one; its size is known once a
// record of a later run has come, or all 16 of its lines are there, or the
// closing record has given the count. Complete runs are handed out in order.
// A run that cannot be completed once a record two runs beyond it has come,
// at the closing record, or at the end is damage, named by the line of the
// first data line that could not be mended: where the text that replaced
// it began, or, for a lost line, the first line of the record after the
// gap. The end without the closing record is damage too, named by the line
// after the last record (or where text after it began). The reader stops at
// the closing record. It knows no key: the sealed stream authenticates
// whatever it rebuilt.
//
//   RecordReader reader(line_after_the_opening_word);
//   for (each line) {
//       for (each piece of it) while (!piece.empty()) {
//           piece.remove_prefix(reader.feed(piece));
//           use(reader.pull());
//       }
//       reader.end_line();
//       use(reader.pull());
//       if (reader.finished()) break;
//   }
//   reader.end();             // the end of the file, or another armour
//   use(reader.pull());
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/armour_records.h"
#include "formats/text_forms.h"

namespace lyn {

class RecordReader {
public:
    enum class Result : std::uint8_t { reading, sound, damaged };

    // `first_line`: the number, from 1, of the line after the opening word.
    explicit RecordReader(std::uint64_t first_line) : line_(first_line), first_line_(first_line) {}

    // Takes bytes of the current line (no line end), up to where stream
    // bytes wait to be pulled, and returns how many it took; everything
    // once finished.
    [[nodiscard]] std::size_t feed(std::string_view piece);
    void end_line();
    // No more lines: whatever waits is read, and an armour not finished
    // is damaged.
    void end();
    bool finished() const { return result_ != Result::reading; }
    // The stream's bytes made ready since the last pull, in order; valid
    // until the next call.
    std::string_view pull() {
        const std::string_view ready(reinterpret_cast<const char*>(out_.data()), ready_);
        ready_ = 0;
        return ready;
    }

    Result result() const { return result_; }
    // Once damaged: the line named, counted as the lines were handed in.
    std::uint64_t damaged_line() const { return damaged_line_; }
    // Whether a record passed its check: the text is an armour of this
    // form. One that finishes without any is damaged, at its first line.
    bool recognised() const { return recognised_; }
    // The stream's bytes handed out so far: all of them once sound.
    std::uint64_t size() const { return handed_; }

    // Bounds on what it holds, for the tests.
    static constexpr std::size_t kHeld = 256;         // characters and junk marks
    static constexpr std::size_t kHold = 8192;        // ready bytes before feed stops taking
    static constexpr std::size_t kReady = 2 * kHold;  // room for ready bytes

private:
    // What a held place is: a character of record material, one that a
    // token's end stands before, or a mark where junk stood.
    enum Kind : std::uint8_t { material, material_after_break, junk };
    // Where a record stood, for naming damage.
    struct Place {
        std::uint64_t first_line = 0;
        std::uint64_t junk_line = 0;  // where dropped text before it began; 0: none
    };
    struct RunStore {
        std::array<std::array<unsigned char, records::kLineBytes>, records::kRunSlots> payload{};
        std::array<std::uint8_t, records::kRunSlots> size{};  // 0: not there
        std::array<Place, records::kRunSlots> place{};
    };

    // The material and junk marks not yet decided, a ring: each place's
    // value, kind and line.
    std::array<std::uint8_t, kHeld> values_{};
    std::array<Kind, kHeld> kinds_{};
    std::array<std::uint64_t, kHeld> lines_of_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    RecordBits bits_;

    // The current line.
    GlyphDecoder decoder_;
    std::uint64_t line_;
    bool lead_ = true;   // in its leading run of '>' and blanks
    bool break_ = true;  // a token ended since the last character

    // The runs: `base_` is the first not handed out; stores for it and the
    // next, at run % 2.
    std::array<RunStore, 2> stores_{};
    std::uint64_t base_ = 0;
    std::uint64_t runs_seen_ = 0;  // one past the latest run a record came from
    bool closing_ = false;
    std::uint64_t lines_ = 0;  // from the closing record
    std::size_t last_size_ = 0;

    std::uint64_t first_line_;
    std::uint64_t last_record_line_ = 0;  // the last line of the last record
    bool junk_pending_ = false;           // text dropped since the last record
    std::uint64_t junk_line_ = 0;         // where it began
    bool recognised_ = false;
    bool ended_ = false;
    Result result_ = Result::reading;
    std::uint64_t damaged_line_ = 0;

    std::array<unsigned char, kReady> out_{};
    std::size_t ready_ = 0;
    std::uint64_t handed_ = 0;

    void glyph(Glyph g, int byte);
    void hold(std::uint8_t value, Kind kind);
    // Takes the material characters at the start of `bytes`, as many as
    // there is room for; how many.
    std::size_t hold_material(std::string_view bytes);
    std::size_t index(std::size_t i) const { return (head_ + i) % kHeld; }
    Kind kind_at(std::size_t i) const { return kinds_[index(i)]; }
    std::uint64_t line_at(std::size_t i) const { return lines_of_[index(i)]; }
    void drop(std::size_t n) {
        head_ = (head_ + n) % kHeld;
        count_ -= n;
    }
    // The material from held place `from` on, up to 75 values, to
    // `values`; how many.
    std::size_t material_at(std::size_t from, std::uint8_t* values) const;
    void decide();
    // The payload sizes whose record holds in `bits` and is plausible here.
    std::uint64_t plausible(RecordBits& bits) const;
    // Whether a plausible record, junk or the end follows held place `from`.
    bool followed(std::size_t from);
    void take(const Record& record, std::size_t chars);
    bool closing_plausible(const Record& record) const;
    void take_closing(const Record& record, const Place& place);
    void take_line(const Record& record, const Place& place);
    void note_junk(std::uint64_t line);
    Place place_here();

    RunStore& store(std::uint64_t run) { return stores_[run % 2]; }
    const RunStore& store(std::uint64_t run) const { return stores_[run % 2]; }
    std::size_t expected(std::uint64_t k, std::uint64_t size, bool last) const;
    // The data lines of the base run, when known.
    bool base_size(std::uint64_t& size, bool& last) const;
    bool complete(std::uint64_t size, bool last);
    void settle();
    void damage_at(std::uint64_t missing_slot, const Place* after);
    // The first data line of the base run that cannot be mended with
    // `size` data lines; false when it can be.
    bool unmendable(std::uint64_t size, bool last, std::uint64_t& slot) const;
    void damage(std::uint64_t line) {
        result_ = Result::damaged;
        damaged_line_ = line;
    }
};

}  // namespace lyn
