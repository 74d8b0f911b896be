// Forward then inverse transform, through the intermediate file: for any
// non-empty key (from the input) every byte comes back, each stored as a
// high value from the table of 16 and a low value 65 to 80. An empty key
// leaves every byte as it is.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "operations/working_state.h"
#include "cipher/transform.h"
#include "files/text_file.h"
#include "support/fuzz_support.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

void round_trip(const std::string& key, const std::vector<std::uint8_t>& plain) {
    WorkingState s;
    OutputFile out;
    check(out.create("NEWFILE.$$$"), "cannot create NEWFILE.$$$");
    start_key_stream(s, key);
    for (std::uint8_t b : plain) {
        step_key_stream(s);
        s.WORK = b;
        forward_transform(s, key, out);
    }
    check(out.close(), "cannot write NEWFILE.$$$");

    // The stored pairs, as the reference reader sees them.
    const std::string stored = read_file("NEWFILE.$$$");
    ReferenceReader ref(stored);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::uint64_t high = ref.read_number();
        const std::uint64_t low = ref.read_number();
        check(high < 256 && (high - 1) % 16 == 0, "stored high value off the table", stored);
        check(low >= 65 && low <= 80, "stored low value out of range", stored);
        // The combined byte: the plain byte XOR the key's next character,
        // none for an empty key.
        const std::uint8_t k = key.empty() ? 0 : static_cast<std::uint8_t>(key[i % key.size()]);
        const auto combined = static_cast<std::uint8_t>(((high - 65) & 0xF0) | (low - 65));
        check(combined == (plain[i] ^ k), "stored pair is not the combined byte", stored);
    }
    check(ref.at_end(), "more stored than two values a byte", stored);

    InputFile in;
    check(in.open("NEWFILE.$$$"), "cannot open NEWFILE.$$$");
    start_key_stream(s, key);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        step_key_stream(s);
        inverse_transform(s, key, in);
        check(s.WORK2 == plain[i], "a byte did not come back", key);
    }
    check(in.at_end(), "values left over");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto key_length = provider.ConsumeIntegralInRange<std::size_t>(0, 255);
    std::string key = provider.ConsumeBytesAsString(key_length);
    const std::vector<std::uint8_t> plain = provider.ConsumeRemainingBytes<std::uint8_t>();
    if (key.empty()) {
        round_trip(key, plain);  // no key character: stored as they are
        key.assign(1, '\0');
    }
    round_trip(key, plain);
    return 0;
}
