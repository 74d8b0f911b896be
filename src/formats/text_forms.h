// The forms text channels give an armour's blanks and dashes, as the
// tolerant readings see them: a line's bytes decoded as UTF-8 into glyphs.
// A no-break, narrow, ideographic or typographic space (U+00A0, U+2000 to
// U+200A, U+202F, U+3000) is a blank, as is a byte 0xA0 that belongs to no
// well-formed sequence (Latin-1's no-break space); a hyphen, dash or minus
// sign (U+2010 to U+2015, U+2212) is a dash; the zero-width characters
// (U+200B to U+200D, U+2060, U+FEFF) give no glyph at all. Any other byte
// that belongs to no well-formed sequence is a glyph of its own.
#pragma once

#include <array>
#include <cstdint>

namespace lyn {

enum class Glyph : std::uint8_t {
    digit,  // '0' to '9'
    blank,  // a blank, a tab or one of the other spaces
    quote,  // '>'
    dash,   // '-' or one of the other dashes
    other,  // anything else
};

// The glyph of each ASCII byte.
inline constexpr std::array<Glyph, 128> kAsciiGlyphs = [] {
    std::array<Glyph, 128> glyphs{};
    for (unsigned b = 0; b < glyphs.size(); ++b) {
        Glyph g = Glyph::other;
        if (b >= '0' && b <= '9') g = Glyph::digit;
        if (b == ' ' || b == '\t') g = Glyph::blank;
        if (b == '>') g = Glyph::quote;
        if (b == '-') g = Glyph::dash;
        glyphs[b] = g;
    }
    return glyphs;
}();

// Decodes one line's bytes, handed in one at a time, into calls of
// `glyph(Glyph, int byte)`: `byte` is the glyph's byte when it is a single
// byte, -1 when it is a sequence of several.
class GlyphDecoder {
public:
    template <class F>
    void put(unsigned char b, F&& glyph) {
        if (need_ == 0) {
            if (b < 0x80) {
                glyph(kAsciiGlyphs[b], b);
            } else {
                start(b, glyph);
            }
            return;
        }
        if (b >= low_ && b <= high_) {
            bytes_[have_++] = b;
            low_ = 0x80;
            high_ = 0xBF;
            if (--need_ == 0) finish(glyph);
            return;
        }
        flush(glyph);  // the sequence so far is ill-formed
        put(b, glyph);
    }
    // At the line's end: a sequence left open is ill-formed.
    template <class F>
    void end(F&& glyph) {
        if (need_ != 0) flush(glyph);
    }
    // No sequence is open: an ASCII byte now is a glyph of its own.
    bool idle() const { return need_ == 0; }

private:
    std::uint8_t bytes_[4] = {};
    std::uint8_t have_ = 0;  // bytes of the open sequence
    std::uint8_t need_ = 0;  // bytes it still needs
    std::uint8_t low_ = 0x80;
    std::uint8_t high_ = 0xBF;

    // A byte that belongs to no well-formed sequence.
    template <class F>
    static void lone(unsigned char b, F& glyph) {
        glyph(b == 0xA0 ? Glyph::blank : Glyph::other, b);
    }

    template <class F>
    void start(unsigned char b, F& glyph) {
        low_ = 0x80;
        high_ = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2;
            if (b == 0xE0) low_ = 0xA0;   // no overlong form
            if (b == 0xED) high_ = 0x9F;  // no surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3;
            if (b == 0xF0) low_ = 0x90;
            if (b == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
        } else {
            lone(b, glyph);
            return;
        }
        bytes_[0] = b;
        have_ = 1;
    }

    template <class F>
    void flush(F& glyph) {
        for (std::uint8_t i = 0; i < have_; ++i) lone(bytes_[i], glyph);
        have_ = need_ = 0;
    }

    template <class F>
    void finish(F& glyph) {
        const std::uint32_t c =
            have_ == 2   ? (bytes_[0] & 0x1FU) << 6 | (bytes_[1] & 0x3FU)
            : have_ == 3 ? (bytes_[0] & 0x0FU) << 12 | (bytes_[1] & 0x3FU) << 6 | (bytes_[2] & 0x3FU)
                         : 0x10000;  // four bytes: nothing of ours
        have_ = 0;
        if ((c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF) return;  // zero-width
        if (c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x3000) {
            glyph(Glyph::blank, -1);
        } else if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212) {
            glyph(Glyph::dash, -1);
        } else {
            glyph(Glyph::other, -1);
        }
    }
};

}  // namespace lyn
