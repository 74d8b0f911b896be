// A rendering terminal for the end-to-end tests: libvterm in UTF-8 mode,
// fed the bytes the program writes. Its answers (the cursor-position report
// among them) go to a callback, so a pseudo-terminal can hand them back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace lyn::e2e {

class VtermScreen {
public:
    VtermScreen(int columns, int rows);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Bytes the terminal sends back, as a keyboard would.
    void on_answer(std::function<void(std::string_view)> answer) { answer_ = std::move(answer); }

    void feed(std::string_view bytes);
    // A new window size, as terminals without reflow handle it: rows that no
    // longer fit above the cursor go to the scrollback, and a taller window
    // takes rows back from it, moving the text and the cursor down.
    void resize(int columns, int rows);

    // Row text from column 1 (1-based row) as UTF-8; cells never written
    // are dropped from the end, written blanks are kept.
    std::string row(int row) const;
    // All rows, numbered, for failure messages.
    std::string dump() const;
    bool contains(std::string_view text) const;
    // 1-based cursor position.
    int cursor_column() const;
    int cursor_row() const;
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    int columns_;
    int rows_;
    VTerm* vt_;
    VTermScreen* screen_;
    std::function<void(std::string_view)> answer_;
    // Rows scrolled off the top, the last one last: each cell's characters.
    std::vector<std::vector<std::uint32_t>> scrollback_;

    static void output(const char* bytes, std::size_t len, void* self);
    static int push_line(int columns, const void* cells, void* self);
    static int pop_line(int columns, void* cells, void* self);
};

}  // namespace lyn::e2e
