// The key decoder on arbitrary keyboard byte streams, broken escape
// sequences included, with "no further byte in time" after the bytes the
// input's last eight bytes pick. Compared with a model of the decoding rule
// that reads ahead instead of keeping state: every key handed on is a byte
// from outside any sequence (127 as 8), 27 for an ESC that starts none, or
// 0 and the code of a known sequence; no byte of a sequence is handed on.
// finish() always leaves nothing pending: a plain byte fed after it is a key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "support/fuzz_support.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

constexpr unsigned char kEsc = 27;

bool parameter_or_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool final_byte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

void emit_sequence(const std::string& sequence, std::vector<unsigned char>& out) {
    if (const unsigned char code = KeyDecoder::lookup(sequence); code != 0) {
        out.push_back(0);
        out.push_back(code);
    }
}

// A sequence is ESC [ (or ESC [ [), parameter and intermediate bytes and a
// final byte, or ESC O and one byte. A byte that cannot continue a CSI
// sequence ends it unrecognised and is read again as a key.
std::vector<unsigned char> model(const std::vector<unsigned char>& in, std::uint64_t timeouts) {
    std::vector<unsigned char> out;
    const std::size_t n = in.size();
    auto timeout_after = [&](std::size_t i) { return (timeouts >> (i % 64) & 1) != 0; };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = in[i];
        if (b != kEsc) {
            out.push_back(b == 127 ? 8 : b);
            ++i;
            continue;
        }
        if (timeout_after(i) || i + 1 == n) {  // a lone ESC
            out.push_back(kEsc);
            ++i;
            continue;
        }
        const unsigned char c = in[i + 1];
        if (c == 'O') {
            if (i + 2 < n) emit_sequence(std::string("O") + char(in[i + 2]), out);
            i += 3;
            continue;
        }
        if (c != '[') {  // ESC and some other byte: 27, then that byte as a key
            out.push_back(kEsc);
            ++i;
            continue;
        }
        std::string sequence = "[";
        std::size_t j = i + 2;
        if (j < n && in[j] == '[') sequence += in[j++];
        while (j < n && parameter_or_intermediate(in[j])) sequence += char(in[j++]);
        if (j == n) break;  // cut off by the end of input: nothing
        if (final_byte(in[j])) {
            emit_sequence(sequence + char(in[j]), out);
            ++j;
        }
        i = j;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto timeouts = provider.ConsumeIntegral<std::uint64_t>();
    const std::vector<unsigned char> bytes = provider.ConsumeRemainingBytes<unsigned char>();

    KeyDecoder decoder;
    KeyDecoder::Keys keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        decoder.feed(bytes[i], keys);
        if ((timeouts >> (i % 64) & 1) != 0) decoder.timeout(keys);
    }
    decoder.finish(keys);
    KeyDecoder::Keys after;
    decoder.feed('z', after);
    check(after.size() == 1 && after.front() == 'z', "finish() left a sequence pending");

    const std::vector<unsigned char> expected = model(bytes, timeouts);
    if (std::vector<unsigned char>(keys.begin(), keys.end()) != expected) {
        const std::string report = "input " + std::string(bytes.begin(), bytes.end()) + " keys " +
                                   std::string(keys.begin(), keys.end()) + " rule " +
                                   std::string(expected.begin(), expected.end());
        fail("keys differ from the decoding rule", report);
    }
    return 0;
}
