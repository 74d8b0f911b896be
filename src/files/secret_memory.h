// Memory for keys and plain text: pages of its own, locked in RAM where
// RLIMIT_MEMLOCK allows (it works on where it does not), left out of core
// dumps, and wiped before they are given back.
#pragma once

#include <cstddef>
#include <string>

namespace lyn {

// Zeroes `size` bytes at `data` in a way the compiler cannot leave out.
void wipe_bytes(void* data, std::size_t size) noexcept;

// Zeroes a string's whole buffer, as far as its capacity, and empties it.
void wipe_string(std::string& text) noexcept;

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

}  // namespace lyn
