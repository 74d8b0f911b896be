/*
 * Keeps a growing message as whole sealed blocks in a store followed by a window of plain bytes.
 * Position p lies in the store when it is below blocks_ * kBlock and in the window otherwise.
 * append() spills the window's first block when full, and tail() refills from the last one when
 * erasing runs short. The first failure stays in error_ and stops further appending and block
 * reading.
 */
#include "operations/typed_message.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace lyn {
namespace {

// All sealed blocks have this size, so block i starts at i * kSealedBlock in the store.
constexpr std::size_t kSealedBlock = TypedMessage::kBlock + BlockSeal::kOverhead;

// Just after the last byte 10 of the `n` bytes at `bytes`; none without one.
std::optional<std::size_t> after_last_line_end(const char* bytes, std::size_t n) {
    const void* lf = memrchr(bytes, 10, n);
    if (lf == nullptr) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
}

}  // namespace

TypedMessage::TypedMessage(int directory) : store_(directory), window_(kWindow) {}

bool TypedMessage::fail(int err) {
    // An errno of 0 becomes EIO, since error_ must be nonzero to count as a failure.
    if (error_ == 0) error_ = err != 0 ? err : EIO;
    return false;
}

bool TypedMessage::append(std::string_view bytes) {
    while (!bytes.empty()) {
        if (error_ != 0) return false;
        // Spills only when more bytes arrive: with 65536 held, 10 more leave 32768 after the spill
        // and then 32778.
        if (held_ == kWindow && !spill()) return false;
        const std::size_t n = std::min(bytes.size(), kWindow - held_);
        std::memcpy(window_.data() + held_, bytes.data(), n);
        held_ += n;
        bytes.remove_prefix(n);
    }
    return error_ == 0;
}

std::string_view TypedMessage::tail(std::size_t n) {
    n = std::min<std::uint64_t>(n, size());
    // One refill suffices for a short tail: with 1 byte held and 4 wanted, the window then holds
    // 32769.
    if (held_ < n && !refill()) return {};
    return {window_.data() + held_ - n, n};
}

void TypedMessage::drop(std::size_t n) {
    // Reaches only into the window, so tail() must have brought the bytes back first.
    n = std::min(n, held_);
    held_ -= n;
    wipe_bytes(window_.data() + held_, n);
}

std::uint64_t TypedMessage::line_start(std::uint64_t end) {
    const std::uint64_t base = blocks_ * kBlock;
    if (end > base) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(end - base, held_));
        if (const auto after = after_last_line_end(window_.data(), n)) return base + *after;
        end = base;
    }
    // Rounds up to include a partly covered block: end = 40000 starts at block 1 with 7232 bytes,
    // then takes block 0 whole.
    for (std::uint64_t block = end / kBlock + (end % kBlock != 0); block-- > 0;) {
        if (!open_block(block)) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(end - block * kBlock, kBlock));
        if (const auto after = after_last_line_end(opened_.data(), n)) return block * kBlock + *after;
    }
    return 0;
}

bool TypedMessage::spill() {
    if (sealed_.empty()) sealed_.resize(kSealedBlock);
    if (!seal_) seal_.emplace();
    seal_->seal(blocks_, std::string_view(window_.data(), kBlock), sealed_.data());
    if (!store_.append(std::string_view(sealed_.data(), sealed_.size()))) return fail(store_.error());
    // Counted only once stored; a failed append leaves the window as it was.
    ++blocks_;
    held_ -= kBlock;
    std::memmove(window_.data(), window_.data() + kBlock, held_);
    wipe_bytes(window_.data() + held_, kBlock);
    return true;
}

bool TypedMessage::refill() {
    if (blocks_ == 0 || held_ > kWindow - kBlock) return fail(EINVAL);
    if (!read_sealed(blocks_ - 1)) return false;
    // Makes room for the older block in front; a failed opening moves the bytes back and wipes the
    // rest.
    std::memmove(window_.data() + kBlock, window_.data(), held_);
    if (!seal_->open(blocks_ - 1, std::string_view(sealed_.data(), sealed_.size()), window_.data())) {
        std::memmove(window_.data(), window_.data() + kBlock, held_);
        wipe_bytes(window_.data() + held_, kBlock);
        return fail(EBADMSG);
    }
    --blocks_;
    held_ += kBlock;
    // The cut keeps the store at exactly blocks_ sealed blocks, so the next spill lands at its
    // proper place.
    if (!store_.cut(blocks_ * kSealedBlock)) return fail(store_.error());
    return true;
}

bool TypedMessage::read_sealed(std::uint64_t block) {
    if (error_ != 0) return false;
    if (sealed_.empty()) sealed_.resize(kSealedBlock);
    if (!store_.read_at(block * kSealedBlock, sealed_.data(), sealed_.size())) return fail(store_.error());
    return true;
}

bool TypedMessage::open_block(std::uint64_t block) {
    if (!read_sealed(block)) return false;
    if (opened_.size() == 0) opened_ = SecretBytes(kBlock);
    // seal_ exists for any block below blocks_, as spill() makes it before counting one.
    if (!seal_->open(block, std::string_view(sealed_.data(), sealed_.size()), opened_.data()))
        return fail(EBADMSG);
    return true;
}

}  // namespace lyn
