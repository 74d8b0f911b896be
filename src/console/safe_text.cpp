/*
 * Filters outside bytes one at a time: in UTF-8 a lead byte is held with the length it announces,
 * continuation bytes build up the code, and the character comes out whole or as question marks.
 * The cell counter and the console writer each keep one filter across calls, so a character split
 * between two pieces is still joined. Both need their finish() at the end, or a tail cut short
 * stays held and is neither shown nor counted.
 */
#include "console/safe_text.h"

#include "console/console.h"
#include "files/secret_memory.h"

namespace lyn {
namespace {

bool is_allowed_control(unsigned char c) { return c == 8 || c == 10 || c == 13; }

}  // namespace

SafeText::~SafeText() {
    wipe_bytes(held_, sizeof held_);
    wipe_bytes(&code_, sizeof code_);
}

void SafeText::finish(std::string& out) {
    out.append(static_cast<std::size_t>(held_count_), '?');
    held_count_ = 0;
    needed_ = 0;
}

void SafeText::put(unsigned char c, std::string& out) {
    if (held_count_ > 0) {
        if ((c & 0xC0) == 0x80) {
            held_[held_count_++] = c;
            code_ = (code_ << 6) | (c & 0x3F);
            if (held_count_ < needed_) return;
            static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
            const bool valid = code_ >= kSmallest[needed_] && code_ <= 0x10FFFF &&
                               !(code_ >= 0xD800 && code_ <= 0xDFFF) && code_ > 0x9F;
            if (valid) {
                out.append(reinterpret_cast<const char*>(held_), static_cast<std::size_t>(held_count_));
            } else {
                out.append(static_cast<std::size_t>(held_count_), '?');
            }
            held_count_ = 0;
            needed_ = 0;
            return;
        }
        finish(out);  // cut short: what was held is no character
    }
    if (c < 0x20 || c == 0x7F) {
        out += is_allowed_control(c) ? static_cast<char>(c) : '?';
        return;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    if (!utf8_) {
        out += c >= 0xA0 ? static_cast<char>(c) : '?';
        return;
    }
    // C0 and C1 could only start overlong forms, and F5 and up only codes past 0x10FFFF, so none
    // of them is held.
    if (c >= 0xC2 && c <= 0xF4) {
        held_[0] = c;
        held_count_ = 1;
        needed_ = c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4);
        code_ = c & (c < 0xE0 ? 0x1F : (c < 0xF0 ? 0x0F : 0x07));
        return;
    }
    out += '?';
}

std::string SafeText::of(std::string_view text, bool utf8) {
    SafeText safe(utf8);
    std::string out;
    for (char c : text) safe.put(static_cast<unsigned char>(c), out);
    safe.finish(out);
    return out;
}

SafeText::Erased SafeText::erase_last(std::string_view typed) {
    if (typed.empty()) return {};
    if (held_count_ > 0) {
        // An unfinished character was never shown: nothing to rub out.
        const auto held = static_cast<std::size_t>(held_count_);
        drop_held();
        return {held, false};
    }
    // For "a" followed by C3 A9 the last character starts at 1, so 3 - 1 = 2 bytes go.
    return {typed.size() - last_character_start(typed, utf8_), true};
}

std::size_t SafeText::cells(std::string_view shown, bool utf8) {
    std::size_t n = 0;
    for (const char c : shown) {
        const auto b = static_cast<unsigned char>(c);
        n += b >= 0x20 && !(utf8 && (b & 0xC0) == 0x80);
    }
    return n;
}

std::size_t last_character_start(std::string_view text, bool utf8) {
    const std::size_t n = text.size();
    if (!utf8) return n - 1;
    std::size_t i = n - 1;
    int continuation = 0;
    // Steps back over at most three continuation bytes, the most a character can have. E2 82 AC
    // ends at the lead E2, which expects the two passed, so the result is 0; "a" followed by 82
    // finds no lead and gives 1, the last byte.
    while (i > 0 && continuation < 3 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    const int expected = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    return (continuation > 0 && lead >= 0xC0 && expected == continuation) ? i : n - 1;
}

// The shown form of a byte is at most a few bytes; the scratch string
// never grows past its first room, so it leaves no copy behind.
ShownCells::ShownCells(bool utf8) : utf8_(utf8), safe_(utf8) { scratch_.reserve(32); }

ShownCells::~ShownCells() { wipe_string(scratch_); }

void ShownCells::add(std::string_view bytes) {
    for (const char c : bytes) {
        safe_.put(static_cast<unsigned char>(c), scratch_);
        // Counting after each byte is exact because put() releases a character whole or not at
        // all.
        cells_ += SafeText::cells(scratch_, utf8_);
        scratch_.clear();
    }
}

std::uint64_t ShownCells::finish() {
    safe_.finish(scratch_);
    cells_ += SafeText::cells(scratch_, utf8_);
    wipe_string(scratch_);
    return cells_;
}

void write_outside(Console& console, std::string_view text) {
    console.write(SafeText::of(text, console.utf8()));
}

SafeWriter::SafeWriter(Console& console) : console_(console), safe_(console.utf8()) { shown_.reserve(kRoom); }

SafeWriter::~SafeWriter() { wipe_string(shown_); }

void SafeWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::string_view slice = bytes.substr(0, kSlice);
        for (const char c : slice) safe_.put(static_cast<unsigned char>(c), shown_);
        console_.write(shown_);
        // clear() only resets the length, so the bytes are overwritten first.
        wipe_bytes(shown_.data(), shown_.size());
        shown_.clear();
        bytes.remove_prefix(slice.size());
    }
}

void SafeWriter::finish() {
    safe_.finish(shown_);
    console_.write(shown_);
    shown_.clear();
}

}  // namespace lyn
