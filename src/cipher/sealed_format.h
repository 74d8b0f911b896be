// The sealed stream's layout, version 1: the magic "LYN-AEAD", the version
// byte, the key derivation's operations and memory limits (u32 little
// endian each, memory in KiB), a 16-byte salt and the 24-byte header of the
// authenticated stream, then the chunks: 65,536 plain bytes each, the last
// shorter (or empty), each 17 bytes longer sealed, the last one tagged
// final. The 33 bytes from the magic to the salt are bound to the first
// chunk. Here are the sizes, the limits readers accept, the recognition of
// a reading by its first bytes, and the head's reading and writing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lyn {

namespace sealed {
inline constexpr std::string_view kMagic = "LYN-AEAD";
inline constexpr std::uint8_t kVersion = 1;
// Recognition looks at the magic and the version byte.
inline constexpr std::size_t kRecognitionBytes = 9;
inline constexpr std::size_t kSaltBytes = 16;
// Magic, version, limits and salt: the first chunk's additional data.
inline constexpr std::size_t kBoundBytes = 33;
inline constexpr std::size_t kStreamHeaderBytes = 24;
// Everything before the first chunk.
inline constexpr std::size_t kHeadBytes = kBoundBytes + kStreamHeaderBytes;
inline constexpr std::size_t kChunkPlain = 65536;
// The tag byte and the authenticator each chunk adds.
inline constexpr std::size_t kChunkOverhead = 17;
inline constexpr std::size_t kChunkSealed = kChunkPlain + kChunkOverhead;
inline constexpr std::size_t kKeyBytes = 32;
}  // namespace sealed

// The key derivation's cost: passes over memory, and memory in KiB.
struct SealLimits {
    std::uint32_t ops = 0;
    std::uint32_t memory_kib = 0;

    std::uint64_t memory_bytes() const { return std::uint64_t{memory_kib} * 1024; }
    // Within what readers accept: 1 to 10 operations, 8 KiB to 1 GiB.
    bool acceptable() const { return ops >= 1 && ops <= 10 && memory_kib >= 8 && memory_kib <= 1048576; }
    friend bool operator==(const SealLimits&, const SealLimits&) = default;
};

// What writers use: about a second and 256 MiB on an ordinary machine.
inline constexpr std::uint32_t kSealOps = 3;
inline constexpr std::uint32_t kSealMemoryKiB = 262144;
inline constexpr SealLimits kWriterLimits{kSealOps, kSealMemoryKiB};

// What a key derivation is made from, besides the key: two streams with the
// same parameters share their derived key.
struct SealParams {
    SealLimits limits;
    std::array<unsigned char, sealed::kSaltBytes> salt{};
    friend bool operator==(const SealParams&, const SealParams&) = default;
};

// Everything before the first chunk, read.
struct SealedHead {
    SealParams params;
    std::array<unsigned char, sealed::kStreamHeaderBytes> stream_header{};
};

// How a reading's first bytes look.
enum class SealedKind {
    not_sealed,  // anything else: the old cipher's bytes
    sealed,      // the magic and version 1
    newer,       // the magic and a version above 1
    damaged,     // the magic and version 0, or nearly the magic
};

// Recognises a reading by its first 9 bytes (more are ignored): the magic
// and version 1 is sealed, the magic and a higher version newer; the magic
// and version 0, or 8 bytes that differ from the magic in 1 or 2 of them,
// damaged; anything else not sealed. A reading of fewer than 9 bytes is
// never a whole sealed stream: it counts as damaged when it begins like
// one (8 bytes within 2 of the magic, or 4 to 7 bytes equal to its
// beginning), else as not sealed, so that the old cipher's short messages
// read as they always did.
SealedKind recognise_sealed(std::string_view first);

// The result of sealed work, as callers report it.
enum class SealOutcome {
    ok,
    wrong_key_or_damaged,  // wrong key, failed chunk, cut short, damaged head, limits out of range
    newer_version,         // a version this program cannot read
    not_enough_memory,     // the derivation's memory does not fit, or the derivation failed
};

// Reads the head from a stream's first bytes (at least kHeadBytes of them
// for success): newer_version for a newer stream, wrong_key_or_damaged for
// anything not sealed, cut short or with limits readers do not accept.
SealOutcome read_sealed_head(std::string_view first, SealedHead& head);

// The 33 bound bytes of a version 1 stream with these parameters.
std::array<unsigned char, sealed::kBoundBytes> bound_bytes(const SealParams& params);

}  // namespace lyn
