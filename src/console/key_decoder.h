// Turns the bytes a terminal sends for the keyboard into key codes: plain
// bytes pass as they are, 127 becomes the erase key 8, and the escape
// sequences of function and cursor keys become 0 and the key's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/secret_memory.h"

namespace lyn {

// Keys decoded and not yet taken. They are what the user types (a key, a
// message's plain text), so they are kept in memory for secrets and wiped
// as they are taken. Keys beyond its room are dropped; the terminal is read
// only when it is empty.
class KeyQueue {
public:
    static constexpr std::size_t kRoom = 64 * 1024;

    KeyQueue() : keys_(kRoom) {}
    void push_back(unsigned char key) {
        if (keys_.room() == 0 && head_ > 0) {
            keys_.erase(0, head_);
            head_ = 0;
        }
        keys_.push_back(static_cast<char>(key));
    }
    bool empty() const { return head_ == keys_.size(); }
    std::size_t size() const { return keys_.size() - head_; }
    unsigned char front() const { return static_cast<unsigned char>(keys_.data()[head_]); }
    void pop_front() {
        if (++head_ == keys_.size()) {
            keys_.clear();
            head_ = 0;
        }
    }
    const unsigned char* begin() const {
        return reinterpret_cast<const unsigned char*>(keys_.data()) + head_;
    }
    const unsigned char* end() const {
        return reinterpret_cast<const unsigned char*>(keys_.data()) + keys_.size();
    }

private:
    SecretBuffer keys_;
    std::size_t head_ = 0;
};

class KeyDecoder {
public:
    using Keys = KeyQueue;

    // Takes one byte; any keys it completes are appended to `out`.
    void feed(unsigned char byte, Keys& out);
    // No byte followed in time: a lone ESC is the Escape key. A sequence
    // already under way keeps waiting.
    void timeout(Keys& out);
    // Keyboard input has ended: a lone ESC is the Escape key, a sequence
    // cut off gives nothing.
    void finish(Keys& out);

    bool lone_escape() const { return state_ == State::escape; }

    // The key code of a complete sequence without its ESC ("OP", "[11~",
    // "[[A"), or 0 when it is no known key.
    static unsigned char lookup(const std::string& sequence);

private:
    enum class State : std::uint8_t { ground, escape, csi, csi_bracket, ss3 };
    State state_ = State::ground;
    std::string sequence_;

    void complete(Keys& out);
};

}  // namespace lyn
