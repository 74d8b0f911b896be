// An in-memory screen and keyboard for tests: a ScreenModel that keeps its
// cells, a queue of key bytes, and the raw byte stream that was written.
// When the queue is empty, keyboard input has ended.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screen_model.h"

namespace lyn {

class MemoryConsole final : public Console {
public:
    explicit MemoryConsole(int columns = 80, int rows = 25, bool utf8 = false, bool screen = true);

    void write(std::string_view bytes) override;
    void clear_screen() override;
    void move_cursor(int column, int row) override;
    int cursor_row() override { return model_.row(); }
    void move_to_row_above(int column) override;
    void move_to_column(int column) override;
    int columns() override { return model_.columns(); }
    // A window resized by the user: the screen keeps its cells where they fit.
    void resize(int columns, int rows) { model_.resize(columns, rows); }
    std::optional<unsigned char> read_key() override;
    bool has_screen() const override { return screen_; }
    Charset charset() const override { return charset_; }
    // Keys come from a terminal, as the screen stands for one, unless a
    // test says they come from a pipe.
    bool keys_from_terminal() const override { return terminal_; }
    void keys_from_pipe() { terminal_ = false; }
    // Another character set for the program's texts, on a fresh screen.
    void use_charset(Charset charset);

    // Keys to come, as the raw key read delivers them.
    void type(std::string_view keys);
    std::size_t keys_left() const { return keys_.size(); }

    const ScreenModel& screen() const { return model_; }
    std::string row(int r) const { return model_.row_text(r); }
    int cursor_column() const { return model_.column(); }
    // Every byte written since the start, as text (clears and cursor moves
    // appear as "<clear>", "<move c,r>", "<up c>" and "<column c>").
    const std::string& transcript() const { return transcript_; }

private:
    ScreenModel model_;
    bool screen_;
    bool terminal_ = true;
    Charset charset_;
    std::deque<unsigned char> keys_;
    std::string transcript_;
};

}  // namespace lyn
