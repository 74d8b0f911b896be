#include "cipher/block_seal.h"

#include "cipher/sodium_ready.h"

namespace lyn {
namespace {

using State = crypto_secretstream_xchacha20poly1305_state;

constexpr std::size_t kHeaderBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr std::size_t kKeyBytes = crypto_secretstream_xchacha20poly1305_KEYBYTES;
static_assert(BlockSeal::kOverhead == kHeaderBytes + crypto_secretstream_xchacha20poly1305_ABYTES);

// Secret memory of the seal: the key, then a block's stream state.
constexpr std::size_t kStateOffset = 64;
static_assert(kKeyBytes <= kStateOffset);

State* state_of(SecretBytes& secret) { return reinterpret_cast<State*>(secret.data() + kStateOffset); }
const unsigned char* key_of(const SecretBytes& secret) {
    return reinterpret_cast<const unsigned char*>(secret.data());
}

// The block's number as the chunk's additional data, little endian.
struct Number {
    unsigned char bytes[8];
    explicit Number(std::uint64_t n) {
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(n);
            n >>= 8;
        }
    }
};

}  // namespace

BlockSeal::BlockSeal() : secret_(kStateOffset + sizeof(State)) {
    // Without the library's random source there is no key to make: that
    // ends the program rather than seal with a predictable one.
    if (!sodium_ready()) sodium_misuse();
    crypto_secretstream_xchacha20poly1305_keygen(reinterpret_cast<unsigned char*>(secret_.data()));
}

void BlockSeal::seal(std::uint64_t number, std::string_view plain, char* sealed) {
    auto* const out = reinterpret_cast<unsigned char*>(sealed);
    const Number bound(number);
    crypto_secretstream_xchacha20poly1305_init_push(state_of(secret_), out, key_of(secret_));
    crypto_secretstream_xchacha20poly1305_push(
        state_of(secret_), out + kHeaderBytes, nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), bound.bytes, sizeof bound.bytes, crypto_secretstream_xchacha20poly1305_TAG_FINAL);
}

bool BlockSeal::open(std::uint64_t number, std::string_view sealed, char* plain) {
    if (sealed.size() < kOverhead) return false;
    const auto* const in = reinterpret_cast<const unsigned char*>(sealed.data());
    auto* const out = reinterpret_cast<unsigned char*>(plain);
    const Number bound(number);
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_init_pull(state_of(secret_), in, key_of(secret_)) != 0)
        return false;
    // The library checks the chunk before it writes any plain byte.
    if (crypto_secretstream_xchacha20poly1305_pull(state_of(secret_), out, nullptr, &tag, in + kHeaderBytes,
                                                   sealed.size() - kHeaderBytes, bound.bytes,
                                                   sizeof bound.bytes) != 0)
        return false;
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) return true;
    wipe_bytes(out, sealed.size() - kOverhead);
    return false;
}

}  // namespace lyn
