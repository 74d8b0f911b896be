/*
 * Drives a SealedWriter or SealedReader over a whole stream in memory. Both directions cut their
 * input with one helper, offer each piece until it is taken whole, gather output along the way,
 * and pull once more after finish(). Reading pauses when the reader asks for a key, which a
 * callback picks from the stream's head; the callers differ only in that callback.
 */
#include "support/sealed_samples.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace lyn::test {
namespace {

// Hands `bytes` to `take` in pieces of the given sizes (cycled), each
// piece until it is taken whole.
void in_pieces(std::string_view bytes, const std::vector<std::size_t>& pieces,
               const std::function<void(std::string_view)>& take) {
    for (std::size_t i = 0; !bytes.empty(); ++i) {
        // A size of 0 counts as 1, so the loop always moves on. With sizes {3, 0}, five bytes go
        // out as 3, 1 and 1.
        const std::size_t n =
            pieces.empty() ? bytes.size() : std::max<std::size_t>(1, pieces[i % pieces.size()]);
        take(bytes.substr(0, n));
        // substr() shortens a piece at the end by itself, but remove_prefix() must not be given
        // more than is left.
        bytes.remove_prefix(std::min(n, bytes.size()));
    }
}

}  // namespace

Opened open_stream(std::string_view stream, const std::vector<std::size_t>& pieces,
                   const std::function<const SealedKey*(const SealedHead&)>& key_for) {
    Opened opened;
    SealedReader reader;
    bool no_key = false;
    in_pieces(stream, pieces, [&](std::string_view piece) {
        while (!piece.empty() && !no_key) {
            piece.remove_prefix(reader.push(piece));
            if (reader.needs_key()) {
                opened.derived = true;
                const SealedKey* key = key_for(reader.head());
                no_key = key == nullptr;
                // Leaves only this piece; `no_key` makes the later ones fall through, and finish()
                // below still gives the outcome.
                if (no_key) return;
                reader.open(*key);
            }
            opened.plain += reader.pull();
        }
    });
    opened.outcome = reader.finish();
    opened.plain += reader.pull();
    return opened;
}

SealedKey cheap_key(std::string_view key, SealLimits limits) {
    SealedKey derived;
    if (derived.derive(key, fresh_seal_params(limits), any_memory_fits) != SealOutcome::ok) {
        std::fputs("cheap_key: the key derivation failed\n", stderr);
        std::abort();
    }
    return derived;
}

std::string seal_with(const SealedKey& key, std::string_view plain, const std::vector<std::size_t>& pieces) {
    SealedWriter writer(key);
    // Pulled before any push, since an empty `plain` never reaches the lambda.
    std::string stream(writer.pull());
    in_pieces(plain, pieces, [&](std::string_view piece) {
        while (!piece.empty()) {
            piece.remove_prefix(writer.push(piece));
            stream += writer.pull();
        }
    });
    writer.finish();
    stream += writer.pull();
    return stream;
}

std::string seal_text(std::string_view key, std::string_view plain, const std::vector<std::size_t>& pieces) {
    return seal_with(cheap_key(key), plain, pieces);
}

Opened open_text(std::string_view key, std::string_view stream, const std::vector<std::size_t>& pieces) {
    // Outlives the callback, because the reader opens with the returned pointer after the callback
    // has ended.
    SealedKey derived;
    return open_stream(stream, pieces, [&](const SealedHead& head) -> const SealedKey* {
        // Only cheap limits are derived here; a test's changed limits stay
        // small.
        if (head.params.limits.memory_kib > 1024) return nullptr;
        return derived.derive(key, head.params, any_memory_fits) == SealOutcome::ok ? &derived : nullptr;
    });
}

Opened open_with(const SealedKey& key, std::string_view stream, const std::vector<std::size_t>& pieces) {
    return open_stream(stream, pieces, [&](const SealedHead&) { return &key; });
}

}  // namespace lyn::test
