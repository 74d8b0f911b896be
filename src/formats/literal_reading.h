// The literal reading of an armour, as earlier versions read it: from its
// opening line (the first line that begins with "---"), whose last three
// characters are the type tag, every following line of up to 255
// characters up to the closing rule (64 dashes exactly) or the end of the
// file; an empty line is replaced by the line after it; of each line the
// groups of four characters that start before its end, at most 20, each
// giving the value of its digits. Its digits left untaken (past the 80th
// character, or a lone last character) are noted: the reading is kept only
// when there are none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/input_file.h"
#include "files/numbers.h"
#include "formats/armour.h"

namespace lyn {

inline constexpr std::size_t kFullLine = kGroupWidth * kGroupsPerLine;

constexpr bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a group: its decimal digits in order, every other byte
// dropped.
inline unsigned group_value(const char* group, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned d = static_cast<unsigned char>(group[i]) - static_cast<unsigned>('0');
        value = d < 10 ? value * 10 + d : value;
    }
    return value;
}

// The type tag: the opening line's last three characters once its
// trailing blanks and tabs are left out (a mail program may add them).
inline std::string_view tag_of(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line.substr(line.size() - std::min<std::size_t>(line.size(), 3));
}

// Reads the next line, if there is one: its first 255 characters into
// `line`, and all of it in pieces to `piece`. True when a digit stands past
// the 80th character, where no group starts.
template <class Piece>
bool read_literal_line(InputFile& in, std::string& line, Piece&& piece) {
    line.clear();
    if (in.at_end()) return false;
    std::uint64_t length = 0;
    bool late_digit = false;
    in.read_line_pieces([&](std::string_view bytes) {
        if (line.size() < kMaxString) line.append(bytes.substr(0, kMaxString - line.size()));
        if (!late_digit && length + bytes.size() > kFullLine) {
            const std::size_t skip = length >= kFullLine ? 0 : kFullLine - static_cast<std::size_t>(length);
            late_digit =
                std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end(), is_decimal_digit);
        }
        length += bytes.size();
        piece(bytes);
    });
    return late_digit;
}

// The data lines of one literal reading, handed in one at a time after its
// opening line; values go to a sink with add(unsigned).
class LiteralLines {
public:
    // One line (its first 255 characters; `late_digit` as read_literal_line
    // says). True when it ends one pass of the reading's loop, which is
    // when the spinner advances: not for a closing rule read by itself, and
    // an empty line and the one read in its place make one pass.
    template <class Sink>
    bool line(std::string_view text, bool late_digit, Sink& sink) {
        if (finished_) return false;
        const bool closing = text == kClosingRule;
        if (!empty_before_) {
            if (closing) {
                finished_ = true;
                return false;
            }
            if (text.empty()) {
                empty_before_ = true;
                return false;
            }
        }
        empty_before_ = false;
        if (closing) {
            finished_ = true;
        } else {
            take_groups(text, late_digit, sink);
        }
        return true;
    }
    // A line of exactly 80 characters, whose 20 values the caller took
    // itself.
    bool full_line() {
        empty_before_ = false;
        return true;
    }
    // At the end of the file: true when an empty line's pass was still
    // open.
    bool end() {
        const bool open = empty_before_ && !finished_;
        empty_before_ = false;
        finished_ = true;
        return open;
    }

    bool finished() const { return finished_; }
    bool untaken() const { return untaken_; }

private:
    bool finished_ = false;
    bool empty_before_ = false;  // the line before was empty: this one is read in its place
    bool untaken_ = false;

    // Every group that starts before the line's end: its digits, as a value.
    template <class Sink>
    void take_groups(std::string_view text, bool late_digit, Sink& sink) {
        for (std::size_t start = 0; start < kFullLine && start + 1 < text.size(); start += kGroupWidth) {
            const std::size_t stop = std::min(text.size(), start + kGroupWidth);
            sink.add(group_value(text.data() + start, stop - start));
        }
        // A lone last character starts no group.
        const bool lone_digit =
            text.size() <= kFullLine && text.size() % kGroupWidth == 1 && is_decimal_digit(text.back());
        untaken_ = untaken_ || late_digit || lone_digit;
    }
};

}  // namespace lyn
