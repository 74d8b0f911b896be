// The armour reader on arbitrary KODET.TXT bytes. It must never crash or
// hang, and what it writes must be the reading its rules choose
// (support/armour_model.h): a marker line "TXT" or "DAT", then one plain
// decimal value 0 to 9999 a line; it names that reading, which can be read
// again from the file to the same values, and says as the rules do whether
// it may be deciphered and whether another armour could have been read. A
// tolerant reading it chooses is sound (or the empty input's single 0), or
// refused.
// When it finds no opening line of any reading and no armour that could be
// read, it reports that and leaves NEWFILE.$$$ alone. Whether anything in
// the file looks sealed (so that it is never deciphered with the old
// cipher) is judged as the rules say too; sealed armours of the second
// form are found and chosen among the others as the rules say.
//
// The same input also makes an armour through the armour writer (nibble
// pairs, or values 0 to 255 or 0 to 9999), below a few lines of other text
// that begin with no "---". An armour of nibble pairs is read literally, to
// the values written; any other is read as the rules say.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/armour_reader.h"
#include "formats/armour_writer.h"
#include "formats/value_sink.h"
#include "support/armour_model.h"
#include "support/fuzz_support.h"
#include "support/memory_console.h"
#include "support/stages.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

// The intermediate file the reader wrote, checked for its form: the marker
// line and plain decimal values 0 to 9999.
ArmourReading parse_intermediate(const std::string& out) {
    check(out.starts_with("TXT\n") || out.starts_with("DAT\n"), "bad marker line", out);
    ArmourReading r{true, out.substr(0, 3), {}};
    std::size_t pos = 4;
    while (pos < out.size()) {
        const std::size_t end = out.find('\n', pos);
        check(end != std::string::npos, "value line without its line end", out);
        const std::string_view text(out.data() + pos, end - pos);
        check(!text.empty() && text.size() <= 4, "value line out of range", out);
        check(text.size() == 1 || text[0] != '0', "value with a leading zero", out);
        unsigned v = 0;
        for (char c : text) {
            check(c >= '0' && c <= '9', "value line holds a non-digit", out);
            v = v * 10 + unsigned(c - '0');
        }
        r.values.push_back(v);
        pos = end + 1;
    }
    return r;
}

struct Collected final : ValueSink {
    std::vector<unsigned> values;
    void take(std::span<const unsigned> v) override { values.insert(values.end(), v.begin(), v.end()); }
};

// The reader's choice against the model's, for the file now in KODET.TXT.
void check_against_model(const ArmourRead& r, const ArmourModel& model, const std::string& transcript) {
    check(r.ok, "a readable armour failed", transcript);
    const ArmourReading out = parse_intermediate(read_file("NEWFILE.$$$"));
    check(out.marker == model.chosen.marker, "marker differs from the chosen reading's tag", out.marker);
    check(out.values == model.chosen.values, "values differ from the chosen reading",
          intermediate_text(model.chosen));
    check(r.reading.line() == model.line, "the reading named is not the one chosen");
    check(r.decipherable == model.decipherable, "refused otherwise than the rules say");
    check(r.only == model.only, "another armour seen otherwise than the rules say");
    check((r.reading.kind == ReadingKind::records) == model.records_chosen, "another kind of armour chosen");
    if (!model.records_chosen)
        check((r.reading.kind != ReadingKind::literal) == model.tolerant_chosen,
              "another kind of reading chosen");
    check(r.damage_line == model.damage_line, "a sealed armour's damage named at another line");
    check(r.survey.sealed_seen == model.sealed_seen, "sealed seen otherwise than the rules say");
    // Only an armour refused as damaged is written in a tolerant reading
    // that is not sound.
    if (model.tolerant_chosen)
        check(accepted(out.values) || out.values.empty() || !r.decipherable,
              "a tolerant reading that is not sound was deciphered");

    InputFile in;
    check(in.open("KODET.TXT"), "KODET.TXT cannot be read again");
    Collected again;
    stream_reading(in, r.reading, again);
    check(again.values == out.values, "the reading named reads again otherwise");
}

void any_bytes(std::string_view armour) {
    write_file("KODET.TXT", armour);
    remove_file("NEWFILE.$$$");
    MemoryConsole console;
    const ArmourRead r = test::indlaes_here(console);
    const ArmourModel model = model_armour(armour);

    if (!model.chosen.found) {
        check(!r.ok, "an armour without an opening line was accepted");
        check(!exists("NEWFILE.$$$"), "NEWFILE.$$$ written without an armour");
        check(console.transcript().find("Ingen kodet besked i KODET.TXT!!") != std::string::npos,
              "no report for a missing armour", console.transcript());
        return;
    }
    check_against_model(r, model, console.transcript());
}

// Other text above the armour: no line of it may begin with "---".
std::string lines_above(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool line_start = i == 0 || text[i - 1] == '\n' || text[i - 1] == '\r';
        if (line_start && text.compare(i, 3, "---") == 0) text[i] = '+';
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += '\n';
    return text;
}

void writer_made(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const unsigned kind = provider.ConsumeIntegralInRange<unsigned>(0, 2);
    const bool text = provider.ConsumeBool();
    const std::string above = lines_above(provider.ConsumeRandomLengthString(300));
    std::vector<unsigned> values;
    while (provider.remaining_bytes() > 0) {
        if (kind == 2 && provider.remaining_bytes() < 2) break;
        if (kind == 0) {
            const unsigned byte = provider.ConsumeIntegral<std::uint8_t>();
            values.push_back(((byte & 0xF0) + 65) % 256);
            values.push_back((byte & 0x0F) + 65);
        } else if (kind == 1) {
            values.push_back(provider.ConsumeIntegral<std::uint8_t>());
        } else {
            values.push_back(provider.ConsumeIntegral<std::uint16_t>() % 10000);
        }
    }
    std::string intermediate = text ? "TXT\n" : "BIN\n";
    for (unsigned v : values) intermediate += std::to_string(v) + "\n";
    write_file("NEWFILE.$$$", intermediate);
    MemoryConsole console;
    check(test::genkod_here(console), "armour writer failed", console.transcript());
    const std::string written_armour = read_file("KODET.TXT");
    const bool written_sealed = written_armour.find("\nLYNSEGL2-ID") != std::string::npos;
    const std::string armour = above + written_armour;
    write_file("KODET.TXT", armour);
    remove_file("NEWFILE.$$$");
    const ArmourRead r = test::indlaes_here(console);
    const ArmourModel model = model_armour(armour);
    check_against_model(r, model, console.transcript());
    if (kind != 0) return;
    // Pairs of a sealed stream's head are written in the sealed armour.
    const bool sealed_form = r.reading.kind == ReadingKind::records;
    check(sealed_form == written_sealed, "a sealed armour read otherwise than written", armour);
    check(sealed_form || r.reading.kind == ReadingKind::literal,
          "a written armour of pairs not read literally", armour);
    const ArmourReading written{true, text ? "TXT" : "DAT", values};
    check(read_file("NEWFILE.$$$") == intermediate_text(written), "a written armour read back otherwise",
          read_file("NEWFILE.$$$"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    any_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    writer_made(data, size);
    return 0;
}
