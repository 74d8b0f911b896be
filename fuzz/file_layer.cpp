// The file layer's line, number and character reading on arbitrary bytes,
// three ways: pairs read through the inverse transform until the end (the
// file decoder's loop, which must end), the data-file exporter on the same
// bytes as NEWFILE.$$$, and a script of mixed reads (chosen by the input's
// last four bytes) compared step by step with a plain reference reader,
// with the data placed across the reader's buffer boundary.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/key_stream.h"
#include "files/input_file.h"
#include "formats/intermediate_file.h"
#include "operations/cipher_loops.h"
#include "operations/data_file.h"
#include "support/fuzz_support.h"
#include "support/memory_console.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

// The size of the file layer's read buffer, so that reads straddle it.
constexpr std::size_t kReadBuffer = 256 * 1024;

// The decoders' loop: the marker line, then a pair per byte until the end.
// Every byte must be what the reference numbers give.
void decode_pairs(std::string_view data) {
    const std::string key = data.empty() ? std::string("k") : std::string(data.substr(0, 5));
    InputFile in;
    check(in.open("NEWFILE.$$$"), "cannot open NEWFILE.$$$");
    ReferenceReader ref(data);
    check(in.read_line(3) == ref.read_line(3), "marker line differs");
    KeyStream stream(key);
    std::string plain;
    decipher_pairs(
        stream, in, [] {}, [&](std::string_view run) { plain += run; });
    check(in.at_end(), "the pair loop ended before the end of the file", data);
    check(in.close(), "read error");

    std::string expected;
    do {
        const auto n1 = static_cast<std::uint8_t>(ref.read_number());
        const auto n2 = static_cast<std::uint8_t>(ref.read_number());
        const auto k = static_cast<std::uint8_t>(key[expected.size() % key.size()]);
        expected +=
            static_cast<char>(static_cast<std::uint8_t>(n1 - 65) | static_cast<std::uint8_t>(n2 - 65)) ^ k;
    } while (!ref.at_end());
    check(plain == expected, "deciphered bytes differ from the reference", data);
}

// The exporter: two bytes per pair read, each the number's low 8 bits.
void export_data(std::string_view data) {
    remove_file("data.bin");
    MemoryConsole console;
    console.type("data.bin\r");
    check(MAKEDATA(console) == Outcome::done, "exporter failed", console.transcript());
    std::string expected;
    ReferenceReader ref(data);
    ref.read_line(3);
    // No values (the marker alone, or followed by bytes of 32 or less
    // only) give an empty data file.
    const std::string_view rest = data.substr(ref.position());
    const bool holds_value =
        std::any_of(rest.begin(), rest.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
    while (holds_value && !ref.at_end()) {
        expected += static_cast<char>(ref.read_number() & 0xFF);
        expected += static_cast<char>(ref.read_number() & 0xFF);
    }
    const std::string written = read_file("data.bin");
    check(written.size() % 2 == 0, "data file of odd length", written);
    check(written == expected, "data file differs from the values read", written);
}

struct Prng {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

void mixed_reads(std::string_view data) {
    if (data.size() < 4) return;
    std::uint32_t seed = 0;
    for (std::size_t i = data.size() - 4; i < data.size(); ++i)
        seed = seed << 8 | static_cast<std::uint8_t>(data[i]);
    Prng prng{seed | 1};

    // Filler before the data puts the data at the end of the first buffer.
    static const char kFillers[] = {'\n', ' ', 'x', '\r', '7'};
    const std::size_t back = prng.next() % 64;
    std::string content(kReadBuffer - back, kFillers[prng.next() % sizeof kFillers]);
    content.append(data);
    write_file("mixed.txt", content);

    InputFile in;
    check(in.open("mixed.txt"), "cannot open mixed.txt");
    ReferenceReader ref(content);
    const std::size_t steps = data.size() / 2 + 8;
    for (std::size_t step = 0; step < steps; ++step) {
        switch (prng.next() % 7) {
        case 0: check(in.at_end() == ref.at_end(), "at_end differs", data); break;
        case 1: {
            static const std::size_t kBounds[] = {0, 1, 3, 4, 255, kReadBuffer};
            const std::size_t bound = kBounds[prng.next() % 6];
            check(in.read_line(bound) == ref.read_line(bound), "read_line differs", data);
            break;
        }
        case 2:
            in.skip_line();
            ref.skip_line();
            break;
        case 3: check(in.read_number() == ref.read_number(), "read_number differs", data); break;
        case 4: check(in.read_char() == ref.read_char(), "read_char differs", data); break;
        case 5: {
            const std::string_view block = in.peek_block();
            const std::string_view rest = std::string_view(content).substr(ref.position());
            check(block.empty() == rest.empty(), "peek_block at the end differs", data);
            check(rest.starts_with(block), "peek_block content differs", data);
            const std::size_t n = block.empty() ? 0 : prng.next() % block.size() + 1;
            in.consume(n);
            for (std::size_t i = 0; i < n; ++i) ref.read_char();
            break;
        }
        case 6: {
            // Takes only a whole plain value line (1 to 4 digits), or nothing.
            unsigned value = 0;
            if (read_plain_value(in, value)) {
                const std::size_t at = ref.position();
                const std::string line = ref.read_line(kReadBuffer);
                check(!line.empty() && line.size() <= 4 && content[at + line.size()] == '\n' &&
                          line.find_first_not_of("0123456789") == std::string::npos &&
                          std::stoul(line) == value,
                      "read_plain_value took a line that is no plain value", data);
            }
            break;
        }
        }
    }
    check(in.close(), "read error");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    write_file("NEWFILE.$$$", data);
    decode_pairs(data);
    export_data(data);
    mixed_reads(data);
    return 0;
}
