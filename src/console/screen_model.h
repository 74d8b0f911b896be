// What a VT100-style terminal does with the bytes the program writes: the
// cursor, the pending wrap at the last column, scrolling at the bottom row,
// and (in a UTF-8 locale) one cell for a whole UTF-8 character. The real
// terminal console uses it to know the cursor row; the in-memory console
// also keeps the cells, so tests can read the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyn {

class ScreenModel {
public:
    ScreenModel(int columns, int rows, bool utf8, bool keep_cells);

    // Console text: byte 10 is a full line end (column 1 of the next row),
    // 13 a carriage return, 8 one column left; other control bytes are
    // ignored, the rest are characters.
    void feed(std::string_view bytes);
    void clear();
    void move(int column, int row);
    void resize(int columns, int rows);
    void set_cursor(int column, int row);  // as reported by the terminal

    int column() const { return column_; }
    int row() const { return row_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    bool utf8() const { return utf8_; }

    // The row's characters from column 1, cells never written dropped from
    // the end; written blanks are kept. In 8-bit mode each cell is its byte,
    // in UTF-8 mode its character encoded as UTF-8 (an invalid sequence
    // shows as U+FFFD, as terminals draw it).
    std::string row_text(int row) const;
    char32_t cell(int column, int row) const;

private:
    int columns_;
    int rows_;
    bool utf8_;
    bool keep_cells_;
    int column_ = 1;
    int row_ = 1;
    bool pending_wrap_ = false;
    std::vector<char32_t> cells_;  // 0 is a cell never written
    // UTF-8 decoding state.
    char32_t code_ = 0;
    int more_ = 0;

    void put_char(char32_t c);
    void line_feed();
    void put_byte(unsigned char c);
};

}  // namespace lyn
