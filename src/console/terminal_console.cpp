#include "console/terminal_console.h"

#include <cerrno>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "files/process_guard.h"

namespace lyn {
namespace {

constexpr int kEscapeWaitMs = 50;   // a lone ESC is the Escape key after this
constexpr int kReportWaitMs = 200;  // how long the cursor report may take
constexpr std::size_t kFlushAt = 64 * 1024;
constexpr std::size_t kRawRoom = 64 * 1024;
constexpr std::size_t kReadAtOnce = 4096;

long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Parses "ESC [ row ; col R" at the start of `s`; returns its length or 0.
std::size_t parse_cursor_report(std::string_view s, std::size_t at, int& row, int& col) {
    std::size_t i = at;
    if (s.compare(i, 2, "\x1b[") != 0) return 0;
    i += 2;
    int values[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 5)
            values[k] = values[k] * 10 + (s[i++] - '0');
        if (i == start || i >= s.size()) return 0;
        if (s[i++] != (k == 0 ? ';' : 'R')) return 0;
    }
    row = values[0];
    col = values[1];
    return i - at;
}

}  // namespace

bool takes_escape_sequences(const char* term) {
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

TerminalConsole::TerminalConsole(int in_fd, int out_fd, Charset charset, bool escapes)
    : in_(in_fd),
      out_(out_fd),
      in_tty_(isatty(in_fd)),
      out_tty_(isatty(out_fd)),
      screen_(out_tty_ && escapes),
      charset_(charset),
      model_(80, 24, charset == Charset::utf8, false),
      raw_input_(kRawRoom),
      pending_out_(2 * kFlushAt) {
    update_size();
    enter_raw_mode();
}

TerminalConsole::~TerminalConsole() {
    flush();
    restore();
}

void TerminalConsole::enter_raw_mode() {
    if (!in_tty_ || tcgetattr(in_, &saved_) != 0) return;
    termios raw = saved_;
    // Keys one by one, unechoed; Ctrl-C, Ctrl-Z, Ctrl-\ (ISIG), Ctrl-S and
    // Ctrl-Q (IXON) and Ctrl-V (IEXTEN) arrive as bytes; Enter stays 13.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    // No output processing: the console writes CR LF for a line end itself.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    guard::remember_terminal(in_, saved_);
    if (tcsetattr(in_, TCSANOW, &raw) == 0) {
        raw_ = true;
    } else {
        guard::forget_terminal();
    }
}

void TerminalConsole::restore() {
    if (!raw_) return;
    tcsetattr(in_, TCSADRAIN, &saved_);
    guard::forget_terminal();
    raw_ = false;
}

void TerminalConsole::update_size() {
    winsize ws{};
    if (out_tty_ && ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        model_.resize(ws.ws_col, ws.ws_row);
}

void TerminalConsole::flush() {
    std::size_t done = 0;
    while (done < pending_out_.size()) {
        const ssize_t n = ::write(out_, pending_out_.data() + done, pending_out_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // output is gone; nothing sensible is left to do
        done += static_cast<std::size_t>(n);
    }
    pending_out_.clear();
}

void TerminalConsole::send(std::string_view bytes) {
    if (bytes.size() > pending_out_.room()) flush();
    while (!bytes.empty()) {
        bytes.remove_prefix(pending_out_.append(bytes));
        if (!bytes.empty()) flush();
    }
}

void TerminalConsole::write(std::string_view bytes) {
    if (guard::take_resize()) update_size();
    if (!out_tty_) {
        send(bytes);
    } else {
        model_.feed(bytes);
        // Raw mode: a line end goes out as CR LF.
        for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n')) {
            send(bytes.substr(0, lf));
            send("\r\n");
            bytes.remove_prefix(lf + 1);
        }
        send(bytes);
    }
    if (pending_out_.size() >= kFlushAt) flush();
}

void TerminalConsole::clear_screen() {
    if (!screen_) return;
    send("\x1b[H");   // cursor home
    send("\x1b[2J");  // erase the whole display
    model_.clear();
    model_.move(1, 1);
}

void TerminalConsole::move_cursor(int column, int row) {
    if (!screen_) return;
    if (guard::take_resize()) update_size();
    model_.move(column, row);
    // Cursor position: ESC [ row ; column H
    send("\x1b[" + std::to_string(model_.row()) + ";" + std::to_string(model_.column()) + "H");
}

void TerminalConsole::move_to_row_above(int column) {
    if (!screen_) return;
    if (guard::take_resize()) update_size();
    model_.move(column, model_.row() - 1);
    // Cursor up (never past the top row), then to the column: CUU and CHA.
    send("\x1b[A\x1b[" + std::to_string(model_.column()) + "G");
}

void TerminalConsole::move_to_column(int column) {
    if (!screen_) return;
    if (guard::take_resize()) update_size();
    model_.move(column, model_.row());
    send("\x1b[" + std::to_string(model_.column()) + "G");
}

int TerminalConsole::columns() {
    if (guard::take_resize()) update_size();
    return model_.columns();
}

int TerminalConsole::cursor_row() {
    if (guard::take_resize()) update_size();
    return model_.row();
}

void TerminalConsole::find_cursor() {
    if (!screen_) return;
    if (!in_tty_) {
        // The answer would arrive on a terminal that is not our input, and
        // reading it there would mean changing its settings. With the row
        // unknown, spinner marks would land on the user's earlier output.
        row_known_ = false;
        return;
    }
    send("\x1b[6n");  // device status report: where is the cursor?
    flush();
    const long deadline = now_ms() + kReportWaitMs;
    std::size_t searched = 0;
    for (;;) {
        const std::string_view raw(raw_input_.data(), raw_input_.size());
        for (std::size_t i = raw.find('\x1b', searched); i != std::string_view::npos;
             i = raw.find('\x1b', i + 1)) {
            int row = 0;
            int col = 0;
            if (const std::size_t len = parse_cursor_report(raw, i, row, col); len != 0) {
                raw_input_.erase(i, len);
                model_.set_cursor(col, row);
                return;
            }
        }
        const long left = deadline - now_ms();
        if (left <= 0 || !read_input(static_cast<int>(left))) {
            if (now_ms() >= deadline || input_ended_) return;
        }
        searched = 0;
    }
}

bool TerminalConsole::read_input(int timeout_ms) {
    if (input_ended_) return false;
    pollfd pfd{in_, POLLIN, 0};
    const int ready = poll(&pfd, 1, timeout_ms);
    if (ready < 0) return false;  // EINTR (a resize): the caller tries again
    if (ready == 0) return false;
    // Straight into memory for secrets: typed keys leave no copy behind.
    const std::size_t room = raw_input_.room() < kReadAtOnce ? raw_input_.room() : kReadAtOnce;
    if (room == 0) return false;
    const ssize_t n = ::read(in_, raw_input_.end(), room);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
        input_ended_ = true;
        return false;
    }
    raw_input_.grow(static_cast<std::size_t>(n));
    return true;
}

void TerminalConsole::decode_pending() {
    for (std::size_t i = 0; i < raw_input_.size(); ++i)
        decoder_.feed(static_cast<unsigned char>(raw_input_.data()[i]), keys_);
    raw_input_.clear();
}

std::optional<unsigned char> TerminalConsole::read_key() {
    for (;;) {
        decode_pending();
        if (!keys_.empty()) break;
        if (input_ended_) {
            decoder_.finish(keys_);
            if (!keys_.empty()) break;
            flush();
            return std::nullopt;
        }
        // What was written shows before the wait. Keys already at hand
        // (typed ahead, or a message from a pipe) are taken without a write
        // to the terminal for each.
        flush();
        const bool waiting_escape = decoder_.lone_escape();
        if (!read_input(waiting_escape ? kEscapeWaitMs : -1) && waiting_escape && !input_ended_) {
            // Nothing followed the ESC in time (or a signal came; harmless).
            decoder_.timeout(keys_);
        }
    }
    const unsigned char key = keys_.front();
    keys_.pop_front();
    return key;
}

}  // namespace lyn
