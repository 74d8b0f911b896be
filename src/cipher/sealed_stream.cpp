#include "cipher/sealed_stream.h"

#include <algorithm>
#include <cstring>

#include "cipher/sodium_ready.h"

namespace lyn {
namespace {

using namespace sealed;
using State = crypto_secretstream_xchacha20poly1305_state;

constexpr unsigned char kTagMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr unsigned char kTagFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
static_assert(crypto_secretstream_xchacha20poly1305_ABYTES == kChunkOverhead);
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == kStreamHeaderBytes);
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == kKeyBytes);
static_assert(crypto_pwhash_argon2id_SALTBYTES == kSaltBytes);

// The stack the library's stream steps may leave secrets on.
constexpr std::size_t kChunkStackBytes = 16 * 1024;

// Secret memory of a stream: its state, then a chunk's plain bytes.
constexpr std::size_t kPlainOffset = 64;
static_assert(sizeof(State) <= kPlainOffset);
constexpr std::size_t kSecretSize = kPlainOffset + kChunkPlain;

State* state_of(SecretBytes& secret) { return reinterpret_cast<State*>(secret.data()); }
unsigned char* plain_of(SecretBytes& secret) {
    return reinterpret_cast<unsigned char*>(secret.data() + kPlainOffset);
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

// ---- writing ----

SealedWriter::SealedWriter(const SealedKey& key)
    : secret_(kSecretSize),
      bound_(bound_bytes(key.params())),
      // The head and a chunk may wait together, and a chunk and the final
      // one after finish().
      out_(kHeadBytes + 2 * kChunkSealed) {
    // Sealing with no key would be a fault of the caller: it ends the
    // program rather than write a stream nobody can open.
    if (!key.derived() || !sodium_ready()) sodium_misuse();
    std::memcpy(out_.data(), bound_.data(), kBoundBytes);
    crypto_secretstream_xchacha20poly1305_init_push(state_of(secret_), out_.data() + kBoundBytes,
                                                    key.bytes());
    wipe_stack(kChunkStackBytes);  // the key went through the library's locals
    ready_ = kHeadBytes;
}

void SealedWriter::seal(const unsigned char* plain, std::size_t size, unsigned char tag) {
    unsigned long long sealed_size = 0;
    crypto_secretstream_xchacha20poly1305_push(state_of(secret_), out_.data() + ready_, &sealed_size, plain,
                                               size, first_ ? bound_.data() : nullptr,
                                               first_ ? kBoundBytes : 0, tag);
    wipe_stack(kChunkStackBytes);  // plain bytes of a last short block
    ready_ += static_cast<std::size_t>(sealed_size);
    first_ = false;
    chunk_waits_ = true;
}

std::size_t SealedWriter::push(std::string_view plain) {
    if (finished_ || chunk_waits_ || plain.empty()) return 0;
    // A whole chunk in the caller's bytes is sealed from there.
    if (held_ == 0 && plain.size() >= kChunkPlain) {
        seal(bytes_of(plain), kChunkPlain, kTagMessage);
        return kChunkPlain;
    }
    const std::size_t n = std::min(kChunkPlain - held_, plain.size());
    std::memcpy(plain_of(secret_) + held_, plain.data(), n);
    held_ += n;
    if (held_ == kChunkPlain) {
        seal(plain_of(secret_), kChunkPlain, kTagMessage);
        held_ = 0;
    }
    return n;
}

void SealedWriter::finish() {
    if (finished_) return;
    seal(plain_of(secret_), held_, kTagFinal);
    held_ = 0;
    finished_ = true;
    secret_ = SecretBytes();  // wiped: nothing more is sealed
}

std::string_view SealedWriter::pull() {
    const std::string_view ready(reinterpret_cast<const char*>(out_.data()), ready_);
    ready_ = 0;
    chunk_waits_ = false;
    return ready;
}

// ---- reading ----

SealedReader::SealedReader() : in_(kChunkSealed) {}

void SealedReader::fail(SealOutcome outcome) {
    state_ = State::failed;
    failure_ = outcome;
    secret_ = SecretBytes();  // wiped, with any plain bytes not yet pulled
    held_ = 0;
    plain_ready_ = 0;
    plain_waits_ = false;
}

std::size_t SealedReader::push(std::string_view bytes) {
    switch (state_) {
    case State::key: return 0;
    case State::failed: return bytes.size();
    case State::done:
        if (!bytes.empty()) fail(SealOutcome::wrong_key_or_damaged);
        return bytes.size();
    case State::head: {
        if (bytes.empty()) return 0;
        const std::size_t n = std::min(kHeadBytes - held_, bytes.size());
        std::memcpy(in_.data() + held_, bytes.data(), n);
        held_ += n;
        const std::string_view head(reinterpret_cast<const char*>(in_.data()), held_);
        // A newer or damaged stream is known by its first bytes.
        if (const SealedKind kind = held_ >= kRecognitionBytes ? recognise_sealed(head) : SealedKind::sealed;
            kind != SealedKind::sealed) {
            fail(kind == SealedKind::newer ? SealOutcome::newer_version : SealOutcome::wrong_key_or_damaged);
            return bytes.size();
        }
        if (held_ == kHeadBytes) {
            if (const SealOutcome o = read_sealed_head(head, head_); o != SealOutcome::ok) {
                fail(o);
                return bytes.size();
            }
            std::memcpy(bound_.data(), in_.data(), kBoundBytes);
            held_ = 0;
            state_ = State::key;
        }
        return n;
    }
    case State::chunks: break;
    }
    if (plain_waits_ || bytes.empty()) return 0;
    if (final_seen_) {  // bytes after the final chunk
        fail(SealOutcome::wrong_key_or_damaged);
        return bytes.size();
    }
    // A whole chunk in the caller's bytes is opened from there.
    if (held_ == 0 && bytes.size() >= kChunkSealed)
        return open_chunk(bytes_of(bytes), kChunkSealed) ? kChunkSealed : bytes.size();
    const std::size_t n = std::min(kChunkSealed - held_, bytes.size());
    std::memcpy(in_.data() + held_, bytes.data(), n);
    held_ += n;
    if (held_ == kChunkSealed) {
        held_ = 0;
        if (!open_chunk(in_.data(), kChunkSealed)) return bytes.size();
    }
    return n;
}

void SealedReader::open(const SealedKey& key) {
    if (state_ != State::key) return;
    if (!key.derived_for(head_.params)) return fail(SealOutcome::wrong_key_or_damaged);
    secret_ = SecretBytes(kSecretSize);
    const int started = crypto_secretstream_xchacha20poly1305_init_pull(
        state_of(secret_), head_.stream_header.data(), key.bytes());
    wipe_stack(kChunkStackBytes);  // the key went through the library's locals
    if (started != 0) return fail(SealOutcome::wrong_key_or_damaged);
    state_ = State::chunks;
}

bool SealedReader::open_chunk(const unsigned char* sealed, std::size_t size) {
    unsigned long long plain_size = 0;
    unsigned char tag = 0;
    const bool opened =
        size >= kChunkOverhead && crypto_secretstream_xchacha20poly1305_pull(
                                      state_of(secret_), plain_of(secret_), &plain_size, &tag, sealed, size,
                                      first_ ? bound_.data() : nullptr, first_ ? kBoundBytes : 0) == 0;
    wipe_stack(kChunkStackBytes);  // plain bytes of a last short block
    if (!opened || (tag != kTagMessage && tag != kTagFinal)) {
        fail(SealOutcome::wrong_key_or_damaged);
        return false;
    }
    first_ = false;
    final_seen_ = tag == kTagFinal;
    plain_ready_ = static_cast<std::size_t>(plain_size);
    plain_waits_ = plain_ready_ > 0;
    return true;
}

std::string_view SealedReader::pull() {
    if (!plain_waits_) return {};
    plain_waits_ = false;
    return {reinterpret_cast<const char*>(plain_of(secret_)), plain_ready_};
}

SealOutcome SealedReader::finish() {
    switch (state_) {
    case State::failed:
    case State::done: return failure_;
    case State::head:
    case State::key: fail(SealOutcome::wrong_key_or_damaged); return failure_;
    case State::chunks: break;
    }
    // What is held is the last chunk; with nothing held, the last chunk
    // opened must have been the final one.
    if (held_ > 0) {
        const std::size_t size = held_;
        held_ = 0;
        if (!open_chunk(in_.data(), size)) return failure_;
    }
    if (!final_seen_) {
        fail(SealOutcome::wrong_key_or_damaged);
        return failure_;
    }
    state_ = State::done;
    return SealOutcome::ok;
}

}  // namespace lyn
