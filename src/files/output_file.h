// A file created for writing, buffered and streaming. Its content goes to
// a temporary file beside the target, which takes the target's name at
// close() only when every write succeeded: close() is the one explicit,
// checked commit, and a file that leaves scope without it is abandoned, so
// a failure never destroys the earlier file. The first error is remembered
// and reported at close(). Once a file outgrows its buffer, full buffers
// are written by a helper thread while the next one fills, and the blocks
// of a file it replaces are released by a helper thread too; temporaries
// are created, renamed and removed by the caller's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "files/background_writer.h"
#include "files/io_buffer.h"
#include "files/unique_fd.h"

namespace lyn {

// A target that exists and is no plain file (a device, a FIFO) or is a
// symbolic link is written in place.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] bool create(const std::string& name);
    const std::string& name() const { return target_; }

    void write(std::string_view text) {
        if (text.size() > buf_.size() - used_) {
            write_large(text);
            return;
        }
        std::memcpy(buf_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void write_byte(unsigned char c) {
        if (used_ == buf_.size()) flush();
        buf_[used_++] = static_cast<char>(c);
    }
    void line_end() { write_byte('\n'); }
    // Room for `n` bytes (at most the buffer's size) at the returned
    // pointer, for fast paths that format in place; `commit` what they used.
    char* reserve(std::size_t n) {
        if (n > buf_.size() - used_) flush();
        return buf_.data() + used_;
    }
    void commit(std::size_t n) { used_ += n; }

    int error() const { return error_; }
    // Flushes, closes and puts the file in place; false on any failure, in
    // which case the earlier file of that name is left as it was.
    [[nodiscard]] bool close();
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
    bool replacing_ = false;  // the target exists as a plain file
    bool flushed_ = false;    // a full buffer went out before
    BackgroundWriter writer_;

    // Sends the buffer on; `last` when nothing follows, which starts no
    // helper for it.
    void flush(bool last = false);
    void write_large(std::string_view text);
    // Ends the writer thread; `writeback` starts the file's writeback first.
    void stop_writer(bool writeback = false);
    void put_in_place();
    void forget_temp();
    void note_error(int err) {
        if (error_ == 0) error_ = err;
    }
};

}  // namespace lyn
