// A file opened for reading, buffered and streaming, read by the system's
// text-file rules: lines ended by LF, CR LF or a lone CR, numbers, single
// bytes and the end-of-file test. It remembers its first error, so the
// operation that owns it checks once, at close, whether what it read was
// the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/io_buffer.h"
#include "files/name_rules.h"
#include "files/unique_fd.h"

namespace lyn {

// Only plain files open: a directory, FIFO or device counts as a file that
// cannot be opened. A file that failed to open reads as an empty file.
class InputFile {
public:
    // Opens `name` by the name rules (name_rules.h).
    [[nodiscard]] bool open(const std::string& name);
    // Reads, from its start, a file already open (one an earlier stage
    // wrote); false when `fd` is none.
    [[nodiscard]] bool adopt(UniqueFd fd, const std::string& name);
    // Reads again from the start.
    [[nodiscard]] bool rewind();
    const std::string& name() const { return name_; }
    // The file's size when it was opened, and the bytes taken from it so
    // far: how far a step through it has come.
    std::uint64_t size() const { return size_; }
    // Who may read the file besides its owner, as it was when opened.
    const SourceAccess& access() const { return access_; }
    std::uint64_t taken() const { return read_ - (end_ - pos_); }

    // True when no byte remains to be read.
    bool at_end() { return pos_ == end_ && !fill(); }

    // Reads up to `bound` bytes of the current line, then skips to the
    // start of the next line.
    std::string read_line(std::size_t bound) {
        std::string line;
        read_line(line, bound);
        return line;
    }
    void read_line(std::string& line, std::size_t bound) {
        line.clear();
        read_line_pieces([&](std::string_view piece) {
            if (line.size() < bound) line.append(piece.substr(0, bound - line.size()));
        });
    }
    // Skips everything up to and including the next line end; CR LF, a lone
    // CR and a lone LF each end one line.
    void skip_line() {
        read_line_pieces([](std::string_view) {});
    }
    // The whole current line, however long, handed to `piece` in pieces as
    // they lie in the buffer (never empty, without the line end, in order);
    // then the line end is skipped. No piece at the end of the file or for
    // an empty line. `piece` must not use the file.
    template <class Piece>
    void read_line_pieces(Piece&& piece) {
        for (;;) {
            if (pos_ == end_ && !fill()) return;
            const std::size_t n = line_run();
            if (n > 0) piece(std::string_view(buf_.data() + pos_, n));
            pos_ += n;
            if (pos_ != end_) break;
        }
        skip_line_end();
    }
    // Skips bytes of 32 or less, reads the number's text and skips the rest
    // of its line. Invalid text and the end of the file read as 0.
    std::uint64_t read_number();
    // The next byte, unchanged; 26 at the end of the file.
    unsigned char read_char() {
        if (pos_ == end_ && !fill()) return 26;
        return static_cast<unsigned char>(buf_[pos_++]);
    }

    // Whatever is buffered from the read position on (filled when empty);
    // empty at the end. Fast paths read it in place and `consume` what
    // they took.
    std::string_view peek_block() {
        if (pos_ == end_ && !fill()) return {};
        return {buf_.data() + pos_, end_ - pos_};
    }
    void consume(std::size_t n) { pos_ += n; }

    int error() const { return error_; }
    // Releases the file; false if it never opened or a read failed.
    [[nodiscard]] bool close();

private:
    UniqueFd fd_;
    IoBuffer buf_;
    std::string name_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t size_ = 0;
    SourceAccess access_;
    std::uint64_t read_ = 0;  // bytes read from the file into the buffer
    bool eof_ = false;
    int error_ = 0;

    bool fill();
    // Starts reading `fd`, or fails with `error` when it is none.
    bool start(UniqueFd fd, const std::string& name, int error);
    // The number of buffered bytes from the read position before a line end.
    std::size_t line_run() const;
    // Skips the line end at the read position: CR LF as one.
    void skip_line_end();
    std::uint64_t read_number_slow();
};

}  // namespace lyn
