#include "files/output_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/helper_thread.h"

namespace lyn {
namespace {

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

bool OutputFile::create(const std::string& name, const std::optional<SourceAccess>& source) {
    buf_.allocate();
    abandon();
    error_ = 0;
    used_ = 0;
    flushed_ = false;
    committed_ = false;
    in_place_ = false;
    target_ = name;
    source_ = source;
    OutputPlan plan;
    if (const int err = plan_output(name, plan); err != 0) {
        note_error(err);
        return false;
    }
    in_place_ = plan.way == OutputPlan::Way::in_place;
    if (in_place_) {
        fd_ = std::move(plan.in_place);
        replacing_ = false;
        return true;
    }
    directory_ = std::move(plan.directory);
    base_ = std::move(plan.base);
    mode_ = plan.mode;
    group_ = plan.group;
    replacing_ = plan.way == OutputPlan::Way::replace;
    remove_leftovers(directory_.get());
    if (const int err = create_temporary(directory_.get(), temp_); err != 0) {
        note_error(err);
        remove_temporary(directory_.get(), temp_);
        return false;
    }
    fd_ = std::move(temp_.fd);
    return true;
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
    if (committed_ || fd_.get() < 0) return committed_ && error_ == 0;
    flush(true);
    const bool in_place = temp_.name.empty();
    // A file that replaces another has its writeback started before it
    // takes the name, so that after a power cut the name does not hold an
    // empty file where the old content was.
    const bool writeback = replacing_ && !in_place;
    const bool threaded = writer_.running();
    stop_writer(writeback);
    if (writeback && !threaded && error_ == 0) start_writeback(fd_.get());
    if (in_place) {
        if (const int err = fd_.reset(); err != 0) note_error(err);
        committed_ = error_ == 0;
        return committed_;
    }
    // What a close would report (a network file system reports write
    // failures there), while the file itself stays open to be read back.
    if (const int err = UniqueFd(dup(fd_.get())).reset(); err != 0) note_error(err);
    if (error_ == 0) put_in_place();
    if (error_ != 0) {
        abandon();
        return false;
    }
    committed_ = true;
    return true;
}

void OutputFile::put_in_place() {
    const int dir = directory_.get();
    // Readable by others only now that the content is complete.
    // A file of the user's own keeps its group, where the user may give it
    // (best effort: the bits below are what matters).
    if (group_ != static_cast<gid_t>(-1)) (void)fchown(fd_.get(), static_cast<uid_t>(-1), group_);
    mode_t mode = mode_;
    if (source_) {
        // Bounded by the group the file has now, whichever it got.
        struct stat st {};
        if (fstat(fd_.get(), &st) != 0) {
            note_error(errno);
            return;
        }
        mode = within_source(mode, st.st_gid, *source_);
    }
    if (fchmod(fd_.get(), mode) != 0) {
        note_error(errno);
        return;
    }
    if (replacing_) {
        // The new file and the one it replaces swap names in one step; a
        // plain rename over an existing file would first wait for the new
        // file's blocks to be allocated. The old content, now under the
        // temporary's name, is unlinked here and its blocks are freed by a
        // helper thread, which the operation need not wait for.
        if (renameat2(dir, temp_.name.c_str(), dir, base_.c_str(), RENAME_EXCHANGE) == 0) {
            UniqueFd replaced(
                openat(dir, temp_.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
            remove_temporary(dir, temp_);
            release_in_background(std::move(replaced));
            return;
        }
    }
    if (renameat(dir, temp_.name.c_str(), dir, base_.c_str()) != 0) {
        note_error(errno);
        return;
    }
    forget_temporary(temp_);
}

UniqueFd OutputFile::take_written() {
    if (!committed_ || fd_.get() < 0 || lseek(fd_.get(), 0, SEEK_SET) != 0) return UniqueFd();
    return std::move(fd_);
}

void OutputFile::stop_writer(bool writeback) {
    if (const int err = writer_.finish(writeback); err != 0) note_error(err);
}

void OutputFile::abandon() {
    used_ = 0;
    (void)writer_.finish();
    fd_.reset();
    if (!temp_.name.empty()) remove_temporary(directory_.get(), temp_);
    directory_.reset();
    committed_ = false;
}

}  // namespace lyn
