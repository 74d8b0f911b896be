/*
 * Follows a terminal's cursor by replaying the bytes sent to it: feed() passes each to put_byte(),
 * which acts on controls or decodes UTF-8, put_char() places the character, and line_feed() moves
 * down or scrolls. Columns and rows count from 1 and stay within the size. The decoding state
 * outlives a call, so a character may arrive in pieces. Without kept cells only the cursor is
 * tracked, and every cell reads as 0.
 */
#include "console/screen_model.h"

#include <algorithm>

namespace lyn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

ScreenModel::ScreenModel(int columns, int rows, bool utf8, bool keep_cells)
    : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)), utf8_(utf8), keep_cells_(keep_cells) {
    if (keep_cells_) cells_.assign(static_cast<std::size_t>(columns_ * rows_), 0);
}

void ScreenModel::feed(std::string_view bytes) {
    for (char b : bytes) put_byte(static_cast<unsigned char>(b));
}

void ScreenModel::put_byte(unsigned char c) {
    switch (c) {
    case '\n':
        column_ = 1;
        // Dropping the pending wrap keeps a full row followed by a line end from moving down two
        // rows.
        pending_wrap_ = false;
        line_feed();
        return;
    case '\r':
        column_ = 1;
        pending_wrap_ = false;
        return;
    case '\b':
        if (column_ > 1) --column_;
        pending_wrap_ = false;
        return;
    default: break;
    }
    if (c < 32 || c == 127) return;
    if (!utf8_ || c < 0x80) {
        // An ASCII character inside an unfinished sequence ends it: E2 then "A" draws U+FFFD and
        // then "A".
        if (utf8_ && more_ > 0) {
            more_ = 0;
            put_char(kReplacement);
        }
        put_char(c);
        return;
    }
    if (c < 0xC0) {  // continuation byte
        if (more_ == 0) {
            put_char(kReplacement);
            return;
        }
        code_ = (code_ << 6) | (c & 0x3F);
        if (--more_ == 0) put_char(code_);
        return;
    }
    if (more_ > 0) put_char(kReplacement);  // a new lead cuts the sequence short
    if (c < 0xE0) {
        code_ = c & 0x1F;
        more_ = 1;
    } else if (c < 0xF0) {
        code_ = c & 0x0F;
        more_ = 2;
    } else if (c < 0xF8) {
        code_ = c & 0x07;
        more_ = 3;
    } else {
        more_ = 0;
        put_char(kReplacement);
    }
}

void ScreenModel::put_char(char32_t c) {
    if (pending_wrap_) {
        pending_wrap_ = false;
        column_ = 1;
        line_feed();
    }
    if (keep_cells_) cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)] = c;
    // The cursor stays on the last column until another character comes: of 81 characters on 80
    // columns, the 80th leaves the row alone and the 81st lands in column 1 of the next.
    if (column_ == columns_) {
        pending_wrap_ = true;
    } else {
        ++column_;
    }
}

void ScreenModel::line_feed() {
    if (row_ < rows_) {
        ++row_;
        return;
    }
    // At the bottom the row number stays and the contents move up one row instead. Copying forward
    // is right for this overlap, since the target lies before the source.
    if (keep_cells_) {
        std::copy(cells_.begin() + columns_, cells_.end(), cells_.begin());
        std::fill(cells_.end() - columns_, cells_.end(), 0);
    }
}

// The cursor stays where it is; a caller that wants it home moves it as well.
void ScreenModel::clear() {
    std::fill(cells_.begin(), cells_.end(), 0);
    pending_wrap_ = false;
}

void ScreenModel::move(int column, int row) {
    // Clamping lets a caller ask for the row above the top one: row 0 becomes 1.
    column_ = std::clamp(column, 1, columns_);
    row_ = std::clamp(row, 1, rows_);
    pending_wrap_ = false;
}

void ScreenModel::set_cursor(int column, int row) { move(column, row); }

void ScreenModel::resize(int columns, int rows) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (keep_cells_) {
        // A new width changes where each row begins, so the cells are copied one by one into a new
        // grid. The top left part common to both sizes survives: from 80 by 24 to 60 by 30, that
        // is 60 columns of 24 rows.
        std::vector<char32_t> cells(static_cast<std::size_t>(columns * rows), 0);
        for (int r = 0; r < std::min(rows, rows_); ++r)
            for (int c = 0; c < std::min(columns, columns_); ++c)
                cells[static_cast<std::size_t>(r * columns + c)] =
                    cells_[static_cast<std::size_t>(r * columns_ + c)];
        cells_ = std::move(cells);
    }
    columns_ = columns;
    rows_ = rows;
    // put_char() indexes the cells by the cursor without a check, so the cursor must fit the new
    // size.
    column_ = std::min(column_, columns_);
    row_ = std::min(row_, rows_);
}

char32_t ScreenModel::cell(int column, int row) const {
    if (!keep_cells_ || column < 1 || column > columns_ || row < 1 || row > rows_) return 0;
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

std::string ScreenModel::row_text(int row) const {
    std::string out;
    int last = 0;
    for (int c = 1; c <= columns_; ++c)
        if (cell(c, row) != 0) last = c;
    for (int c = 1; c <= last; ++c) {
        // A cell skipped over before the last written one reads as a blank, so later characters
        // keep their columns.
        const char32_t ch = cell(c, row) == 0 ? U' ' : cell(c, row);
        if (utf8_) {
            append_utf8(out, ch);
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

}  // namespace lyn
