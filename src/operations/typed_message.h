// A message typed at the keyboard, kept until it is enciphered whole, so
// that the erase key can take its last bytes back. Its memory stays flat
// whatever its size: the newest bytes in memory for secrets (the window),
// older whole blocks sealed under this run's own key (cipher/block_seal.h)
// into a private store (files/private_store.h: the first MiB in memory,
// the rest in a file without a name). Taking back past the window's start
// opens the last block into the window again and cuts it from the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cipher/block_seal.h"
#include "files/private_store.h"
#include "files/secret_memory.h"

namespace lyn {

class TypedMessage {
public:
    static constexpr std::size_t kBlock = 32 * 1024;
    // Twice a block: after a block goes out or comes back, half a window of
    // typing or erasing passes before the next, however the two alternate.
    static constexpr std::size_t kWindow = 2 * kBlock;
    // The longest character the erase key takes back: four bytes of UTF-8.
    static constexpr std::size_t kLongestCharacter = 4;

    // Blocks beyond the store's memory go to an unnamed file in the
    // directory `directory` (a descriptor, or AT_FDCWD).
    explicit TypedMessage(int directory);

    std::uint64_t size() const { return blocks_ * kBlock + held_; }
    bool empty() const { return size() == 0; }
    // The errno of the first failure of the store (0 while none): what was
    // written out could not be written or read back whole.
    int error() const { return error_; }

    // Appends `bytes`; false once anything has failed.
    bool append(std::string_view bytes);
    // The last min(n, size()) bytes, n at most kLongestCharacter, valid
    // until the next change; empty after a failure.
    std::string_view tail(std::size_t n);
    // Takes back the last `n` bytes (at most what tail() just gave).
    void drop(std::size_t n);

    // Where the line that ends at `end` starts: just after the last byte 10
    // before `end`, or 0. Blocks written out are opened to look through
    // them; 0 after a failure.
    std::uint64_t line_start(std::uint64_t end);
    // Hands the bytes from `from` to the end to `piece(std::string_view)`
    // in order, a block at a time; false after a failure.
    template <class Piece>
    [[nodiscard]] bool read_from(std::uint64_t from, Piece&& piece) {
        for (std::uint64_t block = from / kBlock; block < blocks_; ++block) {
            if (!open_block(block)) return false;
            const std::size_t skip = block == from / kBlock ? static_cast<std::size_t>(from % kBlock) : 0;
            piece(std::string_view(opened_.data() + skip, kBlock - skip));
        }
        const std::uint64_t base = blocks_ * kBlock;
        const std::size_t skip = from > base ? static_cast<std::size_t>(from - base) : 0;
        if (skip < held_) piece(std::string_view(window_.data() + skip, held_ - skip));
        return error_ == 0;
    }

private:
    PrivateStore store_;
    std::optional<BlockSeal> seal_;  // made with the first block written out
    SecretBytes window_;             // the newest bytes, after blocks_ whole blocks
    SecretBytes opened_;             // a block opened to be read, not kept
    std::vector<char> sealed_;       // one sealed block on its way out or in
    std::uint64_t blocks_ = 0;       // whole blocks in the store
    std::size_t held_ = 0;           // bytes in the window
    int error_ = 0;

    bool fail(int err);
    // The window's first block out to the store, sealed.
    bool spill();
    // The store's last block back into the window's start.
    bool refill();
    // Block `block` from the store into opened_.
    bool open_block(std::uint64_t block);
    bool read_sealed(std::uint64_t block);
};

}  // namespace lyn
