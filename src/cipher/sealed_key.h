// The key of a sealed stream, derived from the typed key with Argon2id for
// one salt and one pair of limits, and kept in secret memory. Deriving is a
// step of its own, about a second and 256 MiB with the writers' limits, so
// that callers can say so on the screen first and reuse a derived key for
// every stream with the same parameters; a ring of derived keys keeps a
// decoding to a fixed number of derivations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cipher/sealed_format.h"
#include "files/secret_memory.h"

namespace lyn {

// Answers whether `bytes` more of memory fit what this process may use.
using MemoryCheck = bool (*)(std::uint64_t bytes);

// Parameters for a new stream: `limits` and a fresh random salt.
SealParams fresh_seal_params(SealLimits limits = kWriterLimits);

class SealedKey {
public:
    SealedKey() = default;

    // Derives the key from `key`'s bytes exactly as given (the caller cuts
    // a key at 255 bytes) for `params`. Asks `fits` first whether the
    // derivation's memory fits. ok; wrong_key_or_damaged when the limits are
    // outside what readers accept (nothing is derived); not_enough_memory
    // when `fits` says no or the derivation fails. A key held before is
    // wiped first.
    [[nodiscard]] SealOutcome derive(std::string_view key, const SealParams& params, MemoryCheck fits);

    bool derived() const { return bytes_.size() == sealed::kKeyBytes; }
    // Whether this key serves a stream with `params`.
    bool derived_for(const SealParams& params) const { return derived() && params_ == params; }
    const SealParams& params() const { return params_; }
    // The 32 key bytes, for the stream's set-up.
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(bytes_.data()); }

private:
    SealParams params_{};
    SecretBytes bytes_;
};

// The keys a decoding has derived, at most kMostDerivations of them, each
// for other parameters: a candidate stream whose parameters match one is
// opened with it at no cost.
class SealedKeyRing {
public:
    static constexpr std::size_t kMostDerivations = 3;

    // The key derived for `params`, or nullptr.
    const SealedKey* find(const SealParams& params) const;
    // Whether another derivation may be made.
    bool may_derive() const { return attempts_ < kMostDerivations; }
    // Derivations tried so far (whatever their outcome).
    std::size_t attempts() const { return attempts_; }

    // Derives and keeps a key for `params`, which no held key serves, if
    // may_derive(); `key_out` points to it on ok. Refusals of the limits or
    // of `fits` do not count as derivations; a failed derivation does.
    [[nodiscard]] SealOutcome derive(std::string_view key, const SealParams& params, MemoryCheck fits,
                                     const SealedKey*& key_out);

private:
    std::array<SealedKey, kMostDerivations> keys_;
    std::size_t attempts_ = 0;
};

}  // namespace lyn
