/*
 * Holds two tables of named functions that take an armour's text and return it changed the way
 * mail programs, editors and copying change it: one of damage that can be undone, one of damage
 * that leaves the armour unsound. The entries combine general text helpers with a few here that
 * find the opening and closing rules and work on them or on the lines between. They expect an
 * undamaged armour as the writer makes it, because several rely on fixed offsets in the rules.
 * Each table is built on its first use and handed out by reference; looking up by name covers the
 * first one alone.
 */
#include "support/armour_damage.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "support/armour_text.h"
#include "support/text_damage.h"

namespace lyn::test {
namespace {

// 61 dashes and a mark of three characters, such as ID1, make 64. The test at 61 rejects a line of
// dashes alone, which is the closing rule; the length is tested first, so the index is in range.
bool is_opening(const std::string& line) {
    return line.size() == 64 && line.starts_with(std::string(61, '-')) && line[61] != '-';
}
// An exact match: a closing rule with a blank added is no longer recognised, so a function that
// looks for it has to run before one that changes line ends.
bool is_closing(const std::string& line) { return line == closing_rule(); }

// The index of the opening rule and of the closing rule.
std::size_t find_line(const Lines& lines, bool (*which)(const std::string&)) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (which(lines[i])) return i;
    // No line fits. As an offset this is the end of the list, so a caller that erases there must
    // know that the rule exists.
    return lines.size();
}

// The data lines (between the rules) replaced by what `f` makes of them.
std::string data_lines(const std::string& text, const std::function<Lines(const Lines&)>& f) {
    return lines_between(text, is_opening, is_closing, f);
}

// The closing rule and everything after it replaced by `tail`.
std::string from_closing(const std::string& text, const std::string& tail) {
    // The opening rule cannot match, since its last three characters are not all dashes. If there
    // is no closing rule, find gives npos, the whole text is kept and tail is added to it.
    return text.substr(0, text.find(closing_rule() + "\n")) + tail;
}

// In the opening and the closing rule, each pair of dashes replaced by
// `opening` and `closing` (a dash left over stays), as a word processor
// makes dashes of them.
std::string rule_dashes(const std::string& text, const std::string& opening, const std::string& closing) {
    return each_line(text, [&](const std::string& line) {
        if (!is_opening(line) && !is_closing(line)) return line;
        // The two rules get separate replacements, so a test can mix different kinds of dashes in
        // one armour.
        const std::string& pair = is_opening(line) ? opening : closing;
        std::string out;
        std::size_t i = 0;
        // The opening rule has 61 dashes: 30 pairs are replaced, and the loop stops at the last
        // dash because a letter follows it. The 64 dashes of the closing rule make 32 pairs with
        // nothing left over.
        for (; i + 1 < line.size() && line[i] == '-' && line[i + 1] == '-'; i += 2) out += pair;
        // Keeps the odd dash and the mark, for example "-ID1"; for the closing rule this is an
        // empty string.
        return out + line.substr(i);
    });
}

}  // namespace

