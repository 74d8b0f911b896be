// A key, or any short text that is a secret: at most 255 bytes, kept in
// memory for secrets (secret_memory.h) and wiped whenever it is cleared,
// replaced or given back, so no copy of it stays behind in freed memory.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "files/secret_memory.h"

namespace lyn {

class SecretText {
public:
    static constexpr std::size_t kMost = 255;

    SecretText() : bytes_(kMost) {}
    // The first 255 bytes of `text`.
    explicit SecretText(std::string_view text) : SecretText() { assign(text); }
    SecretText(SecretText&& other) noexcept
        : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
    SecretText& operator=(SecretText&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    SecretText(const SecretText& other) : SecretText() { assign(other.view()); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }

    std::string_view view() const { return {bytes_.data(), size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void assign(std::string_view text) {
        clear();
        room();
        for (const char c : text.substr(0, kMost)) bytes_[size_++] = c;
    }
    // Appends a byte; false, with nothing kept, once 255 bytes are held.
    bool push_back(char c) {
        if (size_ == kMost) return false;
        room();
        bytes_[size_++] = c;
        return true;
    }
    // Keeps the first `n` bytes; the rest are wiped.
    void keep(std::size_t n) {
        if (n >= size_) return;
        wipe_bytes(bytes_.data() + n, size_ - n);
        size_ = n;
    }
    void clear() { keep(0); }

private:
    SecretBytes bytes_;

    // A text moved from has no memory left; it takes new memory when used.
    void room() {
        if (bytes_.size() == 0) bytes_ = SecretBytes(kMost);
    }
    std::size_t size_ = 0;
};

}  // namespace lyn
