// The real program in a pseudo-terminal: started in its own session with
// the terminal as its controlling terminal, its output kept as a raw byte
// log and rendered by libvterm, whose answers (the cursor-position report)
// go back as keyboard input. Every wait has a deadline; the child is killed
// when the session ends.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <utility>
#include <vector>

#include "e2e/vterm_screen.h"

namespace lyn::e2e {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Deadlines grow under the sanitizers, which slow the program down.
Millis patience(Millis base);

struct Launch {
    // The program to start; empty for the one this build made.
    std::string program;
    std::vector<std::string> args;
    std::string directory;
    std::string stderr_path;
    int columns = 80;
    int rows = 25;
    // Keys through a pipe instead of the terminal, so that closing it ends
    // the keyboard input; the output stays on the terminal.
    bool keys_from_pipe = false;
    // Standard output into a pipe (piped_output) instead of the terminal,
    // which stays the controlling terminal.
    bool output_to_pipe = false;
    // The TERM variable; left unset when there is none.
    std::optional<std::string> term = "xterm";
    // The LANG variable: its character set is the program's for its texts.
    std::string lang = "C.UTF-8";
    // Written to the terminal before the start: moves its cursor.
    std::string earlier_output;
    // RLIMIT_FSIZE in the child, with SIGXFSZ at its default action, as a
    // shell leaves it.
    std::optional<rlim_t> file_size_limit;
    // RLIMIT_AS in the child, as `ulimit -v` sets it.
    std::optional<rlim_t> address_space_limit;
    // Reads of the file of this name fail with EIO after its first bytes.
    struct ReadFault {
        std::string file;
        std::size_t after = 0;
    };
    std::optional<ReadFault> read_fault;
    // Run as nobody when started as root.
    bool unprivileged = false;
    // Run as these numeric user and group IDs (no supplementary groups)
    // when started as root; they need no account.
    std::optional<std::pair<uid_t, gid_t>> user;
    // The umask the program starts with; the test process's when unset.
    std::optional<mode_t> umask;
    // Stops the program (SIGSTOP) once at this point of stop_shim.cpp.
    std::optional<std::string> stop_at;
    // What becomes of the terminal's answers (the cursor-position report):
    // given back at once, held until release_answers, or never given.
    enum class Answers { given, held, dropped } answers = Answers::given;
};

struct Status {
    enum Kind { running, exited, signalled } kind = running;
    int value = 0;
    bool operator==(const Status&) const = default;
};
Status exited(int code);
Status killed_by(int sig);
std::ostream& operator<<(std::ostream& out, const Status& s);

// The user an unprivileged run becomes: nobody, when started as root.
std::pair<uid_t, gid_t> unprivileged_user();

// Field-by-field differences of two terminal settings; empty when equal.
std::string termios_diff(const termios& before, const termios& after);

class PtySession {
public:
    explicit PtySession(Launch launch);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
    // The moment the child called execve: the program's own start.
    Clock::time_point exec_time();

    // Keys to the program; through the pipe when the launch asked for one.
    void send(std::string_view keys);
    // Closes the key pipe: the keyboard input ends.
    void end_input();
    // Closes the terminal's master side, as when a terminal window closes:
    // the program gets a hangup. Screen and settings are gone after this.
    void hang_up();
    // Gives back the terminal's answers held so far, and later ones at once.
    void release_answers();
    // The window takes a new size, as when the user drags its edge: the
    // terminal is told (the program gets SIGWINCH) and the screen follows.
    void resize(int columns, int rows);

    // Waits (reading output meanwhile) until `done` holds; false when the
    // deadline passes or the program ended without it holding.
    bool wait_until(const std::function<bool()>& done, Millis timeout = Millis(10000));
    bool wait_screen(std::string_view text, Millis timeout = Millis(10000));
    bool wait_raw(std::string_view bytes, Millis timeout = Millis(10000));
    // Until `bytes` occurs `count` times in the raw log.
    bool wait_raw_count(std::string_view bytes, std::size_t count, Millis timeout = Millis(10000));
    // Until the program has put the terminal into raw mode.
    bool wait_raw_mode(Millis timeout = Millis(10000));
    // Until the program ends (status `running` if it does not in time).
    Status wait_exit(Millis timeout = Millis(10000));
    // Reads output for `period`; false if the program ended meanwhile.
    bool keeps_running(Millis period);

    const VtermScreen& screen() const { return screen_; }
    std::string row(int r) const { return screen_.row(r); }
    const std::string& raw() const { return raw_; }
    // What the program wrote to standard output when that was a pipe.
    const std::string& piped_output() const { return piped_; }
    std::size_t count_raw(std::string_view bytes) const;
    // Screen, raw log tail and the child's stderr, for failure messages.
    std::string describe() const;

    const termios& settings_before() const { return before_; }
    termios settings_now() const;

private:
    Launch launch_;
    int master_ = -1;
    int slave_ = -1;
    int key_pipe_ = -1;
    int output_pipe_ = -1;  // read end of standard output's pipe
    int pidfd_ = -1;
    pid_t pid_ = -1;
    Status status_;
    termios before_{};
    Clock::time_point started_;
    int exec_stamp_ = -1;  // read end of a pipe the child writes its exec time to
    std::string raw_;
    std::string piped_;
    std::string held_answers_;
    VtermScreen screen_;

    void answer(std::string_view bytes);

    void start();
    // Reads what the terminal has; waits at most `timeout` for something.
    void pump(Millis timeout);
    void drain();
    void reap(bool block);
};

}  // namespace lyn::e2e
