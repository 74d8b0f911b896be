#include "files/output_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/helper_thread.h"
#include "files/process_guard.h"

namespace lyn {
namespace {

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Closes the last descriptor of a replaced file on a helper thread: freeing
// a large file's blocks takes a while (longer still where the file system
// discards them), and the operation need not wait for it.
void release_in_background(UniqueFd old) {
    if (old.get() < 0) return;
    const int fd = old.get();
    if (auto thread = start_helper_thread([fd] { UniqueFd(fd).reset(); })) {
        old.release();
        thread->detach();
    }
}

}  // namespace

bool OutputFile::create(const std::string& name) {
    buf_.allocate();
    abandon();
    error_ = 0;
    used_ = 0;
    flushed_ = false;
    target_ = name;
    struct stat st {};
    const bool exists = lstat(name.c_str(), &st) == 0;
    replacing_ = exists && S_ISREG(st.st_mode);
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

void OutputFile::flush(bool last) {
    const std::size_t size = used_;
    used_ = 0;
    if (size == 0 || error_ != 0 || fd_.get() < 0) return;
    // The second full buffer starts the writer: a small file never needs it.
    if (flushed_ && !last && !writer_.running()) (void)writer_.start(fd_.get());
    flushed_ = true;
    if (writer_.running()) {
        if (writer_.error() == 0) writer_.submit(buf_, size);
        return;
    }
    if (const int err = write_fully(fd_.get(), buf_.data(), size); err != 0) note_error(err);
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
    flush(true);
    // A file that replaces another has its writeback started before it
    // takes the name, so that after a power cut the name does not hold an
    // empty file where the old content was.
    const bool writeback = replacing_ && !temp_.empty();
    const bool threaded = writer_.running();
    stop_writer(writeback);
    if (writeback && !threaded && error_ == 0) start_writeback(fd_.get());
    const int err = fd_.reset();
    if (err != 0) note_error(err);
    if (!temp_.empty()) {
        if (error_ == 0) put_in_place();
        if (error_ != 0) unlink(temp_.c_str());
        forget_temp();
    }
    return error_ == 0;
}

void OutputFile::put_in_place() {
    if (replacing_) {
        // The new file and the one it replaces swap names in one step; a
        // plain rename over an existing file would first wait for the new
        // file's blocks to be allocated. The old content, now under the
        // temporary's name, is unlinked here and its blocks are freed by a
        // helper thread, which the operation need not wait for.
        if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
            UniqueFd replaced(
                ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
            unlink(temp_.c_str());
            release_in_background(std::move(replaced));
            return;
        }
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) note_error(errno);
}

void OutputFile::stop_writer(bool writeback) {
    if (const int err = writer_.finish(writeback); err != 0) note_error(err);
}

void OutputFile::abandon() {
    used_ = 0;
    (void)writer_.finish();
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
