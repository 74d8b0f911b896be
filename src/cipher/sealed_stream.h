// The sealed stream, both ways, a piece at a time, so that callers keep
// their own loops, progress and flat memory: push bytes in, pull what is
// ready, and finish with the final check. The chunking is the stream's own,
// whatever pieces the caller pushes. Keys, the stream state and the plain
// text of a chunk stay in secret memory and are wiped when the stream ends.
//
//   SealedWriter w(key);                  // the head is ready at once
//   for (each piece) while (!piece.empty()) {
//       piece.remove_prefix(w.push(piece));
//       emit(w.pull());
//   }
//   w.finish();
//   emit(w.pull());
//
// The reader is driven the same way with the sealed bytes from the first:
// when needs_key() it waits for open() with a key derived for head().params;
// finish() gives the outcome, which is ok only for the whole stream, checked
// to its final tag. Plain bytes are handed out a chunk at a time as each
// chunk proves sound, before the stream's end is known.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "cipher/sealed_format.h"
#include "cipher/sealed_key.h"
#include "files/secret_memory.h"

namespace lyn {

class SealedWriter {
public:
    // Starts a stream with `key`, which must be derived, and its
    // parameters.
    explicit SealedWriter(const SealedKey& key);

    // Takes plain bytes, up to the end of the current chunk, and returns how
    // many it took; a chunk that fills is sealed at once. Takes none while a
    // sealed chunk waits to be pulled.
    std::size_t push(std::string_view plain);
    // Ends the stream: seals what is held as the final chunk (empty when
    // the plain text was empty or a multiple of the chunk size).
    void finish();
    // The sealed bytes ready since the last pull (the head first); empty
    // when there are none. Valid until the next call.
    std::string_view pull();

private:
    void seal(const unsigned char* plain, std::size_t size, unsigned char tag);

    SecretBytes secret_;  // the stream state, then the chunk being filled
    std::size_t held_ = 0;
    bool first_ = true;
    bool finished_ = false;
    std::array<unsigned char, sealed::kBoundBytes> bound_{};
    std::vector<unsigned char> out_;  // sealed bytes, not yet pulled
    std::size_t ready_ = 0;
    bool chunk_waits_ = false;
};

class SealedReader {
public:
    SealedReader();

    // Takes sealed bytes, from the stream's first on, up to the end of the
    // head or of the current chunk, and returns how many it took; a chunk
    // that completes is opened at once. Takes none while needs_key() or
    // while plain bytes wait to be pulled; after a failure takes everything
    // and keeps nothing.
    std::size_t push(std::string_view bytes);
    // True once the head has been read and is sound: open() comes next.
    bool needs_key() const { return state_ == State::key; }
    // The head, once needs_key() has been true.
    const SealedHead& head() const { return head_; }
    // Opens the chunks with `key`, which must be derived for
    // head().params (else the stream fails as wrong_key_or_damaged).
    void open(const SealedKey& key);
    // The plain bytes of the last chunk opened, once; valid until the next
    // call.
    std::string_view pull();
    // The final check, at the end of the sealed bytes: opens what is held
    // as the last chunk (pull its bytes after) and gives the outcome: ok
    // only when every chunk opened and the last, and only the last, was
    // final.
    SealOutcome finish();
    // The outcome so far: ok while nothing has failed.
    SealOutcome outcome() const { return failure_; }

private:
    enum class State { head, key, chunks, done, failed };

    void fail(SealOutcome outcome);
    bool open_chunk(const unsigned char* sealed, std::size_t size);

    State state_ = State::head;
    SealOutcome failure_ = SealOutcome::ok;
    SealedHead head_{};
    std::array<unsigned char, sealed::kBoundBytes> bound_{};
    SecretBytes secret_;             // the stream state, then a chunk's plain bytes
    std::vector<unsigned char> in_;  // sealed bytes of the head or chunk being filled
    std::size_t held_ = 0;
    std::size_t plain_ready_ = 0;
    bool plain_waits_ = false;
    bool first_ = true;
    bool final_seen_ = false;
};

}  // namespace lyn