const std::vector<Damage>& repairable_damages() {
    // Being static, the table is made once and lives until the program ends, so references to its
    // entries stay valid.
    static const std::vector<Damage> damages = {
        {"BlankAfterClosingRule",
         [](const std::string& t) {
             // The text from the closing rule on gets a blank after the 64 dashes, in front of the
             // line feed. The next two entries use the same measure: + 1 skips one dash and leaves
             // 63, + 65 skips the rule with its line feed.
             return from_closing(t, t.substr(t.find(closing_rule() + "\n")).insert(64, " "));
         }},
        {"ClosingRuleOf63Dashes",
         [](const std::string& t) { return from_closing(t, t.substr(t.find(closing_rule() + "\n") + 1)); }},
        {"ClosingRuleMissing",
         [](const std::string& t) { return from_closing(t, t.substr(t.find(closing_rule() + "\n") + 65)); }},
        {"BlankAfterOpeningRule",
         [](const std::string& t) {
             return each_line(t, [](const std::string& l) { return is_opening(l) ? l + " " : l; });
         }},
        {"OriginalMessageAbove",
         [](const std::string& t) {
             // The line above begins with dashes but is no rule, so a reader that goes by leading
             // dashes alone would start in the wrong place.
             return "-----Original Message-----\nFrom: Someone\nSent: Monday\n\n" + t;
         }},
        {"DashLinesAbove", [](const std::string& t) { return "--- notes ---\n---\n----------\n" + t; }},
        {"QuotedOlderArmourAboveWithBlanksAdded",
         [](const std::string& t) {
             // A complete small armour of four values stands quoted above the real one. The real
             // one is not quoted, but its lines end in two added blanks, so neither of the two is
             // exactly as written.
             const std::string older = quote(armour_text("ID1", "17  65  241 80  \n"), "> ");
             return "On Monday you wrote:\n" + older + "\n" +
                    each_line(t, [](const std::string& l) { return l + "  "; });
         }},
        {"OtherTextInPlaceOfTheTrailer",
         [](const std::string& t) { return from_closing(t, "-- \nSent from my phone\n"); }},
        {"TrailingBlanksStripped", [](const std::string& t) { return each_line(t, strip_trailing_blanks); }},
        {"BlanksAndTabsAddedAtLineEnds",
         [](const std::string& t) { return each_line(t, [](const std::string& l) { return l + " \t "; }); }},
        {"CrLf", [](const std::string& t) { return join(split(t), "\r\n"); }},
        {"CrLfWithTrailingBlanks",
         [](const std::string& t) {
             Lines lines = split(t);
             // Added before the lines are joined, so the blanks stand in front of the carriage
             // return and not after it.
             for (std::string& l : lines) l += "   ";
             return join(lines, "\r\n");
         }},
        {"BlanksCollapsed", [](const std::string& t) { return collapse(t, " "); }},
        {"BlanksTurnedIntoTabs", [](const std::string& t) { return collapse(t, "\t"); }},
        {"DataLinesJoinedIntoOne",
         [](const std::string& t) {
             return data_lines(t, [](const Lines& lines) {
                 std::string one;
                 // Nothing is put between the lines; whatever blanks they end in are all that
                 // separates the last value of one from the first of the next.
                 for (const std::string& l : lines) one += l;
                 return Lines{one};
             });
         }},
        {"DataLinesJoinedInTwosWithABlank",
         [](const std::string& t) {
             return data_lines(t, [](const Lines& lines) {
                 Lines out;
                 // Lines are taken two at a time, and a last one without a partner stays as it is:
                 // seven lines become four. The added blank moves the second half one column away
                 // from where its groups would otherwise fall.
                 for (std::size_t i = 0; i < lines.size(); i += 2)
                     out.push_back(i + 1 < lines.size() ? lines[i] + " " + lines[i + 1] : lines[i]);
                 return out;
             });
         }},
        {"LineOfBlanksAmongDataLines",
         [](const std::string& t) {
             return data_lines(t, [](const Lines& lines) {
                 Lines out = lines;
                 // Goes in after the first data line, so there must be at least one.
                 out.insert(out.begin() + 1, "        ");
                 return out;
             });
         }},
        {"HardWrapAt64", [](const std::string& t) { return hard_wrap(t, 64); }},
        {"HardWrapAt70", [](const std::string& t) { return hard_wrap(t, 70); }},
        {"HardWrapAt74", [](const std::string& t) { return hard_wrap(t, 74); }},
        {"WrappedAtBlanksAt70", [](const std::string& t) { return wrap_at_blanks(t, 70); }},
        {"Quoted", [](const std::string& t) { return quote(t, "> "); }},
        {"QuotedTwice", [](const std::string& t) { return quote(quote(t, "> "), ">"); }},
        {"WrappedAtBlanksAt76ThenQuoted",
         [](const std::string& t) { return quote(wrap_at_blanks(t, 76), "> "); }},
        {"QuotedTwiceWithCrLf",
         [](const std::string& t) { return join(split(quote(quote(t, "> "), "> ")), "\r\n"); }},
        {"NoBreakSpaces", [](const std::string& t) { return replace_blanks(t, kNoBreakSpace); }},
        {"NoBreakSpacesAsInHtml",
         [](const std::string& t) { return replace_blanks(t, kNoBreakSpace, true); }},
        {"NarrowNoBreakSpaces", [](const std::string& t) { return replace_blanks(t, "\xE2\x80\xAF"); }},
        {"IdeographicSpaces", [](const std::string& t) { return replace_blanks(t, "\xE3\x80\x80"); }},
        {"Latin1NoBreakSpaces", [](const std::string& t) { return replace_blanks(t, "\xA0"); }},
        {"ByteOrderMark", [](const std::string& t) { return kByteOrderMark + t; }},
        {"ByteOrderMarkCopiedFromTheOpeningRule",
         [](const std::string& t) { return kByteOrderMark + t.substr(t.find(std::string(61, '-'))); }},
        {"ZeroWidthSpaces", [](const std::string& t) { return every_four(t, "\xE2\x80\x8B"); }},
        {"WordJoinersAndNoBreakSpacesQuoted",
         [](const std::string& t) {
             // The order matters: the joiners are placed while the blanks are still single
             // characters, and the quoting comes last so that the blank in its own "> " stays an
             // ordinary one.
             return quote(replace_blanks(every_four(t, "\xE2\x81\xA0"), kNoBreakSpace), "> ");
         }},
        {"EmDashesInBothRules",
         [](const std::string& t) { return rule_dashes(t, "\xE2\x80\x94", "\xE2\x80\x94"); }},
        {"EnDashesAndMinusSignsInTheRules",
         [](const std::string& t) { return rule_dashes(t, "\xE2\x80\x93-", "\xE2\x88\x92\xE2\x80\x90"); }},
        {"HardWrapAt65Stripped", [](const std::string& t) { return hard_wrap_stripped(t, 65); }},
        {"HardWrapAt73Stripped", [](const std::string& t) { return hard_wrap_stripped(t, 73); }},
        {"HardWrapAt74Stripped", [](const std::string& t) { return hard_wrap_stripped(t, 74); }},
        {"HardWrapAt77Stripped", [](const std::string& t) { return hard_wrap_stripped(t, 77); }},
        {"HardWrapAt65StrippedThenQuoted",
         [](const std::string& t) { return quote(hard_wrap_stripped(t, 65), "> "); }},
        {"HardWrapAt73StrippedThenQuoted",
         [](const std::string& t) { return quote(hard_wrap_stripped(t, 73), "> "); }},
        {"HardWrapAt74StrippedThenQuoted",
         [](const std::string& t) { return quote(hard_wrap_stripped(t, 74), ">"); }},
        {"HardWrapAt77StrippedThenQuoted",
         [](const std::string& t) { return quote(hard_wrap_stripped(t, 77), "> "); }},
        {"HardWrapAt70ThenQuoted", [](const std::string& t) { return quote(hard_wrap(t, 70), "> "); }},
        {"HardWrapAt50Stripped", [](const std::string& t) { return hard_wrap_stripped(t, 50); }},
        {"HardWrapAt40", [](const std::string& t) { return hard_wrap(t, 40); }},
        {"HardWrapAt40Stripped", [](const std::string& t) { return hard_wrap_stripped(t, 40); }},
    };
    return damages;
}

