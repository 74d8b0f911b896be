// The encipher and decipher loops over many bytes: a key-stream step, the
// transform and the nibble pair's value lines for each byte, fast enough
// for files of any size. `each()` runs once per byte, after its step (the
// spinner).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cipher/key_stream.h"
#include "cipher/transform.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "formats/intermediate_file.h"

namespace lyn {

// Enciphers `bytes` into KODEFIL as pair lines, continuing `stream`.
template <class Each>
void encipher_bytes(KeyStream& stream, std::string_view bytes, OutputFile& KODEFIL, Each&& each) {
    // The key position is worked on in a local, which the output's bytes
    // cannot alias, so it stays in a register.
    std::int16_t KODECOUNTER = stream.KODECOUNTER;
    constexpr std::size_t kRun = 4096;
    while (!bytes.empty()) {
        const std::size_t n = bytes.size() < kRun ? bytes.size() : kRun;
        char* const start = KODEFIL.reserve(n * sizeof(PairLines));
        char* dst = start;
        for (const char c : bytes.substr(0, n)) {
            KODECOUNTER = KeyStream::next_position(KODECOUNTER, stream.STKODE);
            each();
            const std::uint8_t WORK = static_cast<std::uint8_t>(c);
            dst += put_pair_lines(dst, combine(WORK, stream.character(KODECOUNTER)));
        }
        KODEFIL.commit(static_cast<std::size_t>(dst - start));
        bytes.remove_prefix(n);
    }
    stream.KODECOUNTER = KODECOUNTER;
}

// Deciphers the pairs of KODEFIL from its read position to its end, at
// least one pair, handing the plain bytes to `bytes(std::string_view)` a
// run at a time.
template <class Each, class Bytes>
void decipher_pairs(KeyStream& stream, InputFile& KODEFIL, Each&& each, Bytes&& bytes) {
    // The key position and the run are locals, which the output cannot
    // alias.
    std::int16_t KODECOUNTER = stream.KODECOUNTER;
    const std::int16_t STKODE = stream.STKODE;
    constexpr std::size_t kRun = 4096;
    char run[kRun];
    std::size_t held = 0;
    read_pairs(KODEFIL, [&](std::uint64_t first, std::uint64_t second) {
        KODECOUNTER = KeyStream::next_position(KODECOUNTER, STKODE);
        each();
        const auto NIB1 = static_cast<std::uint8_t>(first);
        const auto NIB2 = static_cast<std::uint8_t>(second);
        run[held++] = static_cast<char>(combine(merge_nibbles(NIB1, NIB2), stream.character(KODECOUNTER)));
        if (held == kRun) {
            bytes(std::string_view(run, held));
            held = 0;
        }
    });
    if (held != 0) bytes(std::string_view(run, held));
    wipe_bytes(run, sizeof run);  // plain text
    stream.KODECOUNTER = KODECOUNTER;
}

}  // namespace lyn
