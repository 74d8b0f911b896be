// How a decoder finds the reading of KODET.TXT to decipher when sealed
// streams may be among them. The readings of a damaged armour, and the
// choice among several armours, are guesses; with a sealed stream the key
// tells. The candidates, in order: the reading INDLAES chose; the other
// sound readings of its armour; the sound readings of the other armours,
// from the top (as many as the survey remembers). The sealed ones are tried
// in that order and the first that opens with the key is used. At most
// three distinct key derivations are made, for the first sealed candidates
// in this order.
//
// A file in which any reading of any armour begins like a sealed stream,
// sound or not, is never deciphered with the old cipher: when nothing
// opens, the failure is named (the first candidate's own). The old cipher
// serves only a file without any such reading, and only while sealed
// enciphering is off.
//
// What is checked is what is used: a candidate is checked to its final
// tag while its stored bytes are copied into a store that only this run
// can reach (files/private_store.h), and whatever is shown, written in
// place or written for another candidate is deciphered from that copy,
// never read again from a file that another user could change meanwhile.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/sealed_format.h"
#include "cipher/sealed_key.h"
#include "cipher/sealed_stream.h"
#include "console/console.h"
#include "console/file_steps.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/private_store.h"
#include "formats/armour_reader.h"
#include "operations/sealed_steps.h"
#include "operations/strength.h"

namespace lyn {

class SealedDecoding {
public:
    // `armour` is KODET.TXT as INDLAES read it, `read` what INDLAES chose,
    // `KODEFIL` the intermediate file it wrote, at its first value.
    SealedDecoding(InputFile& armour, const ArmourRead& read, InputFile& KODEFIL, const Strength& strength);

    // What the chosen reading is, by its first bytes.
    SealedKind chosen_kind() const { return chosen_kind_; }
    // Whether a sealed candidate is there to try (the chosen one included).
    bool any_sealed() const;

    // Before the key is asked for: the line that ends the decoding now,
    // shown, when nothing can be deciphered whatever the key (an armour
    // that only looks sealed, a newer stream, or no sealed armour while
    // sealed enciphering is on, with no sealed candidate to try); false
    // when the decoding goes on.
    bool refuse_now(Console& console) const;

    // One sealed candidate to try, with the key for it.
    struct Attempt {
        std::size_t index = 0;  // 0: the chosen reading
        const SealedKey* key = nullptr;
    };
    // The next sealed candidate in order that a key can be had for, the key
    // derived under "Udleder nøgle..." where none derived so far serves it;
    // none when all are tried, or after the memory failure (its outcome is
    // kept for report_failure).
    std::optional<Attempt> next(Console& console, std::string_view key);

    // Checks a candidate's stream to its final tag, keeping a copy of its
    // stored bytes (never of its plain text) for open_checked. Nothing,
    // after the failure line, when the copy cannot be kept (it is the
    // intermediate file's content, so it is named after that file).
    [[nodiscard]] std::optional<SealOutcome> check(Console& console, const Attempt& attempt);
    // Marks an attempt as failed with `outcome`; the first failure is the
    // one named at the end.
    void failed(const Attempt& attempt, SealOutcome outcome);

    // After a check: NEWFILE.$$$ written anew from the checked copy when the
    // candidate is not the chosen reading (which NEWFILE.$$$ holds already),
    // as files of `files`; false after a file failure's line.
    [[nodiscard]] bool write_checked(Console& console, FileStep& files, const Attempt& attempt,
                                     OutputFile& written);

    // The checked copy deciphered again, its plain bytes handed to
    // `plain(std::string_view)` and `each()` called once per stored byte
    // (the spinner); ok unless the copy could not be read back.
    template <class Each, class Plain>
    SealOutcome open_checked(const Attempt& attempt, Each&& each, Plain&& plain) {
        SealedReader reader;
        const bool read = store_.read_all([&](std::string_view bytes) {
            for (std::size_t i = 0; i < bytes.size(); ++i) each();
            feed_sealed(reader, *attempt.key, bytes, plain);
        });
        const SealOutcome outcome = reader.finish();
        if (const std::string_view p = reader.pull(); !p.empty()) plain(p);
        return read ? outcome : SealOutcome::wrong_key_or_damaged;
    }

    // The line naming the armour used, as the decoders place it.
    ArmourNote note(const Attempt& attempt) const;
    // The chosen reading read with the old cipher.
    ArmourNote old_cipher_note() const { return read_.note(); }

    // When no candidate opened: whether the chosen reading is deciphered
    // with the old cipher after all (nothing in the file looks sealed and
    // sealed enciphering is off); otherwise report_failure names the
    // failure.
    bool falls_back_to_old_cipher() const;
    void report_failure(Console& console) const;

private:
    // The failure named when no candidate was tried or none gave a failure
    // of its own: a newer stream anywhere, then a sealed armour damaged
    // beyond mending, then anything that looks sealed, else a file that
    // holds nothing sealed.
    void report_unopened(Console& console) const;

    struct Candidate {
        ReadingName reading;
        std::string head;  // the first stored bytes
        SealedKind kind = SealedKind::not_sealed;
        bool other_armour = false;  // not the chosen reading's armour
        bool tried = false;
    };

    InputFile& armour_;
    const ArmourRead& read_;
    InputFile& KODEFIL_;
    const Strength& strength_;
    SealedKind chosen_kind_ = SealedKind::not_sealed;
    bool sealed_seen_ = false;  // something in the file looks sealed
    bool newer_seen_ = false;
    std::vector<Candidate> candidates_;  // [0] the chosen reading
    SealedKeyRing ring_;
    bool label_shown_ = false;
    std::optional<SealOutcome> failure_;  // the one to name
    PrivateStore store_;                  // the last candidate checked

    void list_others();
};

}  // namespace lyn
