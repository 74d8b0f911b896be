// Enciphering then deciphering through the intermediate file, with the
// loops the file encoder and decoder use and the input split into blocks
// where the fuzzer chooses: for any non-empty key (from the input) every
// byte comes back, each stored as a high value from the table of 16 and a
// low value 65 to 80, and the stored pairs do not depend on the splits. An
// empty key leaves every byte as it is.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/key_stream.h"
#include "operations/cipher_loops.h"
#include "support/fuzz_support.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

void round_trip(const std::string& key, const std::string& plain, const std::vector<std::size_t>& splits) {
    OutputFile out;
    check(out.create("NEWFILE.$$$"), "cannot create NEWFILE.$$$");
    KeyStream encoder(key);
    std::size_t steps = 0;
    std::size_t at = 0;
    for (const std::size_t n : splits) {
        const std::size_t take = std::min(n, plain.size() - at);
        encipher_bytes(encoder, std::string_view(plain).substr(at, take), out, [&] { ++steps; });
        at += take;
    }
    encipher_bytes(encoder, std::string_view(plain).substr(at), out, [&] { ++steps; });
    check(steps == plain.size(), "not one step per byte");
    check(out.close(), "cannot write NEWFILE.$$$");

    // The stored pairs, as the reference reader sees them.
    const std::string stored = read_file("NEWFILE.$$$");
    ReferenceReader ref(stored);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::uint64_t high = ref.read_number();
        const std::uint64_t low = ref.read_number();
        check(high < 256 && (high - 1) % 16 == 0, "stored high value off the table", stored);
        check(low >= 65 && low <= 80, "stored low value out of range", stored);
        // The combined byte: the plain byte XOR the key's next character
        // (of its first 255), none for an empty key.
        const std::size_t length = std::min<std::size_t>(key.size(), 255);
        const auto k = key.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(key[i % length]);
        const auto combined = static_cast<std::uint8_t>(((high - 65) & 0xF0) | (low - 65));
        check(combined == (static_cast<std::uint8_t>(plain[i]) ^ k), "stored pair is not the combined byte",
              stored);
    }
    check(ref.at_end(), "more stored than two values a byte", stored);
    if (plain.empty()) return;  // the decoder reads at least one pair

    InputFile in;
    check(in.open("NEWFILE.$$$"), "cannot open NEWFILE.$$$");
    KeyStream decoder(key);
    std::string back;
    decipher_pairs(
        decoder, in, [] {}, [&](std::string_view run) { back += run; });
    check(back == plain, "the bytes did not come back", key);
    check(in.close(), "read error");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto key_length = provider.ConsumeIntegralInRange<std::size_t>(0, 300);
    std::string key = provider.ConsumeBytesAsString(key_length);
    std::vector<std::size_t> splits(provider.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (std::size_t& n : splits) n = provider.ConsumeIntegralInRange<std::size_t>(0, 5000);
    const std::string plain = provider.ConsumeRemainingBytesAsString();
    round_trip(key, plain, splits);
    if (key.empty()) round_trip(std::string(1, '\0'), plain, splits);  // the same as no key
    return 0;
}
