// The data-file importer on arbitrary bytes. The intermediate file must be
// "DAT" and then one value line per byte, equal to the byte (none for an
// empty file), and the armour written from it must read back to the same
// values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/armour_reader.h"
#include "operations/data_file.h"
#include "support/fuzz_support.h"
#include "support/memory_console.h"
#include "support/stages.h"

using namespace lyn;
using namespace lyn::fuzz;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    write_file("data.bin", std::string_view(reinterpret_cast<const char*>(bytes), size));
    remove_file("NEWFILE.$$$");
    remove_file("KODET.TXT");

    MemoryConsole console;
    console.type("data.bin\r");
    check(CONVDATA(console) == Outcome::done, "importer failed", console.transcript());

    std::string expected = "DAT\n";
    for (std::size_t i = 0; i < size; ++i) expected += std::to_string(bytes[i]) + "\n";
    check(read_file("NEWFILE.$$$") == expected, "intermediate file differs from the bytes",
          read_file("NEWFILE.$$$"));

    const std::string armour = read_file("KODET.TXT");
    check(armour.find(std::string(61, '-') + "ID1\n") != std::string::npos, "tag is not ID1", armour);
    remove_file("NEWFILE.$$$");
    MemoryConsole reader;
    check(test::indlaes_here(reader).ok, "armour reader failed", reader.transcript());
    check(read_file("NEWFILE.$$$") == expected, "armour reads back differently", read_file("NEWFILE.$$$"));
    return 0;
}
