// The one file layer: buffered, streaming reading and writing of text lines,
// numbers and bytes by the system's rules. A handle remembers its first
// error, so the operation that owns it can check once when it is done.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lyn {

// The value lines "0\n" to "255\n", so a value line is one four-byte copy.
struct ValueLine {
    char text[4];
    unsigned char length;
};
inline constexpr std::array<ValueLine, 256> kValueLines = [] {
    std::array<ValueLine, 256> lines{};
    for (unsigned v = 0; v < 256; ++v) {
        ValueLine& line = lines[v];
        unsigned n = 0;
        if (v >= 100) line.text[n++] = static_cast<char>('0' + v / 100);
        if (v >= 10) line.text[n++] = static_cast<char>('0' + v / 10 % 10);
        line.text[n++] = static_cast<char>('0' + v % 10);
        line.text[n++] = '\n';
        line.length = static_cast<unsigned char>(n);
    }
    return lines;
}();

// A value line of 1 to 4 decimal digits and its LF at `p`, which must have
// 8 readable bytes: the bytes it takes (digits and LF), with the value in
// `value`; 0 for any other line. Branch-free on the line's length, since
// lengths of values vary at random in enciphered content.
inline unsigned scan_value_line(const char* p, unsigned& value) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);  // text order
    const std::uint64_t t = x ^ 0x0A0A0A0A0A0A0A0AULL;  // LF bytes become 0
    const std::uint64_t lf = (t - 0x0101010101010101ULL) & ~t & 0x8080808080808080ULL;
    if (lf == 0) return 0;
    const unsigned len = static_cast<unsigned>(std::countr_zero(lf)) / 8;
    if (len == 0 || len > 4) return 0;
    const std::uint32_t mask = static_cast<std::uint32_t>((std::uint64_t{1} << (8 * len)) - 1);
    const auto d = static_cast<std::uint32_t>(x) & mask;
    // Bytes 0x30 to 0x39 only: high half 3, and still 3 after adding 6.
    const std::uint32_t threes = 0x30303030U & mask;
    if ((d & 0xF0F0F0F0U) != threes || ((d + 0x06060606U) & 0xF0F0F0F0U & mask) != threes) return 0;
    // The digits in four bytes, the first in the lowest, with leading
    // zeros, combined two by two.
    const std::uint32_t digits = (d & 0x0F0F0F0FU) << (8 * (4 - len));
    const std::uint32_t pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FFU;
    value = (pairs * 100 + (pairs >> 16)) & 0xFFFFU;
    return len + 1;
}

// Owns a file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor; returns the errno of a failed close, else 0.
    int reset(int fd = -1);

private:
    int fd_ = -1;
};

// A file opened for reading from its start. Only plain files open: a
// directory, FIFO or device counts as a file that cannot be opened.
class InputFile {
public:
    InputFile();
    bool open(const std::string& name);
    bool is_open() const { return fd_.get() >= 0; }

    // True when no byte remains to be read.
    bool at_end() {
        return pos_ == end_ && !fill();
    }

    // Reads up to `bound` bytes of the current line (ended by CR, LF or the
    // end of the file), then skips to the start of the next line.
    std::string read_line(std::size_t bound) {
        std::string line;
        read_line(line, bound);
        return line;
    }
    void read_line(std::string& line, std::size_t bound);
    // A line of 1 to `max_digits` decimal digits and its LF, taken whole
    // when it lies in the buffer; false (nothing read) for any other line.
    bool read_plain_value(unsigned& value, std::size_t max_digits);
    // Skips everything up to and including the next line end; CR LF, a lone
    // CR and a lone LF each end one line.
    void skip_line();
    // Skips bytes of 32 or less, reads the number's text and skips the rest
    // of its line. Invalid text and the end of the file read as 0.
    std::uint64_t read_number();
    // Reads numbers two at a time, as read_number would, and hands each
    // pair to `pair(first, second)` until the file is at its end after a
    // pair; the first pair is read in any case. Pairs of plain value lines
    // are taken straight from the buffer. `pair` must not use this file.
    template <class Pair>
    void read_pairs(Pair&& pair);
    // Hands the value of each plain value line (1 to 4 digits and an LF)
    // at the read position to `value(v)`, at most `most` of them, stopping
    // at any other line and before the buffer's last bytes, so that bytes
    // remain after each line taken: the end test after it is false. Returns
    // how many it took. `value` must not use this file.
    template <class Value>
    std::size_t take_plain_values(std::size_t most, Value&& value);
    // The next byte, unchanged; 26 at the end of the file.
    unsigned char read_char() {
        if (pos_ == end_ && !fill()) return 26;
        return static_cast<unsigned char>(buf_[pos_++]);
    }
    // Whatever is buffered (filling it when empty); empty at the end. The
    // caller consumes with `consume`.
    std::string_view peek_block();
    void consume(std::size_t n) { pos_ += n; }

