// The program's own screen model, as the in-memory console shows it, against
// libvterm fed the same bytes the real terminal console sends: both must
// agree on every cell and on the cursor.
#include <gtest/gtest.h>

#include "e2e/vterm_screen.h"
#include "support/memory_console.h"

namespace lyn::e2e {
namespace {

// Runs a table of named byte streams through two screens of 80 by 25 and compares the results.
// Each stream is built from small string helpers and becomes one parameterised test. The model
// takes the bytes with bare line feeds, while the terminal gets them through as_sent, so the two
// inputs differ only at line ends.
struct Stream {
    const char* name;
    std::string bytes;
};
// GoogleTest finds this by argument-dependent lookup, so a failure shows the stream's name instead
// of a dump of the object.
void PrintTo(const Stream& c, std::ostream* os) { *os << c.name; }

std::string times(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// What the terminal console sends for a line end in raw mode.
std::string as_sent(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        // A bare line feed moves a raw terminal's cursor down but keeps its column, so "x\ny" goes
        // out as "x\r\ny".
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string numbered_lines(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += "line " + std::to_string(i) + "\n";
    return out;
}

const std::string kFullRow = times("a", 80);

std::vector<Stream> streams() {
    return {
        {"PendingWrapAtLastColumn", kFullRow},
        {"CharacterAfterFullRow", kFullRow + "b"},
        {"LineEndAfterFullRowMovesDownOnce", kFullRow + "\nx"},
        {"CarriageReturnAfterFullRow", kFullRow + "\rX"},
        {"ScrollingAtBottom", numbered_lines(30) + "last"},
        {"FullBottomRowThenCharacterScrolls", times("\n", 24) + kFullRow + "z"},
        {"FullBottomRowThenLineEnd", times("\n", 24) + kFullRow + "\n" + "z"},
        {"BackspaceAtColumnOne", "\b\bab\b\bX"},
        {"BackspaceAfterFullRow", kFullRow + "\bX"},
        {"BackspaceErasesNothing", "abc\b\b"},
        {"Utf8Characters",
         "bl\xc3\xa5"
         "b\xc3\xa6r \xe2\x82\xac 5\n\xc3\xb8l"},
        {"Utf8CharactersFillingARow", times("\xc3\xa6", 80) + "\xc3\xb8"},
        {"Utf8WrapAfterAsciiRow", times("a", 79) + "\xe2\x82\xac\xc3\xa6"},
        {"SingleBytes91AndE6InText", "Dekodning f\x91rdig. Tryk en tast\nIndl\xe6ser kodet fil:\n"},
        {"SingleByteAtLastColumn", times("a", 79) + "\xe6" + "b"},
        {"SingleBytesBeforeLineEnd", "x\xe6\nx\x91\n"},
    };
}

class ScreenModelAgainstVterm : public testing::TestWithParam<Stream> {};

TEST_P(ScreenModelAgainstVterm, SameCellsAndCursor) {
    const Stream& s = GetParam();
    MemoryConsole model(80, 25, true);
    model.write(s.bytes);
    VtermScreen terminal(80, 25);
    terminal.feed(as_sent(s.bytes));
    // Rows count from 1; EXPECT lets every differing row be reported.
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(model.row(r), terminal.row(r)) << "row " << r << "\n" << terminal.dump();
    EXPECT_EQ(model.cursor_column(), terminal.cursor_column()) << terminal.dump();
    EXPECT_EQ(model.cursor_row(), terminal.cursor_row()) << terminal.dump();
}

INSTANTIATE_TEST_SUITE_P(Streams, ScreenModelAgainstVterm, testing::ValuesIn(streams()),
                         [](const testing::TestParamInfo<Stream>& info) {
                             // Test names must be unique and made of letters, digits or
                             // underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lyn::e2e
