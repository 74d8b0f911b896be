// A file's fixed-size byte buffer, allocated when the file is opened and
// left uninitialised, since it is always written before it is read.
#pragma once

#include <cstddef>
#include <memory>

namespace lyn {

class IoBuffer {
public:
    static constexpr std::size_t kSize = 256 * 1024;

    void allocate() {
        if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(kSize);
    }
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return bytes_ ? kSize : 0; }
    char& operator[](std::size_t i) { return bytes_[i]; }
    char operator[](std::size_t i) const { return bytes_[i]; }

private:
    std::unique_ptr<char[]> bytes_;
};

}  // namespace lyn
