/*
 * Drives a libvterm terminal and reads back what it shows. Bytes given to feed() change the screen
 * inside libvterm, and the checks then ask libvterm for cells and cursor, so no copy of the
 * visible text is kept here. Calls back from libvterm carry the object as a void pointer: replies
 * go to the answer callback, and rows leaving or re-entering the top go through scrollback_.
 * libvterm counts rows and columns from 0 while the public methods count from 1, and each method
 * converts at its own edge.
 */
#include "e2e/vterm_screen.h"

#include <vterm.h>

namespace lyn::e2e {
namespace {

// Encodes one code point, with extra as the number of continuation bytes. U+20AC gives extra = 2:
// the lead byte is 0xE0 | 0x2 = 0xE2, then the loop adds 0x82 and 0xAC, six bits at a time from
// the top.
void append_utf8(std::string& out, std::uint32_t c) {
    static constexpr unsigned char kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
    const int extra = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    out += static_cast<char>(kLead[extra] | (c >> (6 * extra)));
    for (int k = extra - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
}

}  // namespace

// libvterm takes rows before columns, the reverse of this constructor.
VtermScreen::VtermScreen(int columns, int rows)
    : columns_(columns), rows_(rows), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &VtermScreen::output, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table rather than a copy, so the table must outlive every
    // screen; one static serves them all because the object travels separately as the user
    // pointer.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.sb_pushline = [](int cols, const VTermScreenCell* cells, void* self) {
            return push_line(cols, cells, self);
        };
        c.sb_popline = [](int cols, VTermScreenCell* cells, void* self) {
            return pop_line(cols, cells, self);
        };
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
}

int VtermScreen::push_line(int columns, const void* cells, void* self) {
    auto* me = static_cast<VtermScreen*>(self);
    const auto* cell = static_cast<const VTermScreenCell*>(cells);
    std::vector<std::uint32_t> line;
    for (int c = 0; c < columns; ++c) line.push_back(cell[c].chars[0]);
    me->scrollback_.push_back(std::move(line));
    return 1;
}

// The newest stored row comes back first, undoing push_line in reverse order. Returning 0 tells
// libvterm that there is no row to give.
int VtermScreen::pop_line(int columns, void* cells, void* self) {
    auto* me = static_cast<VtermScreen*>(self);
    if (me->scrollback_.empty()) return 0;
    const std::vector<std::uint32_t> line = std::move(me->scrollback_.back());
    me->scrollback_.pop_back();
    auto* cell = static_cast<VTermScreenCell*>(cells);
    for (int c = 0; c < columns; ++c) {
        cell[c] = VTermScreenCell{};
        cell[c].width = 1;
        // The row may have been stored at another width. An 80-column row taken back at 100
        // columns leaves the last 20 cells at 0, which row() treats as never written; a longer row
        // is cut.
        if (c < static_cast<int>(line.size())) cell[c].chars[0] = line[static_cast<std::size_t>(c)];
    }
    return 1;
}

// The screen belongs to vt_ and is released with it.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::output(const char* bytes, std::size_t len, void* self) {
    auto* me = static_cast<VtermScreen*>(self);
    if (me->answer_) me->answer_(std::string_view(bytes, len));
}

void VtermScreen::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

void VtermScreen::resize(int columns, int rows) {
    // push_line and pop_line run from inside this call and go by the width they are handed, so
    // columns_ and rows_ can be updated afterwards.
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
    columns_ = columns;
    rows_ = rows;
}

std::string VtermScreen::row(int row) const {
    std::string out;
    std::string blanks;  // blanks held back until a written cell follows
    for (int col = 0; col < columns_; ++col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
        if (cell.chars[0] == 0) {
            blanks += ' ';
            continue;
        }
        if (cell.chars[0] == static_cast<std::uint32_t>(-1)) continue;  // right half of a wide character
        out += blanks;
        blanks.clear();
        // A cell can hold a base character followed by combining marks; a 0 ends the list unless
        // the cell is full.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            append_utf8(out, cell.chars[i]);
    }
    return out;
}

std::string VtermScreen::dump() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        out += (r < 10 ? " " : "") + std::to_string(r) + "|" + row(r) + "|\n";
    }
    out +=
        "cursor column " + std::to_string(cursor_column()) + ", row " + std::to_string(cursor_row()) + "\n";
    return out;
}

// Looks at one row at a time, so text that wraps onto the next row is not found.
bool VtermScreen::contains(std::string_view text) const {
    for (int r = 1; r <= rows_; ++r)
        if (row(r).find(text) != std::string::npos) return true;
    return false;
}

int VtermScreen::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int VtermScreen::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

}  // namespace lyn::e2e
