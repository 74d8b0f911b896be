/*
 * Turns the readings of an armour into an ordered list of candidates, hands out the sealed ones
 * with a key, and checks a stream to its end while copying its stored bytes into store_. The
 * constructor fills the list, next() picks an attempt, check() runs it and failed() records why it
 * did not open. The steps find their candidate by the attempt's index: 0 is the chosen reading,
 * already in the intermediate file, while others are read again from the armour. store_ holds only
 * the latest checked stream, so write_checked() must follow the check of the same attempt.
 */
#include "operations/sealed_decoding.h"

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <span>

#include "cipher/transform.h"
#include "console/file_steps.h"
#include "console/screen_idioms.h"
#include "formats/intermediate_file.h"
#include "formats/value_sink.h"

namespace lyn {
namespace {

// Candidates of one armour are listed, and so tried, in this order.
constexpr std::array<ReadingKind, 5> kKinds = {ReadingKind::literal, ReadingKind::digit_runs,
                                               ReadingKind::joined_columns, ReadingKind::rejoined_cuts,
                                               ReadingKind::records};

// A reading's values as the bytes they store, a pair each (a last value
// alone pairs with 0, as a reader at the end of the file takes it).
template <class Bytes>
class StoredBytes final : public ValueSink {
public:
    explicit StoredBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
    // A pair may straddle two calls: odd_ and first_ carry the unpaired value over. Three values,
    // for example, store one byte and leave the third waiting for the next call or finish().
    void take(std::span<const unsigned> values) override {
        for (const unsigned v : values) {
            if (!odd_) {
                first_ = v;
                odd_ = true;
                continue;
            }
            odd_ = false;
            add(merge_nibbles(static_cast<std::uint8_t>(first_), static_cast<std::uint8_t>(v)));
        }
        // Passed on after each call, so that enough() answers from all the bytes completed so far.
        flush();
    }
    bool enough() const override { return bytes_.enough(); }
    // A stream's bytes are the bytes stored, as they are.
    void take_stream(std::string_view bytes) override {
        // Bytes still held in run_ came earlier and must go out first to keep the order.
        flush();
        bytes_.take(bytes);
    }
    // Must follow the last take(), or a lone last value would be lost.
    void finish() {
        if (odd_) add(merge_nibbles(static_cast<std::uint8_t>(first_), 0));
        odd_ = false;
        flush();
    }

private:
    Bytes bytes_;
    unsigned first_ = 0;
    bool odd_ = false;
    char run_[256] = {};
    std::size_t held_ = 0;

