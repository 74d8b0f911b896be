// The typing of a message: each key kept (typed_message.h) and echoed on
// the screen, and the erase key, which takes the last character back from
// both. A character is what the locale's character set makes of the bytes
// (in UTF-8 a whole character, elsewhere one byte); Enter's 13 10 is one
// character, and erasing it brings the cursor back to the end of the line
// before. At the message's start the erase key does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/safe_text.h"
#include "operations/typed_message.h"

namespace lyn {

class MessageEntry {
public:
    // The echo starts at column 1; blocks of a long message go to an
    // unnamed file in the directory `directory` (a descriptor, or AT_FDCWD).
    MessageEntry(Console& console, int directory);
    ~MessageEntry();
    MessageEntry(const MessageEntry&) = delete;
    MessageEntry& operator=(const MessageEntry&) = delete;

    // A typed key, kept and echoed; Enter (13) is kept and shown as 13 10,
    // each byte with a key position of its own. False once the message can
    // no longer be kept (message().error()).
    [[nodiscard]] bool type(unsigned char key);
    // The erase key.
    [[nodiscard]] bool erase();
    // The end of the message: an unfinished character shows as "?" for
    // each of its bytes, and stays in the message.
    void finish();

    TypedMessage& message() { return message_; }

private:
    Console& console_;
    TypedMessage message_;
    SafeText echo_;
    std::string shown_;  // the echo of one key, wiped
    // Where the echo stands: the cells of the message's current line. When
    // they fill whole rows, the cursor either waits at the last column
    // (after writing, as a terminal wraps) or stands at column 1 of the
    // next row (after erasing): `below_` says which.
    std::uint64_t cells_ = 0;
    bool below_ = false;
    // The cells of the line before the last line end, while known: erasing
    // a line end just typed needs no look back through the message.
    std::optional<std::uint64_t> line_before_;

    void show(std::string_view shown);
    void show_characters(std::string_view shown);
    void rub_out(std::uint64_t cells);
    void back_over_line_end();
};

}  // namespace lyn
