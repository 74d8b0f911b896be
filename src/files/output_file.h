// A file created for writing, buffered and streaming. Where its name leads
// is decided once, at create(), by the name rules (name_rules.h). Its
// content goes to a locked temporary file of mode 0600 beside the target
// (temporary.h), which takes its final mode and the target's name at
// close() only when every write succeeded: close() is the one explicit,
// checked commit, and a file that leaves scope without it is abandoned, so
// a failure never destroys the earlier file. The first error is remembered
// and reported at close(). After the commit the file stays open, so that
// the next stage reads what this one wrote, whatever happens to the name.
// Once a file outgrows its buffer, full buffers are written by a helper
// thread while the next one fills, and the blocks of a file it replaces
// are released by a helper thread too; temporaries are created, renamed
// and removed by the caller's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "files/background_writer.h"
#include "files/io_buffer.h"
#include "files/name_rules.h"
#include "files/temporary.h"
#include "files/unique_fd.h"

namespace lyn {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // `source`: who may read the file the output is made from; the output
    // then takes its name with no more than that lets others read
    // (within_source). None: the bits the name rules give.
    [[nodiscard]] bool create(const std::string& name,
                              const std::optional<SourceAccess>& source = std::nullopt);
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
    // Whether it is written where its name leads (a FIFO, a device), so that
    // what is written cannot be taken back.
    bool in_place() const { return in_place_; }
    // Flushes and puts the file in place; false on any failure, in which
    // case the earlier file of that name is left as it was.
    [[nodiscard]] bool close();
    // Drops everything written; the earlier file stays as it was.
    void abandon();
    // After close(): the file as committed, open for reading from its start;
    // -1 when it cannot be read back (it was written in place).
    UniqueFd take_written();

private:
    UniqueFd fd_;  // the temporary, or the object written in place
    IoBuffer buf_;
    std::size_t used_ = 0;
    std::string target_;
    UniqueFd directory_;                    // where the temporary and the target are
    std::string base_;                      // the target's name there
    mode_t mode_ = 0;                       // the mode it takes with its name
    gid_t group_ = static_cast<gid_t>(-1);  // the group it keeps, if any
    std::optional<SourceAccess> source_;    // the file it is made from, if its bits bound it
    Temporary temp_;
    int error_ = 0;
    bool replacing_ = false;  // a regular file is replaced
    bool flushed_ = false;    // a full buffer went out before
    bool committed_ = false;  // close() put it in place; fd_ still open
    bool in_place_ = false;
    BackgroundWriter writer_;

    // Sends the buffer on; `last` when nothing follows, which starts no
    // helper for it.
    void flush(bool last = false);
    void write_large(std::string_view text);
    // Ends the writer thread; `writeback` starts the file's writeback first.
    void stop_writer(bool writeback = false);
    void put_in_place();
    void note_error(int err) {
        if (error_ == 0) error_ = err;
    }
};

}  // namespace lyn
