// The armour reader on arbitrary KODET.TXT bytes. It must never crash or
// hang, and what it writes must be the intermediate file its reading rules
// give: a marker line "TXT" or "DAT", then one plain decimal value 0 to
// 9999 per group, never more than 20 values for one data line. When no
// line begins with "---" it reports that and leaves NEWFILE.$$$ alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/armour_reader.h"
#include "support/fuzz_support.h"
#include "support/memory_console.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

const std::string kClosing(64, '-');

struct Expected {
    bool found = false;
    std::string marker;
    std::vector<unsigned> values;
};

// The reading rules of the armour, from the opening rule to the closing rule.
Expected read_armour(std::string_view armour) {
    Expected e;
    ReferenceReader r(armour);
    std::string line;
    do {
        line = r.read_line(255);
        e.found = line.starts_with("---");
    } while (!e.found && !r.at_end());
    if (!e.found) return e;
    e.marker = line.ends_with("ID0") ? "TXT" : "DAT";
    bool finished = false;
    do {
        line = r.read_line(255);
        if (line == kClosing) {
            finished = true;
        } else if (line.empty()) {
            line = r.read_line(255);
            finished = line == kClosing;
        }
        if (finished) break;
        std::size_t taken = 0;
        for (std::size_t start = 0; start + 1 < line.size() && taken < 20; start += 4, ++taken) {
            unsigned value = 0;
            for (std::size_t i = start; i < line.size() && i < start + 4; ++i)
                if (line[i] >= '0' && line[i] <= '9') value = value * 10 + unsigned(line[i] - '0');
            e.values.push_back(value);
        }
        check(taken <= 20, "model took more than 20 groups from a line");
    } while (!r.at_end());
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view armour(reinterpret_cast<const char*>(data), size);
    write_file("KODET.TXT", armour);
    remove_file("NEWFILE.$$$");

    MemoryConsole console;
    const bool ok = INDLAES(console);
    const Expected expected = read_armour(armour);

    if (!expected.found) {
        check(!ok, "an armour without an opening rule was accepted");
        check(!exists("NEWFILE.$$$"), "NEWFILE.$$$ written without an armour");
        check(console.transcript().find("Ingen kodet besked i KODET.TXT!!") != std::string::npos,
              "no report for a missing armour", console.transcript());
        return 0;
    }
    check(ok, "a readable armour failed", console.transcript());
    const std::string out = read_file("NEWFILE.$$$");

    // Only a marker line and plain decimal value lines 0 to 9999.
    check(out.starts_with("TXT\n") || out.starts_with("DAT\n"), "bad marker line", out);
    std::vector<unsigned> values;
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
        values.push_back(v);
        pos = end + 1;
    }
    check(out.compare(0, 3, expected.marker) == 0, "marker differs from the opening rule's tag", out);
    check(values == expected.values, "values differ from the armour's groups", out);
    return 0;
}
