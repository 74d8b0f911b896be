// The real terminal on standard input and output: raw mode switched on at
// start and always restored, keys decoded by KeyDecoder, VT100 sequences for
// clearing and cursor placement, and a ScreenModel that tracks the cursor
// row. Works as well when input or output is no terminal, and on a terminal
// that takes no escape sequences, which gets text and line ends only.
#pragma once

#include <deque>
#include <string>
#include <termios.h>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/screen_model.h"

namespace lyn {

// Whether a terminal of type `term` (the TERM variable; null when unset)
// takes the escape sequences for clearing, cursor placement and the
// cursor-position query. Unset, empty and "dumb" do not.
bool takes_escape_sequences(const char* term);

class TerminalConsole final : public Console {
public:
    // `escapes` false: output on a terminal gets text and line ends only, as
    // output that is no terminal does; keys are still read in raw mode.
    TerminalConsole(int in_fd, int out_fd, Charset charset, bool escapes = true);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // Asks the terminal where the cursor stands (for a start without a
    // screen clear); keys typed meanwhile are kept. Row 1 if no answer.
    void find_cursor() override;

    void write(std::string_view bytes) override;
    void clear_screen() override;
    void move_cursor(int column, int row) override;
    int cursor_row() override;
    void move_to_row_above(int column) override;
    void move_to_column(int column) override;
    int columns() override;
    std::optional<unsigned char> read_key() override;
    // No cursor work either while the cursor's row cannot be known.
    bool has_screen() const override { return screen_ && row_known_; }
    Charset charset() const override { return charset_; }
    bool keys_from_terminal() const override { return in_tty_; }

    void flush() override;

private:
    int in_;
    int out_;
    bool in_tty_;
    bool out_tty_;
    bool screen_;  // output is a terminal that takes escape sequences
    bool raw_ = false;
    Charset charset_;
    termios saved_{};
    ScreenModel model_;
    KeyDecoder decoder_;
    // Typed keys and shown text (a message's plain text among them) pass
    // through memory for secrets only.
    KeyDecoder::Keys keys_;
    SecretBuffer raw_input_;    // bytes read before they could be decoded
    SecretBuffer pending_out_;  // written, not yet sent
    bool input_ended_ = false;
    bool row_known_ = true;

    void enter_raw_mode();
    void restore();
    void update_size();
    // Reads what is available, waiting at most `timeout_ms` (-1: forever);
    // false when nothing came in time.
    bool read_input(int timeout_ms);
    void decode_pending();
    // Queues bytes for the terminal, sending what is queued when full.
    void send(std::string_view bytes);
};

}  // namespace lyn
