// Writing and reading back: one or more values 0 to 9999 (from the input,
// two bytes each), written as plain decimal lines after a marker line, go
// through the armour writer and then the armour reader and come back equal,
// in order; never as the single value 0. The marker comes back as "TXT"
// for "TXT" and "DAT" for anything else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/armour_reader.h"
#include "formats/armour_writer.h"
#include "support/fuzz_support.h"
#include "support/memory_console.h"
#include "support/stages.h"

using namespace lyn;
using namespace lyn::fuzz;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kMarkers[] = {"TXT", "DAT", "EXE", "txt", "", "TXT "};
    FuzzedDataProvider provider(data, size);
    const std::string marker = kMarkers[provider.ConsumeIntegralInRange<std::size_t>(0, 5)];
    std::vector<unsigned> values;
    while (provider.remaining_bytes() >= 2)
        values.push_back(provider.ConsumeIntegral<std::uint16_t>() % 10000);
    if (values.empty()) return 0;

    std::string intermediate = marker + "\n";
    for (unsigned v : values) intermediate += std::to_string(v) + "\n";
    write_file("NEWFILE.$$$", intermediate);

    MemoryConsole console;
    check(test::genkod_here(console), "armour writer failed", console.transcript());
    remove_file("NEWFILE.$$$");
    check(test::indlaes_here(console).ok, "armour reader failed", console.transcript());

    std::string expected = marker == "TXT" ? "TXT\n" : "DAT\n";
    for (unsigned v : values) expected += std::to_string(v) + "\n";
    const std::string back = read_file("NEWFILE.$$$");
    check((back != "TXT\n0\n" && back != "DAT\n0\n") || values == std::vector<unsigned>{0},
          "values came back as the single value 0", back);
    check(back == expected, "values changed on the way through the armour", back);
    return 0;
}
