// The in-memory screen: what a VT100-style terminal does with the bytes the
// program writes (pending wrap, scrolling, control bytes, UTF-8 cells).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_console.h"

namespace lyn {
namespace {

// Writes short byte strings to a small in-memory console and compares the rows and the cursor
// position that result, both counted from 1. The main table uses a 5 x 3 screen, so that a few
// characters are enough to reach the wrap and scroll rules. The tests after it cover blank cells,
// clearing, cursor moves and a console without a screen.
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD as UTF-8

struct ScreenCase {
    const char* what;
    bool utf8;
    std::string input;
    std::vector<std::string> rows;  // rows 1 to 3 of a 5 x 3 screen
    // The cursor after the write; a row just filled leaves it at column 5 with the wrap pending,
    // not at column 6.
    int column;
    int row;
};

TEST(Screen, CursorWrapScrollAndControlBytes) {
    // Filling a row does not move the cursor down; the next printable character does. So abcdef
    // puts f on row 2 and ends at column 2, while abcde and a line end move down once, not twice.
    // A backspace from the pending wrap goes to column 4, so X replaces d and the cursor ends at
    // 5.
    const ScreenCase cases[] = {
        {"last column keeps the cursor", false, "abcde", {"abcde", "", ""}, 5, 1},
        {"next printable wraps", false, "abcdef", {"abcde", "f", ""}, 2, 2},
        {"line end after a full row moves down once", false, "abcde\n", {"abcde", "", ""}, 1, 2},
        {"line end after a full row, then text", false, "abcde\nx", {"abcde", "x", ""}, 2, 2},
        {"carriage return after a full row stays on it", false, "abcde\rX", {"Xbcde", "", ""}, 2, 1},
        {"backspace from the pending wrap", false, "abcde\bX", {"abcXe", "", ""}, 5, 1},
        {"backspace stops at column 1 and erases nothing", false, "ab\b\b\b\bX", {"Xb", "", ""}, 2, 1},
        {"backspace after a wrap stays on the new row", false, "abcdef\b\b", {"abcde", "f", ""}, 1, 2},
        {"other control bytes are ignored",
         false,
         std::string("a\x01\x07\x1b\x7f\0b", 7),
         {"ab", "", ""},
         3,
         1},
        {"scroll on the bottom row", false, "1\n2\n3\n4", {"2", "3", "4"}, 2, 3},
        {"line end on the bottom row scrolls", false, "1\n2\n3\n", {"2", "3", ""}, 1, 3},
        {"wrap on the bottom row scrolls once", false, "1\n2\nabcdef", {"2", "abcde", "f"}, 2, 3},
        {"full bottom row then line end scrolls once", false, "1\n2\nabcde\n", {"2", "abcde", ""}, 1, 3},
        {"8-bit: each byte a cell", false, "\x91\xE6s", {"\x91\xE6s", "", ""}, 4, 1},
        {"utf-8: one cell per character",
         true,
         "\xC3\xA6\xE2\x82\xAC!",
         {"\xC3\xA6\xE2\x82\xAC!", "", ""},
         4,
         1},
        {"utf-8: a stray continuation byte", true, "a\x91z", {"a" + kReplacement + "z", "", ""}, 4, 1},
        {"utf-8: a lead cut short by a letter", true, "\xE6s", {kReplacement + "s", "", ""}, 3, 1},
        {"utf-8: a lead cut short by another lead",
         true,
         "\xE6\xC3\xA6",
         {kReplacement + "\xC3\xA6", "", ""},
         3,
         1},
        {"utf-8: characters wrap by cells",
         true,
         "\xC3\xA6\xC3\xA6\xC3\xA6\xC3\xA6\xC3\xA6\xC3\xA6",
         {"\xC3\xA6\xC3\xA6\xC3\xA6\xC3\xA6\xC3\xA6", "\xC3\xA6", ""},
         2,
         2},
    };
    for (const ScreenCase& c : cases) {
        MemoryConsole console(5, 3, c.utf8);
        console.write(c.input);
        // Rows count from 1 and the vector from 0; a case must list three rows, or this reads past
        // its end.
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(console.row(r), c.rows[static_cast<std::size_t>(r - 1)]) << c.what << ", row " << r;
        EXPECT_EQ(console.cursor_column(), c.column) << c.what;
        EXPECT_EQ(console.cursor_row(), c.row) << c.what;
    }
}

TEST(Screen, WrittenBlanksAreKeptAndUnwrittenCellsDropped) {
    MemoryConsole console(10, 3);
    console.write("ab  \n\n");
    // Columns 1 to 3 of row 2 are never written, but they read as blanks because x follows them.
    console.move_cursor(4, 2);
    console.write("x");
    EXPECT_EQ(console.row(1), "ab  ");
    EXPECT_EQ(console.row(2), "   x");
    EXPECT_EQ(console.row(3), "");
}

TEST(Screen, ClearBlanksEveryRowAndHomesTheCursor) {
    MemoryConsole console(10, 3);
    console.write("abc\ndef\nghi");
    console.clear_screen();
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(console.row(r), "");
    EXPECT_EQ(console.cursor_column(), 1);
    EXPECT_EQ(console.cursor_row(), 1);
    // Text after a clear starts at the top left, not where ghi ended.
    console.write("Z");
    EXPECT_EQ(console.row(1), "Z");
}

TEST(Screen, MoveCancelsThePendingWrapAndStaysOnScreen) {
    MemoryConsole console(5, 3);
    console.write("abcde");
    console.move_cursor(2, 2);
    // Had the wrap stayed pending, x would start a new row instead of landing in column 2.
    console.write("x");
    EXPECT_EQ(console.row(2), " x");
    // The column comes first: 99 is cut to 5, and row 0 is raised to 1.
    console.move_cursor(99, 0);
    EXPECT_EQ(console.cursor_column(), 5);
    EXPECT_EQ(console.cursor_row(), 1);
}

TEST(Screen, NoScreenMeansNoClearAndNoCursorMoves) {
    MemoryConsole console(10, 3, false, /*screen=*/false);
    console.write("abc\n");
    console.clear_screen();
    console.move_cursor(5, 1);
    EXPECT_EQ(console.transcript(), "abc\n");
    // Written text still fills the rows read here, although the console has no screen to move on.
    EXPECT_EQ(console.row(1), "abc");
}

}  // namespace
}  // namespace lyn
