// The sealed stream reader on changed and arbitrary streams: valid streams
// of a fixed key (empty, short, and over a chunk boundary) changed as the
// fuzzer says (bytes changed, inserted, removed, repeated, the stream cut),
// a valid head followed by arbitrary bytes, and arbitrary bytes alone, each
// fed in pieces the fuzzer chooses. The reader never crashes, and it accepts
// a stream only when it is the unchanged original, giving back exactly its
// plain bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fuzz_support.h"
#include "support/sealed_samples.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

constexpr std::string_view kKey = "fuzz key";

struct Sample {
    std::string plain;
    std::string stream;
};

struct Samples {
    SealedKey key = test::cheap_key(kKey);
    std::array<Sample, 3> samples;

    Samples() {
        const std::size_t sizes[] = {0, 100, sealed::kChunkPlain + 10};
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::string& plain = samples[i].plain;
            for (std::size_t n = 0; n < sizes[i]; ++n) plain += static_cast<char>(n * 7 % 256);
            samples[i].stream = test::seal_with(key, plain);
        }
    }
};

const Samples& samples() {
    static const Samples made;
    return made;
}

// Changes `stream` as the fuzzer says.
void change(std::string& stream, FuzzedDataProvider& provider) {
    const int edits = provider.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < edits && provider.remaining_bytes() > 0; ++i) {
        const std::size_t at = provider.ConsumeIntegralInRange<std::size_t>(0, stream.size());
        const std::size_t length = provider.ConsumeIntegralInRange<std::size_t>(0, 70000);
        switch (provider.ConsumeIntegralInRange(0, 5)) {
        case 0:
            if (at < stream.size())
                stream[at] = static_cast<char>(stream[at] ^ provider.ConsumeIntegral<std::uint8_t>());
            break;
        case 1: stream.insert(at, provider.ConsumeBytesAsString(length % 64)); break;
        case 2: stream.erase(at, length); break;
        case 3: stream.insert(at, stream.substr(at, length)); break;
        case 4: stream.resize(at); break;
        default: stream.append(stream.substr(at, length)); break;
        }
    }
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
    const Sample& original = made.samples[provider.ConsumeIntegralInRange<std::size_t>(0, 2)];
    std::vector<std::size_t> pieces(provider.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (std::size_t& n : pieces) n = provider.ConsumeIntegralInRange<std::size_t>(1, 70000);

    std::string stream;
    switch (provider.ConsumeIntegralInRange(0, 2)) {
    case 0:
        stream = original.stream;
        change(stream, provider);
        break;
    case 1:
        stream = original.stream.substr(0, sealed::kHeadBytes) + provider.ConsumeRemainingBytesAsString();
        break;
    default: stream = provider.ConsumeRemainingBytesAsString(); break;
    }

    // The fixed key for its own parameters; a changed head gets the key
    // derived for it when the limits are cheap, else none.
    SealedKey other;
    const test::Opened back =
        test::open_stream(stream, pieces, [&](const SealedHead& head) -> const SealedKey* {
            if (made.key.derived_for(head.params)) return &made.key;
            if (head.params.limits.ops > 2 || head.params.limits.memory_kib > 64) return nullptr;
            return other.derive(kKey, head.params, test::any_memory_fits) == SealOutcome::ok ? &other
                                                                                             : nullptr;
        });
    if (back.outcome == SealOutcome::ok) {
        check(stream == original.stream, "a changed stream was accepted");
        check(back.plain == original.plain, "the plain bytes did not come back");
    }
    return 0;
}
