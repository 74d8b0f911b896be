// Bytes that only this run can reach, kept to be read again: the first MiB
// in memory for secrets, the rest in a temporary file of mode 0600 that
// never has a name (or loses it at once where the file system cannot make
// it unnamed), held by its descriptor. What another user can write (a file
// in a shared directory) is read once into a store; everything that must
// not change after it was checked is read again from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/secret_memory.h"
#include "files/unique_fd.h"

namespace lyn {

class PrivateStore {
public:
    static constexpr std::size_t kInMemory = std::size_t{1} << 20;

    // Spills beyond the first MiB into the directory `directory` (a
    // descriptor, or AT_FDCWD).
    explicit PrivateStore(int directory);
    PrivateStore(const PrivateStore&) = delete;
    PrivateStore& operator=(const PrivateStore&) = delete;

    // Appends `bytes`; false, with the first errno kept, once anything has
    // failed.
    bool append(std::string_view bytes);
    // Keeps the first `size` bytes (no more than there are).
    bool cut(std::uint64_t size);
    void clear() { (void)cut(0); }
    std::uint64_t size() const { return size_; }
    int error() const { return error_; }

    // Copies `n` bytes from offset `at` (all within the store) to `dst`.
    [[nodiscard]] bool read_at(std::uint64_t at, char* dst, std::size_t n);

    // Hands the bytes from `at` to the end to `piece(std::string_view)` in
    // order, a piece at a time (pieces read from the file pass through a
    // buffer in memory for secrets); false after a read failure.
    template <class Piece>
    [[nodiscard]] bool read_all(Piece&& piece, std::uint64_t at = 0) {
        while (at < size_ && at < kInMemory) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kInMemory) - at);
            piece(std::string_view(memory_.data() + at, n));
            at += n;
        }
        SecretBytes buffer;
        while (at < size_) {
            if (buffer.size() == 0) buffer = SecretBytes(kReadPiece);
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - at, kReadPiece));
            if (!read_at(at, buffer.data(), n)) return false;
            piece(std::string_view(buffer.data(), n));
            at += n;
        }
        return true;
    }

private:
    static constexpr std::size_t kReadPiece = 64 * 1024;

    int directory_;
    SecretBytes memory_;  // the first MiB, allocated with the first byte
    UniqueFd spill_;      // the rest, opened with the first byte beyond it
    std::uint64_t size_ = 0;
    int error_ = 0;

    bool fail(int err);
};

}  // namespace lyn
