// How a decoder finds the reading of KODET.TXT to decipher when sealed
// streams may be among them. The readings of a damaged armour, and the
// choice among several armours, are guesses; with a sealed stream the key
// tells. The candidates, in order: the reading INDLAES chose; the other
// sound readings of its armour; the sound readings of the other armours,
// from the top (as many as the survey remembers). When the chosen reading
// is sealed, only sealed candidates are tried and the first that opens with
// the key is used; when it is the old cipher's, a sealed candidate that
// opens is used, and else the chosen reading is deciphered as always. At
// most three distinct key derivations are made, for the first sealed
// candidates in this order. A candidate other than the chosen one is
// checked to its end before anything of it is shown or written, and the
// reading used is written to NEWFILE.$$$.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/sealed_format.h"
#include "cipher/sealed_key.h"
#include "console/console.h"
#include "console/file_steps.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "formats/armour_reader.h"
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
    // shown, when nothing can be deciphered whatever the key (an armour not
    // sealed while sealed enciphering is on, a newer or damaged stream, with
    // no sealed candidate besides); false when the decoding goes on.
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

    // Checks a candidate's stream to its final tag, keeping nothing of it.
    SealOutcome check(const Attempt& attempt);
    // Marks an attempt as failed with `outcome` (the chosen reading's first
    // failure is the one named at the end).
    void failed(const Attempt& attempt, SealOutcome outcome);

    // Makes an opened candidate other than the chosen one what the decoder
    // reads: NEWFILE.$$$ written anew with its reading, then KODEFIL set on
    // the file written, at its first value. False after a file failure's line.
    [[nodiscard]] bool use(Console& console, FileStep& files, const Attempt& attempt, OutputFile& written);

    // The line naming the armour used, as the decoders place it.
    ArmourNote note(const Attempt& attempt) const;
    // The chosen reading read with the old cipher.
    ArmourNote old_cipher_note() const { return read_.note(); }

    // When no candidate opened: whether the chosen reading is deciphered
    // with the old cipher after all (it is not sealed and sealed
    // enciphering is off); otherwise report_failure names the failure.
    bool falls_back_to_old_cipher() const;
    void report_failure(Console& console) const;

private:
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
    std::vector<Candidate> candidates_;  // [0] the chosen reading
    SealedKeyRing ring_;
    bool label_shown_ = false;
    std::optional<SealOutcome> failure_;  // the one to name

    void list_others();
};

}  // namespace lyn
