// A file's fixed-size byte buffer, allocated when the file is opened. Plain
// text passes through it, so it lives in memory for secrets: locked where
// allowed, out of core dumps and wiped when it is given back.
#pragma once

#include <cstddef>

#include "files/secret_memory.h"

namespace lyn {

class IoBuffer {
public:
    static constexpr std::size_t kSize = 256 * 1024;

    void allocate() {
        if (bytes_.size() == 0) bytes_ = SecretBytes(kSize);
    }
    char* data() { return bytes_.data(); }
    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    char& operator[](std::size_t i) { return bytes_[i]; }
    char operator[](std::size_t i) const { return bytes_[i]; }

private:
    SecretBytes bytes_;
};

}  // namespace lyn
