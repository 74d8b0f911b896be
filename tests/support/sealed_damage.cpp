/*
 * Turns the text of a sealed armour into what arrives after one kind of damage, as a list of named
 * functions. Some entries work on the whole text, line by line or by wrapping and quoting; others
 * go through on_records, which hands over just the record lines. Records are counted in runs of
 * 17, the last place of a full run being its repair line, and a closing record follows the last
 * run. Entries that combine two kinds change the records first, while the lines that mark their
 * bounds can still be recognised.
 */
#include "support/sealed_damage.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "formats/sealed_armour.h"

namespace lyn::test {
namespace {

// Compared with a whole line in on_records, so a quote mark or a blank added to that line would
// keep it from matching.
constexpr std::string_view kTrailerStart = "Kodet besked slut!";

// Only the start is compared, because the tag follows the word on the same line.
bool is_word(const std::string& line) { return line.starts_with(kSealedWord); }

std::string case_of(const std::string& text, int (*to)(int)) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(to(static_cast<unsigned char>(c)));
    return out;
}

// All record lines joined into one, with `between` between them.
std::string joined(const std::string& armour, const std::string& between) {
    // The separator goes between records only: "AB" and "CD" with a blank give "AB CD", with no
    // blank at either end.
    return on_records(armour, [&](const Lines& records) {
        std::string one;
        for (const std::string& r : records) one += (one.empty() ? "" : between) + r;
        return Lines{one};
    });
}

// Every record line that `pick(run, place)` names changed by `how`, in
// each run.
std::string in_every_run(const std::string& armour, std::size_t (*pick)(std::size_t run),
                         const std::function<Lines(const std::string&)>& how) {
    // Counts the records from 0, picked or not, so that dropping or doubling one does not shift
    // the places of those after it.
    std::size_t index = 0;
    return on_records(armour, [&](const Lines& records) {
        Lines out;
        for (const std::string& r : records) {
            // The closing record belongs to no run and is left alone even where its place is the
            // picked one.
            const bool closing = index + 1 == records.size();
            const std::size_t run = index / 17;
            const bool picked = !closing && index % 17 == pick(run) % 17;
            ++index;
            // The number of lines that come back decides the damage: none loses the record, one
            // replaces it, two double it.
            const Lines made = picked ? how(r) : Lines{r};
            out.insert(out.end(), made.begin(), made.end());
        }
        return out;
    });
}

// Moves the place from run to run: 3, 10, 0 and 7 in the first four once taken modulo 17, which
// are records 3, 27, 34 and 58. As 7 and 17 share no factor, 17 runs in a row meet every place
// once, the repair line's included.
std::size_t spread(std::size_t run) { return run * 7 + 3; }

}  // namespace

// The bounds are looked for as the writer spells them, so this has to run before any damage that
// alters those two lines.
std::string on_records(const std::string& armour, const std::function<Lines(Lines)>& f) {
    return lines_between(
        armour, is_word, [](const std::string& line) { return line == kTrailerStart; }, f);
}

std::size_t record_line(std::size_t index) { return split(std::string(kSealedHeader)).size() + 2 + index; }

// Keeps the length and changes just the middle character, to R where it is Q and to Q otherwise,
// so the result always differs: "ABCDE" becomes "ABQDE". The record must not be empty.
std::string changed(const std::string& record) {
    std::string out = record;
    const std::size_t at = out.size() / 2;
    out[at] = out[at] == 'Q' ? 'R' : 'Q';
    return out;
}

