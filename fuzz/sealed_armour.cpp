// The sealed armour's reader against a model of what its rules mend. Real
// sealed streams of a fixed key (one run, several runs, a last run of one
// short line) are written into the sealed armour, whose record lines are
// then lost, doubled, moved further down, changed in one character, cut
// short or joined by other text, and whose whole text is wrapped, joined,
// quoted, re-cased, given other blanks, zero-width characters, CR LF or the
// misread 0 and 1, as the fuzzer says; or arbitrary bytes follow an opening
// word. Each line goes to the reader in pieces the fuzzer chooses, the
// stream's bytes pulled as they come. The reader never crashes and never
// holds more than its fixed room; when the damage is within what the rules
// mend (at most one data or repair line of each run lost, changed in one
// character or moved down, the closing record whole) it gives the stream
// back exactly; and whenever it calls an armour sound, its bytes are the
// original stream or the sealed stream's authentication refuses them.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/record_reader.h"
#include "formats/sealed_armour.h"
#include "support/fuzz_support.h"
#include "support/sealed_armour.h"
#include "support/sealed_samples.h"
#include "support/text_damage.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

constexpr std::string_view kKey = "fuzz key";

struct Sample {
    std::string plain;
    std::string stream;
    std::vector<std::string> lines;  // the armour's lines
    std::size_t first_record = 0;    // the line index of record 0
    std::size_t records = 0;
};

struct Samples {
    SealedKey key = test::cheap_key(kKey);
    std::array<Sample, 4> samples;

    Samples() {
        // Streams of 1, 4 (the last of one short line) and 10 runs, and of
        // the smallest size: one data line and a short one.
        const std::size_t sizes[] = {0, 2000 - 57 - 17, 40 * 16 * 3 + 7 - 57 - 17, 6000};
        for (std::size_t i = 0; i < samples.size(); ++i) {
            Sample& s = samples[i];
            for (std::size_t n = 0; n < sizes[i]; ++n) s.plain += static_cast<char>(n * 13 % 256);
            s.stream = test::seal_with(key, s.plain);
            s.lines = test::split(test::sealed_armour(s.stream, i % 2 == 0));
            while (!s.lines[s.first_record].starts_with(kSealedWord)) ++s.first_record;
            ++s.first_record;
            while (s.lines[s.first_record + s.records] != "Kodet besked slut!") ++s.records;
        }
    }
};

const Samples& samples() {
    static const Samples made;
    return made;
}

// Other text that may come between lines: none of it can hold as a record.
constexpr std::array<std::string_view, 5> kOtherText = {"Hej Bo,", "", "-- ", "> Sendt fra min telefon",
                                                        "Venlig hilsen, Anna!"};
constexpr std::string_view kJunkCharacters = "!-.,U?#";

// A record line and the record it came from.
struct Line {
    std::string text;
    std::size_t origin;  // the record's index; npos for other text
};

// The record lines changed as the fuzzer says. `lost` marks each record
// whose line the change may have spoilt; `mendable` stays true while every
// change is of a kind the rules mend.
std::vector<Line> change_records(const Sample& s, FuzzedDataProvider& provider, std::vector<bool>& lost,
                                 bool& mendable) {
    std::vector<Line> lines;
    for (std::size_t i = 0; i < s.records; ++i) lines.push_back({s.lines[s.first_record + i], i});
    const int edits = provider.ConsumeIntegralInRange(0, 8);
    for (int e = 0; e < edits && !lines.empty(); ++e) {
        const std::size_t at = provider.ConsumeIntegralInRange<std::size_t>(0, lines.size() - 1);
        const auto mark = [&](const Line& line) {
            if (line.origin != std::string::npos) lost[line.origin] = true;
        };
        switch (provider.ConsumeIntegralInRange(0, 6)) {
        case 0:  // lost
            mark(lines[at]);
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1:  // doubled
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, lines[at]);
            break;
        case 2: {  // moved down
            const std::size_t to = provider.ConsumeIntegralInRange<std::size_t>(at, lines.size() - 1);
            const Line moved = lines[at];
            mark(moved);
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(to), moved);
            break;
        }
        case 3: {  // one character changed into another of the alphabet, or junk
            std::string& text = lines[at].text;
            if (text.empty()) break;
            const std::size_t c = provider.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1);
            const auto pick = provider.ConsumeIntegralInRange<std::size_t>(0, 31 + kJunkCharacters.size());
            text[c] = pick < 32 ? records::kAlphabet[pick] : kJunkCharacters[pick - 32];
            mark(lines[at]);
            break;
        }
        case 4:  // other text between the lines
            lines.insert(
                lines.begin() + static_cast<std::ptrdiff_t>(at),
                {std::string(
                     kOtherText[provider.ConsumeIntegralInRange<std::size_t>(0, kOtherText.size() - 1)]),
                 std::string::npos});
            break;
        case 5:  // cut short: its rest may join the next line's characters
            mark(lines[at]);
            lines[at].text.resize(provider.ConsumeIntegralInRange<std::size_t>(0, lines[at].text.size()));
            mendable = false;
            break;
        default:  // arbitrary bytes added to a line
            mark(lines[at]);
            lines[at].text +=
                provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<std::size_t>(1, 12));
            mendable = false;
            break;
        }
    }
    return lines;
}