    void add(std::uint8_t byte) {
        run_[held_++] = static_cast<char>(byte);
        if (held_ == sizeof run_) flush();
    }
    void flush() {
        if (held_ != 0) bytes_.take(std::string_view(run_, held_));
        held_ = 0;
    }
};

// The first bytes of a stored stream, for its recognition.
struct Head {
    std::string& head;
    void take(std::string_view bytes) {
        // The inner min keeps the subtraction from wrapping once head is full; a head 10 bytes
        // short takes only 10 from a longer run.
        head.append(bytes.substr(0, sealed::kHeadBytes - std::min(head.size(), sealed::kHeadBytes)));
    }
    bool enough() const { return head.size() >= sealed::kHeadBytes; }
};

// A stored stream opened with a key, to its end, its plain bytes dropped,
// its stored bytes kept in `store` while it has not failed.
struct Check {
    SealedReader& reader;
    const SealedKey& key;
    PrivateStore& store;
    void take(std::string_view bytes) {
        // After a failure the rest of the reading is passed over, neither stored nor fed.
        if (reader.outcome() != SealOutcome::ok) return;
        store.append(bytes);
        feed_sealed(reader, key, bytes, [](std::string_view) {});
    }
    // The final tag can only be checked at the end, so the reading must run through.
    bool enough() const { return false; }
};

// The kinds without a case of their own share tolerant_opening.
bool same_opening(const ArmourJudgement& armour, const ReadingName& reading) {
    switch (reading.kind) {
    case ReadingKind::literal: return armour.has_literal && armour.literal_opening == reading.opening;
    case ReadingKind::records: return armour.has_records && armour.start == reading.opening;
    default: return armour.has_tolerant && armour.tolerant_opening == reading.opening;
    }
}

}  // namespace

SealedDecoding::SealedDecoding(InputFile& armour, const ArmourRead& read, InputFile& KODEFIL,
                               const Strength& strength)
    : armour_(armour), read_(read), KODEFIL_(KODEFIL), strength_(strength), store_(AT_FDCWD) {
    Candidate chosen;
    chosen.reading = read.reading;
    chosen.head = first_stored_bytes(KODEFIL, sealed::kHeadBytes);
    chosen.kind = recognise_sealed(chosen.head);
    chosen_kind_ = chosen.kind;
    // Goes in before list_others(), since index 0 stands for the chosen reading in the other
    // methods.
    candidates_.push_back(std::move(chosen));
    list_others();
    sealed_seen_ = read.survey.sealed_seen;
    newer_seen_ = read.survey.newer_seen;
    for (const Candidate& c : candidates_) {
        sealed_seen_ = sealed_seen_ || c.kind != SealedKind::not_sealed;
        newer_seen_ = newer_seen_ || c.kind == SealedKind::newer;
    }
}

void SealedDecoding::list_others() {
    const ArmourSurveyResult& survey = read_.survey;
    const ReadingName& chosen = read_.reading;
    // The survey's judgement of the chosen armour, found by its opening. It stays null when none
    // matches, and then the accepted armours all count as other ones.
    const ArmourJudgement* own = nullptr;
    if (survey.first && same_opening(*survey.first, chosen)) own = &*survey.first;
    for (std::size_t i = 0; own == nullptr && i < survey.accepted_count; ++i)
        if (same_opening(survey.accepted[i], chosen)) own = &survey.accepted[i];

    const auto add = [&](const ArmourJudgement& armour, bool other_armour) {
        for (const ReadingKind kind : kKinds) {
            if (!armour.has(kind) || !armour.verdict(kind).sound) continue;
            const ReadingName name = armour.name(kind);
            if (!other_armour && kind == chosen.kind) continue;
            Candidate c;
            c.reading = name;
            c.other_armour = other_armour;
            // Only a reading that begins like a sealed stream is read again
            // for its head; the survey has recognised every one.
            if (armour.verdict(kind).head != SealedKind::not_sealed) {
                // Without a rewind no head can be read, which ends the listing for this armour.
                if (!armour_.rewind()) return;
                // The sink writes through a reference to c.head, so c may be moved only after the
                // sink is finished.
                StoredBytes<Head> sink(Head{c.head});
                stream_reading(armour_, name, sink);
                sink.finish();
                c.kind = recognise_sealed(c.head);
            }
            candidates_.push_back(std::move(c));
        }
    };
    if (own != nullptr) add(*own, false);
    for (std::size_t i = 0; i < survey.accepted_count; ++i) {
        const ArmourJudgement& armour = survey.accepted[i];
        // The chosen armour was listed above and must not come in twice.
        if (own == nullptr || armour.start != own->start) add(armour, true);
    }
}

bool SealedDecoding::any_sealed() const {
    for (const Candidate& c : candidates_)
        if (c.kind == SealedKind::sealed) return true;
    return false;
}

bool SealedDecoding::refuse_now(Console& console) const {
    if (any_sealed()) return false;
    // With no sealed candidate, decoding goes on only if nothing looked sealed, no records are
    // damaged and sealed enciphering is off.
    if (!newer_seen_ && read_.survey.records_damage == 0 && !sealed_seen_ && !strength_.sealed) return false;
    report_unopened(console);
    return true;
}

std::optional<SealedDecoding::Attempt> SealedDecoding::next(Console& console, std::string_view key) {
    if (failure_ == SealOutcome::not_enough_memory) return std::nullopt;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        Candidate& c = candidates_[i];
        if (c.tried || c.kind != SealedKind::sealed) continue;
        // Marked before anything can fail, so a candidate is handed out at most once however often
        // next() is called.
        c.tried = true;
        SealedHead head;
        if (const SealOutcome read = read_sealed_head(c.head, head); read != SealOutcome::ok) {
            failed({i, nullptr}, read);
            continue;
        }
        // Candidates with the same parameters share one derived key, at no further cost.
        const SealedKey* derived = ring_.find(head.params);
        if (derived == nullptr) {
            // Skips only this candidate: a later one may still find its key in the ring.
            if (!ring_.may_derive()) continue;
            if (!label_shown_) show_deriving(console);
            label_shown_ = true;
            const SealOutcome made = ring_.derive(key, head.params, strength_.fits, derived);
            if (made == SealOutcome::not_enough_memory) {
                // Set directly, not through failed(), so that it replaces an earlier failure;
                // later calls then stop at once.
                failure_ = made;
                return std::nullopt;
            }
            if (made != SealOutcome::ok) {
                failed({i, nullptr}, made);
                continue;
            }
        }
        return Attempt{i, derived};
    }
    return std::nullopt;
}

