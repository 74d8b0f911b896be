#include "console/key_decoder.h"

#include <string_view>

namespace lyn {
namespace {

constexpr unsigned char kEsc = 27;
constexpr std::size_t kLongestKnown = 8;

struct KnownKey {
    std::string_view sequence;  // without the leading ESC
    unsigned char code;         // PC scan code, delivered after a 0
};

// clang-format off
// xterm, VT220 and Linux console forms of the keys we know.
constexpr KnownKey kKnownKeys[] = {
    {"OP", 59},   {"[11~", 59}, {"[[A", 59},  // F1
    {"OQ", 60},   {"[12~", 60}, {"[[B", 60},  // F2
    {"OR", 61},   {"[13~", 61}, {"[[C", 61},  // F3
    {"OS", 62},   {"[14~", 62}, {"[[D", 62},  // F4
    {"[15~", 63}, {"[[E", 63},                // F5
    {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68},  // F6-F10
    {"[23~", 133}, {"[24~", 134},             // F11, F12
    {"[H", 71},   {"OH", 71},   {"[1~", 71},  {"[7~", 71},  // Home
    {"[A", 72},   {"OA", 72},                 // Up
    {"[5~", 73},                              // PgUp
    {"[D", 75},   {"OD", 75},                 // Left
    {"[C", 77},   {"OC", 77},                 // Right
    {"[F", 79},   {"OF", 79},   {"[4~", 79},  {"[8~", 79},  // End
    {"[B", 80},   {"OB", 80},                 // Down
    {"[6~", 81},                              // PgDn
    {"[2~", 82},                              // Insert
    {"[3~", 83},                              // Delete
};
// clang-format on

bool is_parameter_or_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

unsigned char KeyDecoder::lookup(const std::string& sequence) {
    for (const KnownKey& key : kKnownKeys)
        if (key.sequence == sequence) return key.code;
    return 0;
}

void KeyDecoder::complete(Keys& out) {
    if (const unsigned char code = lookup(sequence_); code != 0) {
        out.push_back(0);
        out.push_back(code);
    }
    sequence_.clear();
    state_ = State::ground;
}

void KeyDecoder::feed(unsigned char byte, Keys& out) {
    switch (state_) {
    case State::ground:
        if (byte == kEsc) {
            state_ = State::escape;
        } else {
            out.push_back(byte == 127 ? 8 : byte);
        }
        return;
    case State::escape:
        if (byte == '[') {
            state_ = State::csi;
            sequence_.assign(1, '[');
        } else if (byte == 'O') {
            state_ = State::ss3;
            sequence_.assign(1, 'O');
        } else {
            out.push_back(kEsc);  // Alt-x and the like: ESC, then the byte
            state_ = State::ground;
            feed(byte, out);
        }
        return;
    case State::csi:
    case State::csi_bracket:  // ESC [ [ takes parameters like ESC [
        if (byte == '[' && sequence_ == "[") {
            state_ = State::csi_bracket;
            sequence_ += '[';
            return;
        }
        if (is_parameter_or_intermediate(byte)) {
            // An overlong sequence is no key we know; keep it short.
            if (sequence_.size() < kLongestKnown)
                sequence_ += static_cast<char>(byte);
            else
                sequence_[0] = '?';
            return;
        }
        if (is_final(byte)) {
            sequence_ += static_cast<char>(byte);
            complete(out);
            return;
        }
        // A byte that cannot belong to a sequence ends it unrecognised and
        // counts as a key of its own.
        sequence_.clear();
        state_ = State::ground;
        feed(byte, out);
        return;
    case State::ss3:
        sequence_ += static_cast<char>(byte);
        complete(out);
        return;
    }
}

void KeyDecoder::timeout(Keys& out) {
    if (state_ == State::escape) {
        out.push_back(kEsc);
        state_ = State::ground;
    }
}

void KeyDecoder::finish(Keys& out) {
    timeout(out);
    sequence_.clear();
    state_ = State::ground;
}

}  // namespace lyn