const std::vector<Damage>& sealed_repairable_damages() {
    // Built at the first call and kept, so references to the list and its entries stay valid while
    // the tests run.
    static const std::vector<Damage> damages = {
        {"BlanksAddedAtLineEnds",
         [](const std::string& t) { return each_line(t, [](const std::string& l) { return l + " \t "; }); }},
        {"BlanksAddedAtLineStarts",
         [](const std::string& t) { return each_line(t, [](const std::string& l) { return "  " + l; }); }},
        {"NoBreakSpacesAdded",
         [](const std::string& t) {
             // The blanks are added first, so that replace_blanks meets them together with those
             // already in the text.
             return replace_blanks(each_line(t, [](const std::string& l) { return " " + l + "  "; }),
                                   kNoBreakSpace);
         }},
        {"IdeographicAndLatin1SpacesAdded",
         [](const std::string& t) {
             // Mixes encodings on purpose: the space in front is three bytes of UTF-8, the one
             // behind a single Latin-1 byte, so the line as a whole is not valid UTF-8.
             return each_line(t, [](const std::string& l) { return "\xE3\x80\x80" + l + "\xA0"; });
         }},
        {"CrLf", [](const std::string& t) { return join(split(t), "\r\n"); }},
        {"ZeroWidthSpaces", [](const std::string& t) { return every_four(t, "\xE2\x80\x8B"); }},
        {"ByteOrderMarkAndWordJoiners",
         [](const std::string& t) { return kByteOrderMark + every_four(t, "\xE2\x81\xA0"); }},
        {"Quoted", [](const std::string& t) { return quote(t, "> "); }},
        {"QuotedTwice", [](const std::string& t) { return quote(quote(t, "> "), ">"); }},
        {"JoinedAndRewrappedAtBlanksAt72",
         [](const std::string& t) { return wrap_at_blanks(joined(t, " "), 72); }},
        {"JoinedAndRewrappedAtBlanksAt160",
         [](const std::string& t) { return wrap_at_blanks(joined(t, " "), 160); }},
        {"TextAboveAndBelow",
         [](const std::string& t) { return "Hej Anna,\n\nher er filen:\n\n" + t + "\nVenlig hilsen\nBo\n"; }},
        {"OtherTextInPlaceOfTheTrailer",
         [](const std::string& t) {
             // Everything from the first trailer line on is cut, so no trailer is left to show
             // where the records end.
             return t.substr(0, t.find(kTrailerStart)) + "-- \nSendt fra min telefon\n";
         }},
        {"HardWrapAt20", [](const std::string& t) { return hard_wrap(t, 20); }},
        {"HardWrapAt21", [](const std::string& t) { return hard_wrap(t, 21); }},
        {"HardWrapAt33", [](const std::string& t) { return hard_wrap(t, 33); }},
        {"HardWrapAt64", [](const std::string& t) { return hard_wrap(t, 64); }},
        {"HardWrapAt74", [](const std::string& t) { return hard_wrap(t, 74); }},
        {"HardWrapAt76", [](const std::string& t) { return hard_wrap(t, 76); }},
        {"HardWrapAt18ThenQuoted", [](const std::string& t) { return quote(hard_wrap(t, 18), "> "); }},
        {"QuotedThenHardWrapAt20", [](const std::string& t) { return hard_wrap(quote(t, "> "), 20); }},
        {"RecordsJoinedIntoOne", [](const std::string& t) { return joined(t, ""); }},
        {"RecordsJoinedIntoOneWithTheTrailer",
         [](const std::string& t) {
             const std::string one = joined(t, "");
             const std::size_t end = one.find("\nKodet besked slut!");
             // Leaves out just the line break found above, so the trailer's first words follow the
             // last record's characters directly on the same line.
             return one.substr(0, end) + one.substr(end + 1);
         }},
        {"FirstLetterOfEachLineCapitalised",
         [](const std::string& t) {
             // The text is put in lower case first, so the only capitals left are those set at the
             // line starts: "ABC Def" becomes "Abc def".
             return each_line(case_of(t, ::tolower), [](std::string l) {
                 if (!l.empty()) l[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(l[0])));
                 return l;
             });
         }},
        {"UpperCase", [](const std::string& t) { return case_of(t, ::toupper); }},
        {"LowerCase", [](const std::string& t) { return case_of(t, ::tolower); }},
        {"ZeroAndOneMisread",
         [](const std::string& t) {
             return on_records(t, [](Lines records) {
                 // Both misreadings of 1 get covered: a record of even length has it turned into
                 // l, one of odd length into I. Digits outside the records stay as they are.
                 for (std::string& r : records)
                     for (char& c : r) c = c == '0' ? 'O' : c == '1' ? (r.size() % 2 == 0 ? 'l' : 'I') : c;
                 return records;
             });
         }},
        {"OneLineLostInEveryRun",
         [](const std::string& t) {
             return in_every_run(t, spread, [](const std::string&) { return Lines{}; });
         }},
        {"OneLineChangedInEveryRun",
         [](const std::string& t) {
             return in_every_run(t, spread, [](const std::string& r) { return Lines{changed(r)}; });
         }},
        {"OneLineCutShortInEveryRun",
         [](const std::string& t) {
             // A record shorter than nine characters would stay whole, since the subtraction wraps
             // to a huge count and substr stops at the end.
             return in_every_run(t, spread,
                                 [](const std::string& r) { return Lines{r.substr(0, r.size() - 9)}; });
         }},
        {"OneLineDoubledInEveryRun",
         [](const std::string& t) {
             return in_every_run(t, spread, [](const std::string& r) { return Lines{r, r}; });
         }},
        {"RepairLineLostInEveryRun",
         [](const std::string& t) {
             // Place 16 is the repair line of a full run. In a shorter last run that line stands
             // earlier, so such a run loses nothing.
             return in_every_run(
                 t, [](std::size_t) -> std::size_t { return 16; },
                 [](const std::string&) { return Lines{}; });
         }},
        {"TwoLinesSwappedInEveryRun",
         [](const std::string& t) {
             return on_records(t, [](Lines records) {
                 // Swaps the first two records of each run. The bound keeps the closing record in
                 // place: with 19 records, 17 is not swapped with 18, while with 20 it is.
                 for (std::size_t i = 0; i + 2 < records.size(); i += 17)
                     std::swap(records[i], records[i + 1]);
                 return records;
             });
         }},
        {"LastDataLineBelowTheClosingRecord",
         [](const std::string& t) {
             return on_records(t, [](Lines records) {
                 // The last data line stands before the last run's repair line.
                 const std::size_t last = records.size() - 3;
                 // Copied before the erase, which destroys the original. Of 7 records, number 4 is
                 // moved, leaving the order 0, 1, 2, 3, 5, 6, 4; there must be at least three.
                 const std::string line = records[last];
                 records.erase(records.begin() + static_cast<std::ptrdiff_t>(last));
                 records.push_back(line);
                 return records;
             });
         }},
    };
    return damages;
}

}  // namespace lyn::test