std::optional<SealOutcome> SealedDecoding::check(Console& console, const Attempt& attempt) {
    store_.clear();
    SealedReader reader;
    // Holds only references, so the copy inside StoredBytes feeds this same reader and store.
    Check check{reader, *attempt.key, store_};
    if (attempt.index == 0) {
        KeyStream none("");  // the stored bytes as they are
        if (holds_value(KODEFIL_)) {
            decipher_pairs(
                none, KODEFIL_, [] {}, [&](std::string_view bytes) { check.take(bytes); });
        }
        // The pass above moved the read position; the next reader expects the first value.
        back_to_first_value(KODEFIL_);
    } else {
        if (!armour_.rewind()) return SealOutcome::wrong_key_or_damaged;
        StoredBytes<Check> sink(check);
        stream_reading(armour_, candidates_[attempt.index].reading, sink);
        sink.finish();
    }
    const SealOutcome outcome = reader.finish();
    // A store failure outranks the stream's outcome: even a stream that opened would have no whole
    // copy to decipher from.
    if (store_.error() != 0) {
        report_unwritable(console, kIntermediateFile);
        return std::nullopt;
    }
    return outcome;
}

void SealedDecoding::failed(const Attempt&, SealOutcome outcome) {
    if (!failure_) failure_ = outcome;
}

bool SealedDecoding::write_checked(Console& console, FileStep& files, const Attempt& attempt,
                                   OutputFile& written) {
    if (attempt.index == 0) return true;
    if (!files.create(written, kIntermediateFile)) return false;
    // The marker takes a line of its own, because back_to_first_value() skips one line to reach
    // the values.
    written.write(candidates_[attempt.index].reading.text ? kTextMarker : kDataMarker);
    written.line_end();
    if (store_.read_all([&](std::string_view bytes) { store_as_pairs(written, bytes); })) return true;
    written.abandon();
    report_unwritable(console, kIntermediateFile);
    return false;
}

ArmourNote SealedDecoding::note(const Attempt& attempt) const {
    const Candidate& c = candidates_[attempt.index];
    // Only the chosen armour can carry read_.only over; a reading from another armour gives false.
    if (attempt.index == 0 || !c.other_armour) return {read_.only, c.reading.line()};
    return {false, c.reading.line()};
}

bool SealedDecoding::falls_back_to_old_cipher() const {
    // An unset failure_ compares unequal, so having had no failure does not prevent the fallback.
    return !sealed_seen_ && !strength_.sealed && failure_ != SealOutcome::not_enough_memory;
}

void SealedDecoding::report_failure(Console& console) const {
    if (failure_) {
        report_sealed(console, *failure_);
        return;
    }
    report_unopened(console);
}

void SealedDecoding::report_unopened(Console& console) const {
    // Tested before sealed_seen_, because a candidate of a newer kind sets both flags.
    if (newer_seen_) {
        report_sealed(console, SealOutcome::newer_version);
    } else if (read_.survey.records_damage != 0) {
        report_damaged(console, kArmourFile, read_.survey.records_damage);
    } else if (sealed_seen_) {
        report_sealed(console, SealOutcome::wrong_key_or_damaged);
    } else {
        report_not_sealed(console);
    }
}

}  // namespace lyn
