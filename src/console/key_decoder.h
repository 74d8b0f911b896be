// Turns the bytes a terminal sends for the keyboard into key codes: plain
// bytes pass as they are, 127 becomes the erase key 8, and the escape
// sequences of function and cursor keys become 0 and the key's code.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace lyn {

class KeyDecoder {
public:
    using Keys = std::deque<unsigned char>;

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