// Whether the rules mend what `lost` marks: at most one line of each run,
// and the closing record whole.
bool within_repair(const std::vector<bool>& lost) {
    const std::size_t closing = lost.size() - 1;
    if (lost[closing]) return false;
    for (std::size_t run = 0; run * 17 < closing; ++run) {
        std::size_t count = 0;
        for (std::size_t i = run * 17; i < std::min(closing, run * 17 + 17); ++i) count += lost[i] ? 1 : 0;
        if (count > 1) return false;
    }
    return true;
}

// The whole text changed as channels change it.
std::string change_text(std::string text, FuzzedDataProvider& provider) {
    const int kinds = provider.ConsumeIntegralInRange(0, 4);
    for (int k = 0; k < kinds; ++k) {
        switch (provider.ConsumeIntegralInRange(0, 10)) {
        case 0: text = test::hard_wrap(text, provider.ConsumeIntegralInRange<std::size_t>(20, 90)); break;
        case 1: text = test::quote(text, provider.ConsumeBool() ? "> " : ">"); break;
        case 2: text = test::join(test::split(text), "\r\n"); break;
        case 3:
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            break;
        case 4:
            text = test::each_line(text, [](std::string line) {
                if (!line.empty())
                    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
                return line;
            });
            break;
        case 5:
            text = test::each_line(text, [](const std::string& line) { return " \t" + line + "\xA0 "; });
            break;
        case 6:
            text = test::wrap_at_blanks(text, provider.ConsumeIntegralInRange<std::size_t>(20, 200));
            break;
        case 7:
            for (char& c : text) c = c == '0' ? 'O' : c == '1' ? 'l' : c;
            break;
        case 8: text = "Hej,\nher er den:\n\n" + text + "\nVenlig hilsen\n"; break;
        default:  // blanks of other forms, single bytes, so that a later wrap cuts none
            text = test::replace_blanks(text, provider.ConsumeBool() ? "\t" : "\xA0");
            break;
        }
    }
    // Zero-width spaces last: a wrap after them could cut one in two.
    if (provider.ConsumeBool()) text = test::every_four(text, "\xE2\x80\x8B");
    return text;
}

// Record lines joined into one, with a blank between them or none.
std::vector<Line> joined(const std::vector<Line>& lines, bool blank) {
    std::string one;
    for (const Line& line : lines) one += (one.empty() || !blank ? "" : " ") + line.text;
    return {{one, std::string::npos}};
}

// Whether the sealed stream's authentication accepts `stream`.
bool authenticates(const std::string& stream, const SealedKey& key) {
    const test::Opened opened =
        test::open_stream(stream, {}, [&](const SealedHead& head) -> const SealedKey* {
            return key.derived_for(head.params) ? &key : nullptr;
        });
    return opened.outcome == SealOutcome::ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    samples();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const Samples& made = samples();
    const Sample& original =
        made.samples[provider.ConsumeIntegralInRange<std::size_t>(0, made.samples.size() - 1)];
    const std::size_t piece = provider.ConsumeIntegralInRange<std::size_t>(0, 200);

    std::string text;
    bool mendable = true;
    const bool arbitrary = provider.ConsumeIntegralInRange(0, 7) == 0;
    if (arbitrary) {
        text = std::string(kSealedWord) + "0\n" + provider.ConsumeRemainingBytesAsString();
        mendable = false;
    } else {
        std::vector<bool> lost(original.records);
        std::vector<Line> records = change_records(original, provider, lost, mendable);
        if (provider.ConsumeIntegralInRange(0, 3) == 0) records = joined(records, provider.ConsumeBool());
        mendable = mendable && within_repair(lost);
        for (std::size_t i = 0; i < original.lines.size(); ++i) {
            if (i == original.first_record) {
                for (const Line& line : records) text += line.text + "\n";
                i += original.records - 1;
                continue;
            }
            text += original.lines[i] + "\n";
        }
        text = change_text(text, provider);
        if (provider.ConsumeBool()) {  // cut at the end, or other text in place of the trailer
            const std::size_t at = provider.ConsumeIntegralInRange<std::size_t>(0, text.size());
            const std::string trailer = "Kodet besked slut!";
            if (at < text.find(trailer)) mendable = false;  // (not found when re-cased: npos)
            text.resize(at);
            text += provider.ConsumeRemainingBytesAsString();
        }
    }

    const test::SealedRead read = test::read_sealed(text, piece);
    check(read.most_ready <= RecordReader::kReady, "the reader held more than its room");
    if (!read.opening) return 0;  // blanks and quoting added, then wrapped, can cut the word
    if (mendable) {
        check(read.sound(), "damage within the repair lines was not mended",
              "line " + std::to_string(read.line));
        check(read.stream == original.stream, "a mended armour gave other bytes");
    }
    if (read.sound()) {
        check(read.size == read.stream.size(), "the size is not the bytes given");
        bool known = false;
        for (const Sample& s : made.samples) known = known || read.stream == s.stream;
        if (!known) check(!authenticates(read.stream, made.key), "other bytes authenticated");
        if (read.stream == original.stream)
            check(authenticates(read.stream, made.key), "the stream did not open");
    }
    return 0;
}