const std::vector<Damage>& unsound_damages() {
    static const std::vector<Damage> damages = {
        // The opening rule is cut into 60 dashes and "-ID0".
        {"HardWrapAt60", [](const std::string& t) { return hard_wrap(t, 60); }},
        {"OpeningRuleLost",
         [](const std::string& t) {
             Lines lines = split(t);
             // The data lines and the closing rule remain, but the mark at the end of the opening
             // rule is lost with it, and the rest of the text cannot give it back.
             lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(find_line(lines, is_opening)));
             return join(lines);
         }},
        {"ValueOf300",
         [](const std::string& t) {
             return data_lines(t, [](Lines lines) {
                 // Four characters replace four, so the columns stay as they were and only the
                 // value is wrong: 300 is more than a byte can hold.
                 lines[0].replace(0, 4, "300 ");
                 return lines;
             });
         }},
        {"GroupDeleted",
         [](const std::string& t) {
             return data_lines(t, [](Lines lines) {
                 // Takes out one whole group of four characters, so the remaining text still looks
                 // regular. The values after it move up one place, and those that formed pairs no
                 // longer do. Needs at least two data lines.
                 lines[1].erase(0, 4);
                 return lines;
             });
         }},
    };
    return damages;
}

const Damage& damage_named(std::string_view name) {
    // Only the repairable table is searched: "GroupDeleted" is not found here, although it is a
    // valid name in the other.
    for (const Damage& damage : repairable_damages())
        if (name == damage.name) return damage;
    // A misspelled name stops the test with that name in the message, where an empty result could
    // let it pass without testing anything.
    throw std::invalid_argument(std::string(name));
}

}  // namespace lyn::test
