// The screen and keyboard as the operations use them. Two implementations
// exist: the real terminal (terminal_console.h) and an in-memory screen with
// a queue of keys for tests (memory_console.h).
#pragma once

#include <optional>
#include <string_view>

#include "console/wording.h"

namespace lyn {

class Console {
public:
    virtual ~Console() = default;

    // Writes bytes unchanged at the cursor; byte 10 ends the line (column 1
    // of the next row), 13 returns to column 1, 8 moves one column left.
    virtual void write(std::string_view bytes) = 0;
    void write_line(std::string_view bytes) {
        write(bytes);
        write("\n");
    }
    // The program's own texts, in the terminal's character set (wording.h):
    // every label, prompt, message and menu line goes out through these.
    void say(Wording text) { write(in_charset(text, charset())); }
    void say_line(Wording text) {
        say(text);
        write("\n");
    }

    // Sends what was written to the screen now. Reading a key does this by
    // itself; a status label and a spinner mark must show while a long step
    // runs, before any key is read.
    virtual void flush() {}

    virtual void clear_screen() = 0;
    // 1-based column and row.
    virtual void move_cursor(int column, int row) = 0;
    virtual int cursor_row() = 0;
    // Cursor up one row (it stays on row 1) to `column`, and to `column` of
    // the cursor's row: the spinner finds its label's row from the cursor
    // itself, so a window resized meanwhile cannot send it to another row.
    virtual void move_to_row_above(int column) = 0;
    virtual void move_to_column(int column) = 0;
    // The screen's width in columns, as it is now.
    virtual int columns() = 0;
    // Learns where the cursor stands now, for a start without a screen
    // clear (command-line mode). Nothing to do where it is always known.
    virtual void find_cursor() {}

    // Waits for one key byte; empty once keyboard input has ended. Special
    // keys come as 0 followed by their code (F1: 0, 59).
    virtual std::optional<unsigned char> read_key() = 0;

    // False when output is no screen (redirected): cursor work and spinner
    // marks are then left out.
    virtual bool has_screen() const = 0;
    // True when keys are typed at a terminal; false when they come from a
    // pipe or a file, as in a script. A sealed key is typed twice only at a
    // terminal, where a slip of the finger cannot be seen.
    virtual bool keys_from_terminal() const = 0;
    // The locale's character set, for the program's own texts.
    virtual Charset charset() const = 0;
    // True when that is UTF-8: outside bytes are then shown as UTF-8.
    bool utf8() const { return charset() == Charset::utf8; }
};

}  // namespace lyn
