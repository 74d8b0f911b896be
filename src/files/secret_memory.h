// Memory for keys and plain text: pages of its own, locked in RAM where
// RLIMIT_MEMLOCK allows (it works on where it does not), left out of core
// dumps, and wiped before they are given back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lyn {

// Zeroes `size` bytes at `data` in a way the compiler cannot leave out.
void wipe_bytes(void* data, std::size_t size) noexcept;

// Zeroes a string's whole buffer, as far as its capacity, and empties it.
void wipe_string(std::string& text) noexcept;

// Zeroes `bytes` of the stack just below the caller's frame: where the
// frames of the functions it has just called stood. Called after the
// library's key derivation and stream steps, which leave key and plain-text
// bytes in their locals, and after each operation, so that nothing secret
// outlives its use on the stack.
void wipe_stack(std::size_t bytes) noexcept;
inline constexpr std::size_t kCryptoStackBytes = 64 * 1024;

// Whether two secrets hold the same bytes, compared by the cryptographic
// library in a time that tells nothing of where they differ.
bool same_secret(std::string_view a, std::string_view b) noexcept;

// Wipes a string that carried plain text when it goes out of scope.
class WipedOnExit {
public:
    explicit WipedOnExit(std::string& text) : text_(text) {}
    ~WipedOnExit() { wipe_string(text_); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    std::string& text_;
};

class SecretBytes {
public:
    SecretBytes() = default;
    // `size` bytes, zeroed; throws std::bad_alloc when no memory is left.
    explicit SecretBytes(std::size_t size);
    ~SecretBytes() { release(); }
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    char* data() { return bytes_; }
    const char* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    char& operator[](std::size_t i) { return bytes_[i]; }
    char operator[](std::size_t i) const { return bytes_[i]; }

    // Zeroes every byte now; the memory stays.
    void wipe() noexcept { wipe_bytes(bytes_, size_); }

private:
    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;

    void release() noexcept;
};

// A byte buffer of fixed capacity in memory for secrets, for text on its
// way between the terminal and the program (typed keys, shown plain text):
// bytes taken out are wiped at once.
class SecretBuffer {
public:
    explicit SecretBuffer(std::size_t capacity) : bytes_(capacity) {}

    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t room() const { return bytes_.size() - size_; }
    // Where the next bytes go, for a read(2) straight into the buffer; then
    // `grow` by what was read.
    char* end() { return bytes_.data() + size_; }
    void grow(std::size_t n) { size_ += n; }

    // Appends as much of `text` as there is room for; returns how much.
    std::size_t append(std::string_view text) noexcept;
    void push_back(char c) {
        if (size_ < bytes_.size()) bytes_[size_++] = c;
    }
    // Removes `n` bytes from `at` on; the bytes freed at the end are wiped.
    void erase(std::size_t at, std::size_t n) noexcept;
    void clear() noexcept { erase(0, size_); }

private:
    SecretBytes bytes_;
    std::size_t size_ = 0;
};

}  // namespace lyn
