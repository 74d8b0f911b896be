// Shows bytes that come from outside (a deciphered message, a typed key's
// echo, a file name) so that they cannot drive the terminal: bytes 8, 10
// and 13 keep their meaning, other control bytes become "?", and so do
// bytes from 0x80 up that a terminal would take as control codes or that do
// not form a character of the locale's character set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lyn {

class Console;

class SafeText {
public:
    explicit SafeText(bool utf8) : utf8_(utf8) {}
    // The bytes held back may be plain text: they are wiped.
    ~SafeText();
    SafeText(const SafeText&) = default;
    SafeText& operator=(const SafeText&) = default;

    // Appends the shown form of `byte` to `out`. In UTF-8 a character's
    // bytes are held back until it is complete.
    void put(unsigned char byte, std::string& out);
    // Ends the stream: an unfinished character shows as "?" for each byte.
    void finish(std::string& out);

    // The shown form of a whole text.
    static std::string of(std::string_view text, bool utf8);

    // Bytes held back for an unfinished character, not yet shown.
    int held() const { return held_count_; }
    void drop_held() {
        held_count_ = 0;
        needed_ = 0;
    }

    // The erase key after `typed`, the bytes put here so far (their last
    // four at least, or all of them): the bytes held back for an unfinished
    // character, which were never shown, are dropped here (shown: false);
    // otherwise the last character's bytes are taken (shown: true). Nothing
    // for an empty text.
    struct Erased {
        std::size_t bytes = 0;
        bool shown = false;
    };
    Erased erase_last(std::string_view typed);

    // The cells a shown form takes: one per character, none for the
    // controls it keeps (8, 10 and 13).
    static std::size_t cells(std::string_view shown, bool utf8);

private:
    bool utf8_;
    unsigned char held_[4] = {};
    int held_count_ = 0;
    int needed_ = 0;
    char32_t code_ = 0;
};

// Where the last character of `text` (not empty) starts: in UTF-8 its lead
// byte, when the continuation bytes after it match its length; otherwise,
// and in other character sets, the last byte.
std::size_t last_character_start(std::string_view text, bool utf8);

// Counts the cells that the shown form of a run of outside bytes takes,
// without keeping the form itself (the bytes may be plain text).
class ShownCells {
public:
    explicit ShownCells(bool utf8);
    ~ShownCells();
    ShownCells(const ShownCells&) = delete;
    ShownCells& operator=(const ShownCells&) = delete;

    void add(std::string_view bytes);
    // The count, an unfinished character at the end included.
    std::uint64_t finish();

private:
    bool utf8_;
    SafeText safe_;
    std::string scratch_;
    std::uint64_t cells_ = 0;
};

// Writes outside bytes to the console in their shown form.
void write_outside(Console& console, std::string_view text);

// Outside bytes of any length (a deciphered message) on their way to the
// console: shown a slice at a time through one buffer that never grows, so
// that no copy of them is left behind in freed memory, and that is wiped
// when the writer goes.
class SafeWriter {
public:
    explicit SafeWriter(Console& console);
    ~SafeWriter();
    SafeWriter(const SafeWriter&) = delete;
    SafeWriter& operator=(const SafeWriter&) = delete;

    void write(std::string_view bytes);
    // Ends the text: an unfinished character shows as "?" for each byte.
    void finish();

private:
    // A byte's shown form is at most four bytes (the "?" of a held
    // character cut short): room for a whole slice.
    static constexpr std::size_t kSlice = 4096;
    static constexpr std::size_t kRoom = 4 * kSlice + 8;
    Console& console_;
    SafeText safe_;
    std::string shown_;
};

}  // namespace lyn
