/*
 * Splits one run of bytes by offset: those below kInMemory stay in memory_, the rest go to a file
 * without a name. append fills the memory before it opens the file, read_at joins the two, and cut
 * shortens both from the end. size_ marks where valid bytes stop; after a first failure append
 * takes no more.
 */
#include "files/private_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "files/background_writer.h"
#include "files/temporary.h"

namespace lyn {

PrivateStore::PrivateStore(int directory) : directory_(directory) {}

bool PrivateStore::fail(int err) {
    if (error_ == 0) error_ = err;
    return false;
}

bool PrivateStore::append(std::string_view bytes) {
    if (error_ != 0) return false;
    if (size_ < kInMemory && !bytes.empty()) {
        if (memory_.size() == 0) memory_ = SecretBytes(kInMemory);
        const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(kInMemory - size_));
        std::memcpy(memory_.data() + size_, bytes.data(), n);
        size_ += n;
        bytes.remove_prefix(n);
    }
    if (bytes.empty()) return true;
    if (spill_.get() < 0) {
        int err = 0;
        spill_ = create_private_file(directory_, err);
        if (spill_.get() < 0) return fail(err);
    }
    // The spill holds everything past the first MiB, at offset size - 1 MiB.
    const off_t at = static_cast<off_t>(size_ - kInMemory);
    // ftruncate in cut leaves the file offset where it was, so without this seek the next write
    // would land past the new end and leave a gap of zeros.
    if (lseek(spill_.get(), at, SEEK_SET) != at) return fail(errno);
    if (const int err = write_fully(spill_.get(), bytes.data(), bytes.size()); err != 0) return fail(err);
    size_ += bytes.size();
    return true;
}

bool PrivateStore::cut(std::uint64_t size) {
    if (size >= size_) return error_ == 0;
    if (size < kInMemory && memory_.size() != 0) {
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kInMemory));
        wipe_bytes(memory_.data() + size, end - static_cast<std::size_t>(size));
    }
    if (spill_.get() >= 0 && size_ > kInMemory) {
        // Cut to 1 MiB + 4, the file keeps 4 bytes; cut to 5, it keeps none but stays open for
        // later appends.
        const std::uint64_t keep = size > kInMemory ? size - kInMemory : 0;
        if (ftruncate(spill_.get(), static_cast<off_t>(keep)) != 0) return fail(errno);
    }
    size_ = size;
    return error_ == 0;
}

bool PrivateStore::read_at(std::uint64_t at, char* dst, std::size_t n) {
    // Testing `at` first keeps size_ - at from wrapping around.
    if (at > size_ || n > size_ - at) return fail(EINVAL);
    if (at < kInMemory) {
        const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, kInMemory - at));
        std::memcpy(dst, memory_.data() + at, m);
        dst += m;
        at += m;
        n -= m;
    }
    while (n > 0) {
        const ssize_t got = pread(spill_.get(), dst, n, static_cast<off_t>(at - kInMemory));
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 bytes means the file is shorter than size_ says.
        if (got <= 0) return fail(got < 0 ? errno : EIO);
        dst += got;
        at += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace lyn