    int error() const { return error_; }
    // Releases the file; returns false if any read failed.
    bool close();

private:
    UniqueFd fd_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    int error_ = 0;

    bool fill();
    std::uint64_t read_number_slow();
};

template <class Pair>
void InputFile::read_pairs(Pair&& pair) {
    for (;;) {
        // By the general rule: blanks, other number forms, a line across
        // the buffer's end.
        const std::uint64_t first = read_number();
        const std::uint64_t second = read_number();
        pair(first, second);
        if (at_end()) return;
        // Each pair here leaves bytes after it in the buffer, so the end
        // test after it is false: two lines of at most 5 bytes, and the
        // second line's 8-byte look.
        const char* p = buf_.data() + pos_;
        const char* const last = buf_.data() + end_;
        while (last - p >= 16) {
            unsigned a = 0;
            unsigned b = 0;
            const unsigned n = scan_value_line(p, a);
            if (n == 0) break;
            const unsigned m = scan_value_line(p + n, b);
            if (m == 0) break;
            p += n + m;
            pair(std::uint64_t{a}, std::uint64_t{b});
        }
        pos_ = static_cast<std::size_t>(p - buf_.data());
    }
}

template <class Value>
std::size_t InputFile::take_plain_values(std::size_t most, Value&& value) {
    const char* p = buf_.data() + pos_;
    const char* const last = buf_.data() + end_;
    std::size_t taken = 0;
    unsigned v = 0;
    while (taken < most && last - p >= 8) {
        const unsigned n = scan_value_line(p, v);
        if (n == 0) break;
        p += n;
        ++taken;
        value(v);
    }
    pos_ = static_cast<std::size_t>(p - buf_.data());
    return taken;
}

// A file created for writing. Its content goes to a temporary file in the
// same directory, which takes the target's name at close only when every
// write succeeded, so a failure never destroys the earlier file. A target
// that exists and is no plain file (a device, a FIFO) or is a symbolic link
// is written in place.
class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool create(const std::string& name);

    void write(std::string_view text) {
        if (text.size() > buf_.size() - used_) {
            write_large(text);
            return;
        }
        std::char_traits<char>::copy(buf_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void write_byte(unsigned char c) {
        if (used_ == buf_.size()) flush();
        buf_[used_++] = static_cast<char>(c);
    }
    void line_end() { write_byte('\n'); }
    void write_number(std::uint64_t value);
    // A value 0 to 255 and its line end, the intermediate file's value line.
    void write_value_line(unsigned char value);
    // Room for at least `n` bytes at the returned pointer; `commit` them.
    char* reserve(std::size_t n) {
        if (n > buf_.size() - used_) flush();
        return buf_.data() + used_;
    }
    void commit(std::size_t n) { used_ += n; }

    int error() const { return error_; }
    // Flushes, closes and puts the file in place; false on any failure, in
    // which case the earlier file of that name is left as it was.
    bool close();
    // Drops everything written; the earlier file stays as it was.
    void abandon();

private:
    UniqueFd fd_;
    std::vector<char> buf_;
    std::size_t used_ = 0;
    std::string target_;
    std::string temp_;
    int temp_slot_ = -1;
    int error_ = 0;

    void flush();
    void write_large(std::string_view text);
    void note_error(int err) {
        if (error_ == 0) error_ = err;
    }
};

}  // namespace lyn
