/*
 * Reads and writes files through one 256 KiB buffer per handle, directly on descriptors. The
 * reading methods share the unread window from pos_ to end_; fill() replaces it only once it is
 * used up, which invalidates pointers into the buffer. Writing gathers bytes until flush() passes
 * them on, and close() then renames the temporary over the target, or abandon() discards it. Both
 * handles keep their first error and carry on quietly, so a caller must check the result of
 * close() or error() before trusting what was read or written.
 */
#include "files/text_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/numbers.h"
#include "files/process_guard.h"

namespace lyn {
namespace {

// A large file's writeback starts every so many bytes, so the disk works
// while the program computes instead of all at once when the file is put
// in place.
constexpr std::uint64_t kWritebackStep = 8 << 20;

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The mask can be read only by setting one, so it is 0 for the whole process between these two
// calls.
mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int UniqueFd::reset(int fd) {
    int err = 0;
    // EINTR is not retried: the number may already belong to a newly opened file.
    if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) err = errno;
    fd_ = fd;
    return err;
}

// ---- reading ----

InputFile::InputFile() = default;

bool InputFile::open(const std::string& name) {
    buf_.allocate();
    fd_.reset();
    pos_ = end_ = 0;
    eof_ = false;
    error_ = 0;
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        error_ = errno;
        // With eof_ set, later reads report the end of the file and never touch the missing
        // descriptor.
        eof_ = true;
        return false;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        eof_ = true;
        return false;
    }
    // Only the open needed O_NONBLOCK; the flag is cleared once the file is known to be regular.
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    fd_ = std::move(fd);
    return true;
}

bool InputFile::fill() {
    if (pos_ < end_) return true;
    if (eof_) return false;
    pos_ = end_ = 0;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buf_.data(), buf_.size());
        if (n > 0) {
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // A failed read looks like the end of the file to the reading methods; only error_ tells a
        // cut-off file from a complete one.
        if (n < 0 && error_ == 0) error_ = errno;
        eof_ = true;
        return false;
    }
}

void InputFile::skip_line() {
    for (;;) {
        if (pos_ == end_ && !fill()) return;
        const char* begin = buf_.data() + pos_;
        const char* stop = begin;
        const char* last = buf_.data() + end_;
        while (stop != last && !is_line_end(*stop)) ++stop;
        pos_ += static_cast<std::size_t>(stop - begin);
        if (stop != last) break;
    }
    const char c = buf_[pos_++];
    // When CR is the last byte buffered, fill() brings in the next block, so an LF at its start
    // still belongs to this line end. Without that, the pair would count as two lines.
    if (c == '\r' && (pos_ < end_ || fill()) && buf_[pos_] == '\n') ++pos_;
}

bool InputFile::read_plain_value(unsigned& value, std::size_t max_digits) {
    if (pos_ == end_ && !fill()) return false;
    const char* p = buf_.data() + pos_;
    const std::size_t avail = end_ - pos_;
    unsigned v = 0;
    std::size_t n = 0;
    // The unsigned subtraction turns characters below '0' into huge values, so one comparison
    // tests both bounds. Up to 9 digits cannot overflow v.
    while (n < avail && n < max_digits && static_cast<unsigned>(p[n] - '0') < 10) {
        v = v * 10 + static_cast<unsigned>(p[n] - '0');
        ++n;
    }
    // Reaching the end of the buffer also fails, as the line end is not visible yet. pos_ has not
    // moved, so the caller can read the same line another way. "255\n" gives 255 and consumes 4
    // bytes.
    if (n == 0 || n == avail || p[n] != '\n') return false;
    pos_ += n + 1;
    value = v;
    return true;
}

void InputFile::read_line(std::string& line, std::size_t bound) {
    line.clear();
    for (;;) {
        if (pos_ == end_ && !fill()) return;
        const char* begin = buf_.data() + pos_;
        const char* last = buf_.data() + end_;
        const char* stop = begin;
        while (stop != last && !is_line_end(*stop)) ++stop;
        // The line never grows past the bound, so this cannot wrap. With a bound of 80, a line of
        // 100 characters keeps 80 and the other 20 are passed over.
        const std::size_t room = bound - line.size();
        line.append(begin, std::min(room, static_cast<std::size_t>(stop - begin)));
        pos_ += static_cast<std::size_t>(stop - begin);
        if (stop != last) break;
    }
    skip_line();
}

std::uint64_t InputFile::read_number() {
    for (;;) {
        if (pos_ == end_ && !fill()) return 0;
        // Line ends count as blanks here, so empty lines before the number are skipped too.
        if (static_cast<unsigned char>(buf_[pos_]) > 32) break;
        ++pos_;
    }
    // Plain decimal digits ended by a blank or line end inside the buffer:
    // the form every file of the system holds.
    const char* p = buf_.data() + pos_;
    const char* last = buf_.data() + end_;
    const char* start = p;
    std::uint64_t value = 0;
    // Any 19 digits fit in 64 bits, while 20 may not; longer numbers go to the slow path.
    while (p != last && static_cast<unsigned>(*p - '0') < 10 && p - start < 19) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    if (p != start && p != last && static_cast<unsigned char>(*p) <= 32) {
        pos_ += static_cast<std::size_t>(p - start);
        if (*p == '\n') {
            ++pos_;
        } else {
            skip_line();
        }
        return value;
    }
    // pos_ still stands at the first character, so the slow path sees the whole text.
    return read_number_slow();
}

