#include "files/output_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/process_guard.h"

namespace lyn {
namespace {

// A large file's writeback starts every so many bytes, so the disk works
// while the program computes instead of all at once when the file is put
// in place.
constexpr std::uint64_t kWritebackStep = 8 << 20;

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

bool OutputFile::create(const std::string& name) {
    buf_.allocate();
    abandon();
    error_ = 0;
    used_ = 0;
    written_ = unstarted_ = 0;
    target_ = name;
    struct stat st {};
    const bool exists = lstat(name.c_str(), &st) == 0;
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
    std::string temp = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    temp += ".lyndravel-XXXXXX";
    {
        // A signal between the creation and the registration would leave
        // the temporary behind.
        const guard::SignalsHeld held;
        fd_.reset(mkostemp(temp.data(), O_CLOEXEC));
        if (fd_.get() < 0) {
            note_error(errno);
            return false;
        }
        temp_ = std::move(temp);
        temp_slot_ = guard::register_temp(temp_.c_str());
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());
    if (fchmod(fd_.get(), mode) != 0) note_error(errno);
    return error_ == 0;
}

void OutputFile::flush() {
    const char* p = buf_.data();
    std::size_t left = used_;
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

bool OutputFile::close() {
    if (fd_.get() < 0 && temp_.empty()) return error_ == 0 && !target_.empty();
    flush();
    const int err = fd_.reset();
    if (err != 0) note_error(err);
    if (!temp_.empty()) {
        if (error_ == 0 && rename(temp_.c_str(), target_.c_str()) != 0) note_error(errno);
        if (error_ != 0) unlink(temp_.c_str());
        forget_temp();
    }
    return error_ == 0;
}

void OutputFile::abandon() {
    used_ = 0;
    fd_.reset();
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        forget_temp();
    }
}

void OutputFile::forget_temp() {
    guard::forget_temp(temp_slot_);
    temp_slot_ = -1;
    temp_.clear();
}

}  // namespace lyn
