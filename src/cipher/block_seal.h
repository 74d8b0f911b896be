// Blocks of plain text that this run writes out and reads back itself
// (a long typed message kept beyond memory): each block sealed as a stream
// of its own, its header and one final chunk, under a random key made for
// this run only and kept in memory for secrets, and bound to its number so
// that blocks cannot change places. What is written out is never plain
// text, and a block that comes back changed is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/secret_memory.h"

namespace lyn {

class BlockSeal {
public:
    // The stream header and the final chunk's tag and authenticator.
    static constexpr std::size_t kOverhead = 24 + 17;

    // A fresh random key; the key is wiped when the seal ends.
    BlockSeal();

    // Seals `plain` as block `number` into `sealed`, which has room for
    // plain.size() + kOverhead bytes.
    void seal(std::uint64_t number, std::string_view plain, char* sealed);
    // Opens block `number` from `sealed` into `plain`, which has room for
    // sealed.size() - kOverhead bytes; false, with nothing kept in `plain`,
    // when it is not what this seal made under that number.
    [[nodiscard]] bool open(std::uint64_t number, std::string_view sealed, char* plain);

private:
    SecretBytes secret_;  // the key, then the state of the block's stream
};

}  // namespace lyn
