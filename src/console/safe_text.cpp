#include "console/safe_text.h"

#include "console/console.h"
#include "files/secret_memory.h"

namespace lyn {
namespace {

bool is_allowed_control(unsigned char c) { return c == 8 || c == 10 || c == 13; }

}  // namespace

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
