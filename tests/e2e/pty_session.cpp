/*
 * Runs a program as a child on a pseudo-terminal, so that a test can type to it, watch its output
 * and learn how it ended. The constructor starts the child at once. No thread works in the
 * background: output is read and the child's end is noticed only while the test calls into the
 * session. The waiting calls, and a send() that cannot write, go through pump(), which polls, lets
 * drain() move output into raw_, piped_ and the screen, and lets reap() set status_. Once status_
 * has left running it does not change again, and the destructor kills a child that is still
 * running.
 */
#include "e2e/pty_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lyn::e2e {
namespace {

// Called between fork and exec, so it uses only write and _exit: exit() would run the test
// process's atexit handlers and flush its copied stdio buffers a second time.
[[noreturn]] void child_fail(const char* what) {
    const std::size_t n = std::strlen(what);
    if (::write(STDERR_FILENO, what, n) < 0) {
    }
    _exit(127);
}

// A newline is shown as \n and also breaks the line. Other bytes outside 32..126 become hex, so
// byte 27 gives \x1b (27 >> 4 is 1, 27 & 15 is 11, the digit b). The backslash is escaped too, so
// that a real one cannot be mistaken for an escape.
std::string printable(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n\n";
        } else if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::pair<uid_t, gid_t> unprivileged_user() {
    if (const passwd* pw = getpwnam("nobody")) return {pw->pw_uid, pw->pw_gid};
    return {65534, 65534};
}

// Stretches a time limit for the slower sanitizer builds: 10000 ms becomes 50000 ms there. The
// waiting calls apply it themselves, so callers pass the plain value.
Millis patience(Millis base) {
#ifdef LYNDRAVEL_E2E_SANITIZED
    return base * 5;
#else
    return base;
#endif
}

Status exited(int code) { return {Status::exited, code}; }
Status killed_by(int sig) { return {Status::signalled, sig}; }

std::ostream& operator<<(std::ostream& out, const Status& s) {
    switch (s.kind) {
    case Status::running: return out << "still running";
    case Status::exited: return out << "exit status " << s.value;
    case Status::signalled: return out << "killed by signal " << s.value << " (" << strsignal(s.value) << ")";
    }
    return out;
}

// Gives one line for each differing field, old value first, and an empty string when the settings
// are equal.
std::string termios_diff(const termios& a, const termios& b) {
    std::string out;
    auto field = [&](const char* name, unsigned long x, unsigned long y) {
        if (x != y) out += std::string(name) + ": " + std::to_string(x) + " -> " + std::to_string(y) + "\n";
    };
    field("c_iflag", a.c_iflag, b.c_iflag);
    field("c_oflag", a.c_oflag, b.c_oflag);
    field("c_cflag", a.c_cflag, b.c_cflag);
    field("c_lflag", a.c_lflag, b.c_lflag);
    field("c_line", a.c_line, b.c_line);
    for (std::size_t i = 0; i < NCCS; ++i) {
        const std::string name = "c_cc[" + std::to_string(i) + "]";
        field(name.c_str(), a.c_cc[i], b.c_cc[i]);
    }
    field("ispeed", cfgetispeed(&a), cfgetispeed(&b));
    field("ospeed", cfgetospeed(&a), cfgetospeed(&b));
    return out;
}

PtySession::PtySession(Launch launch) : launch_(std::move(launch)), screen_(launch_.columns, launch_.rows) {
    // Keys sent to a program that has just ended must fail, not kill the test.
    signal(SIGPIPE, SIG_IGN);
    // Set before start(), because start() already feeds earlier_output to the screen. An answer is
    // queued when held, sent when given, and dropped in any other mode.
    screen_.on_answer([this](std::string_view bytes) {
        if (launch_.answers == Launch::Answers::held) held_answers_.append(bytes);
        if (launch_.answers == Launch::Answers::given) answer(bytes);
    });
    start();
}

void PtySession::answer(std::string_view bytes) {
    // What the terminal answers arrives at the program as typed input.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

// The program's own copy of the master closes at exec, so this close hangs up its terminal. With
// master_ at -1, poll leaves it out, drain() returns early and the destructor does not close it
// twice.
void PtySession::hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

// The mode changes first, so that later answers go straight to the program; those held so far are
// sent in the order they came.
void PtySession::release_answers() {
    launch_.answers = Launch::Answers::given;
    answer(held_answers_);
    held_answers_.clear();
}

void PtySession::resize(int columns, int rows) {
    drain();  // what was written for the old size is drawn at that size
    screen_.resize(columns, rows);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    // The kernel sends SIGWINCH to the terminal's foreground process group on a change of size.
    // The screen already has the new size by then, so a redraw lands on the right grid.
    ioctl(master_, TIOCSWINSZ, &ws);
}

PtySession::~PtySession() {
    if (status_.kind == Status::running && pid_ > 0) {
        // SIGKILL also ends a child that is stopped, so the blocking reap below does not hang on
        // one.
        kill(pid_, SIGKILL);
        reap(true);
    }
    for (int fd : {master_, slave_, key_pipe_, output_pipe_, pidfd_, exec_stamp_})
        if (fd >= 0) ::close(fd);
}

void PtySession::start() {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(launch_.columns);
    ws.ws_row = static_cast<unsigned short>(launch_.rows);
    // The parent keeps the slave open too: settings_now() reads the terminal's settings through
    // it, even after the program has ended.
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // drain() reads until nothing is left, so a read on an empty terminal must return instead of
    // blocking.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    tcgetattr(slave_, &before_);
    screen_.feed(launch_.earlier_output);

    int pipe_fds[2] = {-1, -1};
    if (launch_.keys_from_pipe) {
        // Without O_CLOEXEC the program would inherit the write end of its own input pipe, and
        // would never see the end of input after end_input().
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        key_pipe_ = pipe_fds[1];
        // send() reads the program's output while the pipe is full, so
        // that a long input cannot block both sides.
        fcntl(key_pipe_, F_SETFL, fcntl(key_pipe_, F_GETFL) | O_NONBLOCK);
    }
    int out_fds[2] = {-1, -1};
    if (launch_.output_to_pipe) {
        if (pipe2(out_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        output_pipe_ = out_fds[0];
        fcntl(output_pipe_, F_SETFL, fcntl(output_pipe_, F_GETFL) | O_NONBLOCK);
    }
    // Opened before the fork with the test's own rights; the child inherits the descriptor, so the
    // unprivileged user needs no right to create the file.
    const int err = ::open(launch_.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err < 0) throw std::runtime_error("cannot create " + launch_.stderr_path);

    // Only root can change to another user. A test run by anyone else starts the program as that
    // same user, from the build tree.
    const bool drop = (launch_.unprivileged || launch_.user) && geteuid() == 0;
    const auto [uid, gid] = launch_.user ? *launch_.user : unprivileged_user();
    // The build tree may lie where that user cannot reach (a home directory),
    // so an unprivileged run starts a copy beside the stderr file, and
    // preloads copies of the shims.
    const auto reachable = [&](const std::string& built, const std::string& name) {
        if (!drop) return built;
        const std::string copy = std::filesystem::path(launch_.stderr_path).parent_path() / name;
        std::filesystem::copy_file(built, copy, std::filesystem::copy_options::overwrite_existing);
        ::chmod(copy.c_str(), 0755);
        return copy;
    };
    const std::string program =
        reachable(launch_.program.empty() ? LYNDRAVEL_BINARY : launch_.program, "lyndravel");

    // Everything the child needs is made before the fork.
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), launch_.args.begin(), launch_.args.end());
    // The environment is built from nothing, so the tester's own locale, terminal type and other
    // variables do not reach the program unless they are named here.
    std::vector<std::string> env_text{"LANG=" + launch_.lang, "HOME=/", "PATH=/usr/bin:/bin"};
    if (launch_.term) env_text.push_back("TERM=" + *launch_.term);
    for (const char* keep : {"UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env_text.push_back(std::string(keep) + "=" + v);
    std::string asan_options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    std::string preload;
    if (launch_.read_fault) {
        preload = reachable(LYNDRAVEL_READ_FAULT_SHIM, "read_fault_shim.so");
        env_text.push_back("LYNDRAVEL_TEST_READ_FAULT_FILE=" + launch_.read_fault->file);
        env_text.push_back("LYNDRAVEL_TEST_READ_FAULT_AFTER=" + std::to_string(launch_.read_fault->after));
    }
    if (launch_.stop_at) {
        // LD_PRELOAD takes a list separated by colons; with both shims it reads as
        // read_fault_shim.so, a colon, then stop_shim.so, each with its path.
        preload += (preload.empty() ? "" : ":") + reachable(LYNDRAVEL_STOP_SHIM, "stop_shim.so");
        env_text.push_back("LYNDRAVEL_TEST_STOP_AT=" + *launch_.stop_at);
    }
    if (!preload.empty()) {
        env_text.push_back("LD_PRELOAD=" + preload);
        // The shims come before the sanitizer's runtime in the load order.
        asan_options += asan_options.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
    }
    if (!asan_options.empty()) env_text.push_back("ASAN_OPTIONS=" + asan_options);
    std::vector<char*> argv;
    // These pointers lead into the strings of argv_text, which must not be changed or grown from
    // here until execve.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    int stamp_fds[2] = {-1, -1};
    if (pipe2(stamp_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    exec_stamp_ = stamp_fds[0];
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // setsid comes first, since only a session leader without a terminal can take one as its
        // controlling terminal. Without it, control keys and hang-ups would not reach the program
        // as signals.
        if (setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0) child_fail("no controlling terminal\n");
        // dup2 clears the close-on-exec flag on the copy, so descriptors 0 to 2 survive execve
        // while the originals close.
        if (dup2(launch_.keys_from_pipe ? pipe_fds[0] : slave_, STDIN_FILENO) < 0 ||
            dup2(launch_.output_to_pipe ? out_fds[1] : slave_, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0)
            child_fail("dup2 failed\n");
        // The test process's dispositions and mask are not the program's.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Ignored signals stay ignored across execve, so the SIG_IGN for SIGPIPE set in the
        // constructor would otherwise pass to the program. The blocked-signal mask is inherited in
        // the same way.
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (launch_.file_size_limit) {
            const rlimit fsize{*launch_.file_size_limit, *launch_.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) child_fail("setrlimit failed\n");
        }
        if (launch_.address_space_limit) {
            const rlimit as{*launch_.address_space_limit, *launch_.address_space_limit};
            if (setrlimit(RLIMIT_AS, &as) != 0) child_fail("setrlimit failed\n");
        }
        if (launch_.umask) ::umask(*launch_.umask);
        // The user is changed last: after setuid the process no longer has the right to change its
        // groups.
        if (drop && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            child_fail("cannot drop privileges\n");
        if (chdir(launch_.directory.c_str()) != 0) child_fail("chdir failed\n");
        // Taken as late as possible, so that time measured from exec_time() leaves out the fork
        // and the set-up above.
        const auto exec_at = Clock::now().time_since_epoch().count();
        if (::write(stamp_fds[1], &exec_at, sizeof exec_at) != sizeof exec_at) child_fail("stamp failed\n");
        execve(argv[0], argv.data(), envp.data());
        child_fail("execve failed\n");
    }
    ::close(err);
    ::close(stamp_fds[1]);
    // The parent must drop the child's ends. While it held the output pipe's write end, drain()
    // would never see the end of that pipe; while it held the key pipe's read end, writing to an
    // ended program would not fail.
    if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
    if (out_fds[1] >= 0) ::close(out_fds[1]);
    // A pidfd becomes readable when the child ends, which wakes poll at once. If the call fails
    // the value is -1 and pump() falls back to short waits.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

// Sends as much as the program takes before the deadline and returns without a result. A full
// buffer (EAGAIN) leads to pump(), which reads output so that a program blocked on writing can go
// on to read; other errors, such as a closed pipe, end the loop.
void PtySession::send(std::string_view keys) {
    const int fd = launch_.keys_from_pipe ? key_pipe_ : master_;
    std::size_t done = 0;
    const auto deadline = Clock::now() + patience(Millis(10000));
    while (done < keys.size() && Clock::now() < deadline) {
        const ssize_t n = ::write(fd, keys.data() + done, keys.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        } else {
            pump(Millis(5));  // the program reads once it has written
        }
    }
}

void PtySession::end_input() {
    if (key_pipe_ >= 0) ::close(key_pipe_);
    key_pipe_ = -1;
}

// Records the child's end once; later calls return at the first line, as a pid already waited for
// may belong to another process. WUNTRACED is not given, so a stopped child still counts as
// running.
void PtySession::reap(bool block) {
    if (status_.kind != Status::running || pid_ <= 0) return;
    int st = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return;
    if (WIFEXITED(st)) status_ = exited(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) status_ = killed_by(WTERMSIG(st));
}

// Takes everything available now without waiting. Piped output goes to piped_ alone; what comes
// through the terminal goes both to raw_ and to the screen.
void PtySession::drain() {
    char buf[65536];
    while (output_pipe_ >= 0) {
        const ssize_t n = ::read(output_pipe_, buf, sizeof buf);
        if (n > 0) {
            piped_.append(buf, static_cast<std::size_t>(n));
        } else {
            // At its end (n == 0) the pipe is closed, so poll stops reporting it.
            if (n == 0) {
                ::close(output_pipe_);
                output_pipe_ = -1;
            }
            break;
        }
    }
    if (master_ < 0) return;
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return;
        raw_.append(buf, static_cast<std::size_t>(n));
        screen_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
}

void PtySession::pump(Millis timeout) {
    const bool watch_child = status_.kind == Status::running && pidfd_ >= 0;
    // A descriptor of -1 is left out by poll.
    pollfd fds[3] = {{master_, POLLIN, 0}, {output_pipe_, POLLIN, 0}, {watch_child ? pidfd_ : -1, POLLIN, 0}};
    // Without a pidfd the child is looked at every few milliseconds.
    const int wait_ms =
        static_cast<int>(watch_child || status_.kind != Status::running ? timeout.count()
                                                                        : std::min<long>(timeout.count(), 5));
    const int ready = poll(fds, 3, wait_ms);
    // The pipe is drained on any event, because its end may be reported as POLLHUP without POLLIN,
    // and drain() must run to close it.
    if (ready > 0 && ((fds[0].revents & POLLIN) || fds[1].revents != 0)) drain();
    if (status_.kind == Status::running) {
        reap(false);
        // The program may have written its last output between the drain above and its end.
        if (status_.kind != Status::running) drain();
    }
}

Clock::time_point PtySession::exec_time() {
    Clock::rep stamp = 0;
    // This read waits for the child's stamp. A child that fails before writing it closes the pipe
    // by ending, the read gives 0, and the time just before the fork is used.
    if (exec_stamp_ < 0 || ::read(exec_stamp_, &stamp, sizeof stamp) != sizeof stamp) return started_;
    ::close(exec_stamp_);
    exec_stamp_ = -1;
    return Clock::time_point(Clock::duration(stamp));
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of zero. When the child has ended, the remaining output is read and the condition tested one
// last time, without waiting out the limit.
bool PtySession::wait_until(const std::function<bool()>& done, Millis timeout) {
    const auto deadline = Clock::now() + patience(timeout);
    for (;;) {
        if (done()) return true;
        if (status_.kind != Status::running) {
            drain();
            return done();
        }
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // The cast rounds down: with 0.4 ms left it gives 0, and poll would return at once, over
        // and over. The added millisecond avoids that.
        pump(std::min(Millis(100), std::chrono::duration_cast<Millis>(deadline - now) + Millis(1)));
    }
}

bool PtySession::wait_screen(std::string_view text, Millis timeout) {
    return wait_until([&] { return screen_.contains(text); }, timeout);
}

bool PtySession::wait_raw(std::string_view bytes, Millis timeout) {
    return wait_until([&] { return raw_.find(bytes) != std::string::npos; }, timeout);
}

bool PtySession::wait_raw_count(std::string_view bytes, std::size_t count, Millis timeout) {
    return wait_until([&] { return count_raw(bytes) >= count; }, timeout);
}

// A change of terminal settings makes no descriptor readable, so the slave's settings are looked
// at again every 2 ms or so.
bool PtySession::wait_raw_mode(Millis timeout) {
    const auto deadline = Clock::now() + patience(timeout);
    for (;;) {
        if ((settings_now().c_lflag & ICANON) == 0) return true;
        if (status_.kind != Status::running || Clock::now() >= deadline) return false;
        pump(Millis(2));
    }
}

// On a timeout the child is left alone and the returned status is still running, which a
// comparison with exited(0) reports as a mismatch.
Status PtySession::wait_exit(Millis timeout) {
    wait_until([&] { return status_.kind != Status::running; }, timeout);
    drain();
    return status_;
}

// The condition is never true, so the wait ends early only when the child does. The period is
// stretched by patience() as well.
bool PtySession::keeps_running(Millis period) {
    wait_until([] { return false; }, period);
    return status_.kind == Status::running;
}

// Matches do not overlap: "aa" is found twice in "aaaa". The text must not be empty, since the
// search would then never move forward.
std::size_t PtySession::count_raw(std::string_view bytes) const {
    std::size_t n = 0;
    for (std::size_t at = raw_.find(bytes); at != std::string::npos; at = raw_.find(bytes, at + bytes.size()))
        ++n;
    return n;
}

termios PtySession::settings_now() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

std::string PtySession::describe() const {
    std::string out = "screen:\n" + screen_.dump();
    const std::size_t tail = 1500;
    out +=
        "raw output (last bytes):\n" + printable(raw_.size() > tail ? raw_.substr(raw_.size() - tail) : raw_);
    std::string err;
    if (FILE* f = std::fopen(launch_.stderr_path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) err.append(buf, n);
        std::fclose(f);
    }
    // Cut from the front, unlike the raw output: the first 8000 bytes hold the earliest message,
    // and later ones are often its consequences.
    if (!err.empty()) out += "\nstderr:\n" + err.substr(0, 8000);
    return out;
}

}  // namespace lyn::e2e
