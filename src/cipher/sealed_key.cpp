#include "cipher/sealed_key.h"

#include <utility>

#include "cipher/sodium_ready.h"

namespace lyn {
namespace {

bool always_fits(std::uint64_t) { return true; }

}  // namespace

SealParams fresh_seal_params(SealLimits limits) {
    SealParams params;
    params.limits = limits;
    // Without the library's random source there is no salt to give: that
    // ends the program rather than seal with a predictable one.
    if (!sodium_ready()) sodium_misuse();
    randombytes_buf(params.salt.data(), params.salt.size());
    return params;
}

SealOutcome SealedKey::derive(std::string_view key, const SealParams& params, MemoryCheck fits) {
    bytes_ = SecretBytes();
    if (!params.limits.acceptable()) return SealOutcome::wrong_key_or_damaged;
    if (!fits(params.limits.memory_bytes()) || !sodium_ready()) return SealOutcome::not_enough_memory;
    SecretBytes out(sealed::kKeyBytes);
    // The library wants a pointer even for an empty key.
    static const char empty = 0;
    const char* const passwd = key.empty() ? &empty : key.data();
    const int derived =
        crypto_pwhash(reinterpret_cast<unsigned char*>(out.data()), out.size(), passwd, key.size(),
                      params.salt.data(), params.limits.ops,
                      static_cast<std::size_t>(params.limits.memory_bytes()), crypto_pwhash_ALG_ARGON2ID13);
    wipe_stack(kCryptoStackBytes);  // the derivation's last hashes, the key among them
    if (derived != 0) return SealOutcome::not_enough_memory;
    params_ = params;
    bytes_ = std::move(out);
    return SealOutcome::ok;
}

const SealedKey* SealedKeyRing::find(const SealParams& params) const {
    for (std::size_t i = 0; i < attempts_; ++i)
        if (keys_[i].derived_for(params)) return &keys_[i];
    return nullptr;
}

SealOutcome SealedKeyRing::derive(std::string_view key, const SealParams& params, MemoryCheck fits,
                                  const SealedKey*& key_out) {
    key_out = find(params);
    if (key_out != nullptr) return SealOutcome::ok;
    if (!params.limits.acceptable() || !may_derive()) return SealOutcome::wrong_key_or_damaged;
    if (!fits(params.limits.memory_bytes())) return SealOutcome::not_enough_memory;
    SealedKey& slot = keys_[attempts_++];
    const SealOutcome outcome = slot.derive(key, params, always_fits);
    if (outcome == SealOutcome::ok) key_out = &slot;
    return outcome;
}

}  // namespace lyn