// Takes one byte at a time, refilling as needed, so a number may lie across two buffers.
std::uint64_t InputFile::read_number_slow() {
    NumberScanner scan(false);
    for (;;) {
        if (pos_ == end_ && !fill()) break;
        const auto c = static_cast<unsigned char>(buf_[pos_]);
        if (c <= 32) break;
        scan.feed(c);
        ++pos_;
    }
    skip_line();
    return scan.valid() ? scan.value() : 0;
}

// The view lasts until the next refill, and pos_ stays put until the caller consumes.
std::string_view InputFile::peek_block() {
    if (pos_ == end_ && !fill()) return {};
    return {buf_.data() + pos_, end_ - pos_};
}

bool InputFile::close() {
    const int err = fd_.reset();
    if (err != 0 && error_ == 0) error_ = err;
    pos_ = end_ = 0;
    eof_ = true;
    return error_ == 0;
}

// ---- writing ----

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::create(const std::string& name) {
    buf_.allocate();
    abandon();
    error_ = 0;
    used_ = 0;
    written_ = unstarted_ = 0;
    target_ = name;
    struct stat st {};
    const bool exists = lstat(name.c_str(), &st) == 0;
    // lstat looks at the link itself: a rename would replace the link instead of writing to its
    // target. temp_ stays empty here, which tells flush() and close() that the file is written in
    // place.
    if (exists && (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode))) {
        fd_.reset(::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
        if (fd_.get() < 0) note_error(errno);
        return fd_.get() >= 0;
    }
    // A plain file the user may not write stays as it is, as with any other
    // program: replacing it by a rename would go around its permission.
    if (exists && faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
        note_error(errno);
        return false;
    }
    const std::size_t slash = name.rfind('/');
    // The temporary shares the target's directory because rename cannot cross file systems.
    // "out/a.txt" gives the prefix "out/", and a bare name gives none.
    std::string temp = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    temp += ".lyndravel-XXXXXX";
    fd_.reset(mkostemp(temp.data(), O_CLOEXEC));
    if (fd_.get() < 0) {
        note_error(errno);
        return false;
    }
    temp_ = std::move(temp);
    temp_slot_ = guard::register_temp(temp_.c_str());
    // mkostemp creates the file with mode 0600, so the final mode is set here: the old file's
    // bits, or for a new file 0666 less the umask, such as 0644 under 022.
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());
    if (fchmod(fd_.get(), mode) != 0) note_error(errno);
    return error_ == 0;
}

void OutputFile::flush() {
    const char* p = buf_.data();
    std::size_t left = used_;
    // Emptied even when an error stops the write, so later writes still find room and their bytes
    // are simply dropped.
    used_ = 0;
    if (error_ != 0 || fd_.get() < 0) return;
    while (left > 0) {
        const ssize_t n = ::write(fd_.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            note_error(errno);
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
        unstarted_ += static_cast<std::uint64_t>(n);
    }
    // 32 full buffers make one step of 8 MiB; the range starts where the previous request ended.
    if (!temp_.empty() && unstarted_ >= kWritebackStep) {
        // Only a hint: its failure is no write error.
        sync_file_range(fd_.get(), static_cast<off_t>(written_ - unstarted_), static_cast<off_t>(unstarted_),
                        SYNC_FILE_RANGE_WRITE);
        unstarted_ = 0;
    }
}

void OutputFile::write_large(std::string_view text) {
    while (!text.empty()) {
        if (used_ == buf_.size()) flush();
        const std::size_t n = std::min(text.size(), buf_.size() - used_);
        std::memcpy(buf_.data() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

void OutputFile::write_number(std::uint64_t value) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits.
    char* out = reserve(20);
    commit(format_unsigned(value, out));
}

void OutputFile::write_value_line(unsigned char value) {
    const ValueLine& line = kValueLines[value];
    char* out = reserve(4);
    // A fixed copy of four bytes avoids a variable length; only line.length of them count, and the
    // next write covers the rest.
    std::memcpy(out, line.text, 4);
    commit(line.length);
}

bool OutputFile::close() {
    // Closing again after a success returns true; a handle that never had a target returns false.
    if (fd_.get() < 0 && temp_.empty()) return error_ == 0 && !target_.empty();
    flush();
    const int err = fd_.reset();
    if (err != 0) note_error(err);
    if (!temp_.empty()) {
        // The rename waits for the flush and the descriptor's close, since either can still report
        // a failed write. If the rename itself fails, the next line removes the temporary.
        if (error_ == 0 && rename(temp_.c_str(), target_.c_str()) != 0) note_error(errno);
        if (error_ != 0) unlink(temp_.c_str());
        guard::forget_temp(temp_slot_);
        temp_slot_ = -1;
        temp_.clear();
    }
    return error_ == 0;
}

void OutputFile::abandon() {
    used_ = 0;
    fd_.reset();
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        guard::forget_temp(temp_slot_);
        temp_slot_ = -1;
        temp_.clear();
    }
}

}  // namespace lyn
