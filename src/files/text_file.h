// The one file layer: buffered, streaming reading and writing of text lines,
// numbers and bytes by the system's rules. A handle remembers its first
// error, so the operation that owns it can check once when it is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/intermediate_file.h"

namespace lyn {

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

// A file's fixed-size byte buffer. It is allocated when the file is opened
// and left uninitialised, since it is always written before it is read:
// the working state holds two file handles from the start, and zero-filling
// their buffers would slow every start of the program.
class IoBuffer {
public:
    static constexpr std::size_t kSize = 256 * 1024;

    void allocate() {
        if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(kSize);
    }
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return bytes_ ? kSize : 0; }
    char& operator[](std::size_t i) { return bytes_[i]; }
    char operator[](std::size_t i) const { return bytes_[i]; }

private:
    std::unique_ptr<char[]> bytes_;
};

// A file opened for reading from its start. Only plain files open: a
// directory, FIFO or device counts as a file that cannot be opened.
class InputFile {
public:
    InputFile();
    bool open(const std::string& name);
    bool is_open() const { return fd_.get() >= 0; }

    // True when no byte remains to be read.
    bool at_end() { return pos_ == end_ && !fill(); }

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
    // The same for the armour writer's groups (scan_plain_groups): whole
    // windows of plain value lines without leading zeros, each line's group
    // text to `group(text)`.
    template <class Group>
    std::size_t take_plain_groups(std::size_t most, Group&& group) {
        std::size_t taken = 0;
        const char* stop = scan_plain_groups(buf_.data() + pos_, buf_.data() + end_, most, taken, group);
        pos_ = static_cast<std::size_t>(stop - buf_.data());
        return taken;
    }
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
    IoBuffer buf_;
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
        // Pairs of plain value lines, each leaving bytes after it in the
        // buffer, so the end test after it is false.
        unsigned held = 0;
        const char* pair_start = nullptr;
        const char* stop =
            scan_plain_lines(buf_.data() + pos_, buf_.data() + end_, [&](unsigned value, const char* start) {
                if (pair_start == nullptr) {
                    held = value;
                    pair_start = start;
                } else {
                    pair(std::uint64_t{held}, std::uint64_t{value});
                    pair_start = nullptr;
                }
                return true;
            });
        pos_ = static_cast<std::size_t>((pair_start != nullptr ? pair_start : stop) - buf_.data());
    }
}

template <class Value>
std::size_t InputFile::take_plain_values(std::size_t most, Value&& value) {
    std::size_t taken = 0;
    const char* stop = scan_plain_lines(buf_.data() + pos_, buf_.data() + end_, [&](unsigned v, const char*) {
        if (taken == most) return false;
        ++taken;
        value(v);
        return true;
    });
    pos_ = static_cast<std::size_t>(stop - buf_.data());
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
    IoBuffer buf_;
    std::size_t used_ = 0;
    std::string target_;
    std::string temp_;
    int temp_slot_ = -1;
    int error_ = 0;
    std::uint64_t written_ = 0;    // bytes handed to the file so far
    std::uint64_t unstarted_ = 0;  // of which no writeback was asked for yet

    void flush();
    void write_large(std::string_view text);
    void note_error(int err) {
        if (error_ == 0) error_ = err;
    }
};

}  // namespace lyn
