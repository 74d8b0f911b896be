/*
 * Serves lines, numbers and bytes from a window, pos_ to end_, over one buffer that fill reloads
 * only once the window is empty. A reload overwrites the buffer, so views into it last only until
 * then. End of file, a failed read and a failed open all set eof_, after which reads find nothing;
 * error_ tells them apart.
 */
#include "files/input_file.h"

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/numbers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lyn {
namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

}  // namespace

bool InputFile::open(const std::string& name) {
    int error = 0;
    UniqueFd fd = open_regular(name, error);
    return start(std::move(fd), name, error);
}

bool InputFile::adopt(UniqueFd fd, const std::string& name) {
    const int error = fd.get() < 0 ? EBADF : 0;
    return start(std::move(fd), name, error);
}

bool InputFile::start(UniqueFd fd, const std::string& name, int error) {
    buf_.allocate();
    fd_ = std::move(fd);
    name_ = name;
    pos_ = end_ = 0;
    size_ = read_ = 0;
    access_ = SourceAccess{};
    eof_ = fd_.get() < 0;
    error_ = fd_.get() < 0 ? error : 0;
    struct stat st {};
    if (fd_.get() >= 0 && fstat(fd_.get(), &st) == 0) {
        size_ = static_cast<std::uint64_t>(st.st_size);
        access_ = SourceAccess{.mode = st.st_mode & 0777, .group = st.st_gid};
    }
    return fd_.get() >= 0;
}

bool InputFile::rewind() {
    // An earlier error blocks rewinding, so a second pass cannot hide that the first was cut
    // short.
    if (fd_.get() < 0 || error_ != 0) return false;
    if (lseek(fd_.get(), 0, SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    pos_ = end_ = 0;
    read_ = 0;
    eof_ = false;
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
            // Together with the window this gives taken(): after a read of 1000 bytes with 300
            // still unread, it is 700.
            read_ += end_;
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && error_ == 0) error_ = errno;
        eof_ = true;
        return false;
    }
}

std::size_t InputFile::line_run() const {
    const char* begin = buf_.data() + pos_;
    const char* last = buf_.data() + end_;
    const char* stop = begin;
#if defined(__SSE2__)
    // 16 bytes at a time: long lines are read whole by the armour reader.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; last - stop >= 16; stop += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stop));
        const auto ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
        // Bit i of the mask stands for byte i, so the lowest set bit is the first line end: "abc"
        // followed by CR LF sets bits 3 and 4, and the run is 3.
        if (ends != 0)
            return static_cast<std::size_t>(stop - begin) + static_cast<unsigned>(std::countr_zero(ends));
    }
#endif
    while (stop != last && !is_line_end(*stop)) ++stop;
    return static_cast<std::size_t>(stop - begin);
}

void InputFile::skip_line_end() {
    const char c = buf_[pos_++];
    // A CR may be the last buffered byte, so the buffer is refilled to see whether an LF follows.
    // Moving pos_ first is what leaves the window empty for fill.
    if (c == '\r' && (pos_ < end_ || fill()) && buf_[pos_] == '\n') ++pos_;
}

std::uint64_t InputFile::read_number() {
    for (;;) {
        if (pos_ == end_ && !fill()) return 0;
        if (static_cast<unsigned char>(buf_[pos_]) > 32) break;
        ++pos_;
    }
    // Plain decimal digits ended by a blank or line end inside the buffer:
    // the form every file of the system holds.
    const char* p = buf_.data() + pos_;
    const char* last = buf_.data() + end_;
    const char* start = p;
    std::uint64_t value = 0;
    // Nineteen digits always fit in 64 bits, so no overflow check is needed here. A twentieth
    // stops the loop on a digit and sends the number to the slow path.
    while (p != last && static_cast<unsigned>(*p - '0') < 10 && p - start < 19) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    // Digits that run up to the buffer's end may go on in the next one, so they are not accepted
    // here. pos_ has not moved yet, and the slow path starts again at the first digit.
    if (p != start && p != last && static_cast<unsigned char>(*p) <= 32) {
        pos_ += static_cast<std::size_t>(p - start);
        if (*p == '\n') {
            ++pos_;
        } else {
            // Drops the rest of the line: "42 x" gives 42, and the next read begins on the
            // following line.
            skip_line();
        }
        return value;
    }
    return read_number_slow();
}

std::uint64_t InputFile::read_number_slow() {
    NumberScanner scan(false);
    for (;;) {
        // The end of the file also ends a number, so a last line without a line end still counts.
        if (pos_ == end_ && !fill()) break;
        const auto c = static_cast<unsigned char>(buf_[pos_]);
        if (c <= 32) break;
        scan.feed(c);
        ++pos_;
    }
    skip_line();
    return scan.valid() ? scan.value() : 0;
}

bool InputFile::close() {
    const int err = fd_.reset();
    // A read error recorded earlier takes precedence over one from releasing the descriptor.
    if (err != 0 && error_ == 0) error_ = err;
    pos_ = end_ = 0;
    eof_ = true;
    return error_ == 0;
}

}  // namespace lyn
