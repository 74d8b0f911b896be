#include "files/secret_memory.h"

#include <alloca.h>
#include <cstring>
#include <new>
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace lyn {

void wipe_bytes(void* data, std::size_t size) noexcept {
    if (data != nullptr && size != 0) explicit_bzero(data, size);
}

[[gnu::noinline]] void wipe_stack(std::size_t bytes) noexcept {
    // This frame stands where the caller's callees stood; the room below it
    // is taken and zeroed, and the barrier keeps the zeroing from being
    // left out as a store to memory nobody reads.
    char* const below = static_cast<char*>(alloca(bytes));
    explicit_bzero(below, bytes);
    asm volatile("" : : "r"(below) : "memory");
}

void wipe_string(std::string& text) noexcept {
    // Every byte up to the capacity becomes part of the string first, so
    // that all of them may be written.
    text.resize(text.capacity());
    wipe_bytes(text.data(), text.size());
    text.clear();
}

bool same_secret(std::string_view a, std::string_view b) noexcept {
    // The library is set up before its first use (a no-op once done); the
    // lengths are no secret once both were typed.
    if (sodium_init() < 0) return false;
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

SecretBytes::SecretBytes(std::size_t size) {
    if (size == 0) return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t mapped = (size + page - 1) / page * page;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Both are best effort: a locked-memory limit too small for the pages,
    // or a kernel without the advice, leaves them as ordinary memory.
    (void)madvise(p, mapped, MADV_DONTDUMP);
    (void)mlock(p, mapped);
    bytes_ = static_cast<char*>(p);
    size_ = size;
    mapped_ = mapped;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void SecretBytes::release() noexcept {
    if (bytes_ == nullptr) return;
    wipe_bytes(bytes_, mapped_);
    (void)munlock(bytes_, mapped_);
    (void)munmap(bytes_, mapped_);
    bytes_ = nullptr;
    size_ = mapped_ = 0;
}

std::size_t SecretBuffer::append(std::string_view text) noexcept {
    const std::size_t n = text.size() < room() ? text.size() : room();
    std::memcpy(end(), text.data(), n);
    size_ += n;
    return n;
}

void SecretBuffer::erase(std::size_t at, std::size_t n) noexcept {
    if (at >= size_) return;
    if (n > size_ - at) n = size_ - at;
    std::memmove(bytes_.data() + at, bytes_.data() + at + n, size_ - at - n);
    size_ -= n;
    wipe_bytes(bytes_.data() + size_, n);
}

}  // namespace lyn
