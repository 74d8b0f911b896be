/*
 * Classifies a reading by its opening bytes, takes a version 1 head apart and rebuilds the bytes
 * bound to the first chunk. read_sealed_head copies fields out only after recognise_sealed has
 * accepted the magic and version. bound_bytes writes the limits and salt at the offsets
 * read_sealed_head takes them from, so the two must change together.
 */
#include "cipher/sealed_format.h"

#include <algorithm>
#include <cstring>

namespace lyn {
namespace {

using namespace sealed;

// Works from the top byte down, whatever the machine's byte order: 00 00 04 00 gives 262144.
std::uint32_t load_u32le(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

void store_u32le(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The shortest beginning of the magic that marks a short reading as cut.
constexpr std::size_t kShortestBeginning = 4;

}  // namespace

SealedKind recognise_sealed(std::string_view first) {
    const std::size_t n = std::min(first.size(), kRecognitionBytes);
    if (n < kMagic.size()) {
        return n >= kShortestBeginning && first.substr(0, n) == kMagic.substr(0, n) ? SealedKind::damaged
                                                                                    : SealedKind::not_sealed;
    }
    std::size_t differences = 0;
    for (std::size_t i = 0; i < kMagic.size(); ++i) differences += first[i] != kMagic[i];
    if (differences > 2) return SealedKind::not_sealed;
    // Exactly 8 matching bytes stop here, because there is no version byte for the next line to
    // read.
    if (differences > 0 || n == kMagic.size()) return SealedKind::damaged;
    const auto version = static_cast<unsigned char>(first[kMagic.size()]);
    if (version == kVersion) return SealedKind::sealed;
    return version > kVersion ? SealedKind::newer : SealedKind::damaged;
}

SealOutcome read_sealed_head(std::string_view first, SealedHead& head) {
    switch (recognise_sealed(first)) {
    case SealedKind::sealed: break;
    case SealedKind::newer: return SealOutcome::newer_version;
    default: return SealOutcome::wrong_key_or_damaged;
    }
    // Recognition vouches for 9 bytes only, while the copies below reach up to byte 57.
    if (first.size() < kHeadBytes) return SealOutcome::wrong_key_or_damaged;
    const char* p = first.data() + kRecognitionBytes;
    head.params.limits = {load_u32le(p), load_u32le(p + 4)};
    // The limits are already stored in head by now, so its contents count only when the result is
    // ok.
    if (!head.params.limits.acceptable()) return SealOutcome::wrong_key_or_damaged;
    std::memcpy(head.params.salt.data(), p + 8, kSaltBytes);
    std::memcpy(head.stream_header.data(), first.data() + kBoundBytes, kStreamHeaderBytes);
    return SealOutcome::ok;
}

std::array<unsigned char, kBoundBytes> bound_bytes(const SealParams& params) {
    std::array<unsigned char, kBoundBytes> bytes{};
    std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
    bytes[kMagic.size()] = kVersion;
    store_u32le(&bytes[kRecognitionBytes], params.limits.ops);
    store_u32le(&bytes[kRecognitionBytes + 4], params.limits.memory_kib);
    std::memcpy(&bytes[kRecognitionBytes + 8], params.salt.data(), kSaltBytes);
    return bytes;
}

}  // namespace lyn
