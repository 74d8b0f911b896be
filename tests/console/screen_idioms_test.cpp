// The screen idioms: spinner marks, the keyboard line read in both forms
// and the key wait, through the in-memory console.
#include "console/screen_idioms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "support/memory_console.h"
#include "support/scratch_dir.h"

namespace lyn {
namespace {

// Everything on the screen, row by row, for "only this changed" checks.
std::string whole_screen(const MemoryConsole& console) {
    std::string out;
    for (int r = 1; r <= console.screen().rows(); ++r) out += console.row(r) + "|";
    return out;
}

TEST(Working, DrawsOneMarkAboveAndReturnsBelow) {
    MemoryConsole console(40, 10);
    console.write("first line\n");
    status_label(console, "Genkoder: ");
    const std::string before = whole_screen(console);
    WORKING(console, 11, 1);
    EXPECT_EQ(console.row(2), "Genkoder: /");
    EXPECT_EQ(console.cursor_column(), 1);
    EXPECT_EQ(console.cursor_row(), 3);
    // Only the one cell changed.
    std::string expected = before;
    expected.replace(expected.find("Genkoder: ") + 10, 0, "/");
    EXPECT_EQ(whole_screen(console), expected);

    // A mark inside the label replaces just that cell.
    WORKING(console, 3, 4);
    EXPECT_EQ(console.row(2), "Ge-koder: /");
    EXPECT_EQ(console.row(1), "first line");
    EXPECT_EQ(console.cursor_row(), 3);
}

TEST(Working, LabelOnTheBottomRowAfterScrolling) {
    MemoryConsole console(30, 3);
    console.write("a\nb\nc\n");
    status_label(console, "Indl\xE6ser kodet fil:");  // scrolls: label lands on row 2
    WORKING(console, 21, 2);
    EXPECT_EQ(console.row(2), "Indl\xE6ser kodet fil: |");
    EXPECT_EQ(console.cursor_row(), 3);
    EXPECT_EQ(console.cursor_column(), 1);
}

TEST(Working, PhaseOutsideOneToFourOnlyPlacesTheCursor) {
    MemoryConsole console(30, 5);
    status_label(console, "Koder : ");
    WORKING(console, 9, 0);
    EXPECT_EQ(console.row(1), "Koder : ");
    EXPECT_EQ(console.cursor_column(), 9);
    EXPECT_EQ(console.cursor_row(), 1);
}

TEST(Working, NoScreenNoMark) {
    MemoryConsole console(30, 5, false, /*screen=*/false);
    status_label(console, "Koder : ");
    Spinner spinner{0, 1, 9};
    for (int i = 0; i < 5000; ++i) spinner.advance(console);
    EXPECT_EQ(console.transcript(), "Koder : \n");
}

// Advances a spinner `items` times and returns the marks it drew.
std::string marks_after(Spinner spinner, int items) {
    MemoryConsole console(30, 5);
    status_label(console, "Genkoder: ");
    std::string marks;
    for (int i = 1; i <= items; ++i) {
        const std::string before = console.transcript();
        spinner.advance(console);
        if (console.transcript() != before) {
            marks += static_cast<char>(console.screen().cell(spinner.column, 1));
            marks += "@" + std::to_string(i) + " ";
        }
    }
    return marks;
}

TEST(Spinner, FirstMarkAndCycle) {
    // Counter from 0: the 1001st item, then every 1001.
    EXPECT_EQ(marks_after(Spinner{0, 0, 11}, 1000), "");
    EXPECT_EQ(marks_after(Spinner{0, 0, 11}, 5005), "/@1001 |@2002 \\@3003 -@4004 /@5005 ");
    // Counter from 1 (the armour writer): the 1000th item, then every 1001.
    EXPECT_EQ(marks_after(Spinner{1, 0, 11}, 999), "");
    EXPECT_EQ(marks_after(Spinner{1, 0, 11}, 2001), "/@1000 |@2001 ");
    // Phase 1 at start shows "|" first; phase 4 wraps to "/".
    EXPECT_EQ(marks_after(Spinner{0, 1, 11}, 1001), "|@1001 ");
    EXPECT_EQ(marks_after(Spinner{0, 4, 11}, 1001), "/@1001 ");
}

TEST(Spinner, TicksCountedInALoopsOwnLocalTwicePerByte) {
    // The file encoder: one checked advance and one plain tick per byte, in
    // a local of the loop's own, so the first mark comes at byte 501 and
    // then every 501 bytes; the spinner takes the count back at the end.
    MemoryConsole console(30, 5);
    status_label(console, "Koder : ");
    Spinner spinner{0, 1, 9};
    std::int16_t ticks = spinner.ticks;
    std::string seen;
    for (int byte = 1; byte <= 1100; ++byte) {
        const std::size_t before = console.transcript().size();
        spinner.advance(console, ticks);
        ++ticks;
        if (console.transcript().size() != before) seen += std::to_string(byte) + " ";
    }
    spinner.ticks = ticks;
    EXPECT_EQ(seen, "501 1002 ");
    EXPECT_EQ(console.row(1), "Koder : \\");
    EXPECT_EQ(spinner.ticks, 2 * (1100 - 1002) + 1);
}

// Many ticks at once draw what as many single ticks would.
TEST(Spinner, TicksAtOnceAsOneByOne) {
    for (const std::int16_t start :
         {std::int16_t{0}, std::int16_t{1}, std::int16_t{999}, std::int16_t{1000}}) {
        for (const std::uint64_t n : {0u, 1u, 999u, 1000u, 1001u, 2002u, 12345u}) {
            MemoryConsole one(30, 5);
            MemoryConsole many(30, 5);
            Spinner a{0, 1, 9};
            Spinner b{0, 1, 9};
            std::int16_t ticks_a = start;
            std::int16_t ticks_b = start;
            for (std::uint64_t i = 0; i < n; ++i) a.advance(one, ticks_a);
            b.advance(many, ticks_b, n);
            EXPECT_EQ(many.transcript(), one.transcript()) << start << " " << n;
            EXPECT_EQ(ticks_b, ticks_a) << start << " " << n;
        }
    }
}

// The progress beside the marks, through a file the step reads: shown for
// 1 MiB and more, when its four columns are on the screen, redrawn only
// when it changes, never 100 % before the step ends.
TEST(Spinner, ProgressThroughALargeInput) {
    test::ScratchDir dir;
    constexpr std::size_t kSize = 1024 * 1024;
    test::ScratchDir::write_file("big", std::string(kSize, 'x'));
    test::ScratchDir::write_file("small", std::string(kSize - 1, 'x'));

    // Takes `n` bytes of the file, then draws the mark that is due.
    const auto take_and_draw = [](MemoryConsole& console, Spinner& spinner, InputFile& in, std::size_t n) {
        for (std::size_t k = 1; n > 0 && k > 0; n -= k) {
            k = std::min(n, in.peek_block().size());
            in.consume(k);
        }
        spinner.draw_due(console);
    };

    MemoryConsole console(30, 5);
    status_label(console, "Koder : ");
    InputFile big;
    ASSERT_TRUE(big.open("big"));
    Spinner spinner{0, 0, 9};
    spinner.follow(big);
    take_and_draw(console, spinner, big, kSize * 42 / 100 + 1);
    EXPECT_EQ(console.row(1), "Koder : /  42%");
    const std::size_t drawn = console.transcript().size();
    take_and_draw(console, spinner, big, 1);  // still 42 %: the mark only
    EXPECT_EQ(console.row(1), "Koder : |  42%");
    EXPECT_EQ(console.transcript().size(), drawn + std::string("<up 9>|\n").size());
    take_and_draw(console, spinner, big, big.size());  // all of it: 99 % until the end
    EXPECT_EQ(console.row(1), "Koder : \\  99%");
    spinner.finish(console);
    EXPECT_EQ(console.row(1), "Koder : \\ 100%");
    EXPECT_EQ(console.cursor_row(), 2);
    EXPECT_EQ(console.cursor_column(), 1);

    // A smaller file, no screen, or columns that are not there: no progress.
    InputFile small;
    ASSERT_TRUE(small.open("small"));
    MemoryConsole narrow(13, 5);
    MemoryConsole plain(30, 5, false, /*screen=*/false);
    for (MemoryConsole* c : {&narrow, &plain}) {
        InputFile again;
        ASSERT_TRUE(again.open("big"));
        Spinner s{0, 0, 9};
        s.follow(again);
        take_and_draw(*c, s, again, kSize / 2);
        s.finish(*c);
        EXPECT_EQ(c->transcript().find('%'), std::string::npos);
    }
    MemoryConsole other(30, 5);
    Spinner s{0, 0, 9};
    s.follow(small);
    take_and_draw(other, s, small, kSize / 2);
    s.finish(other);
    EXPECT_EQ(other.transcript(), "<up 9>/\n");
}

struct LineCase {
    const char* what;
    bool utf8;
    LineForm form;
    std::string keys;
    std::string line;
    std::string shown;  // row 1 after the prompt "> "
};

TEST(KeyboardLine, EditingAndEcho) {
    const std::string k300(300, 'k');
    const LineCase cases[] = {
        {"shown echoes", false, LineForm::shown, "abc\r", "abc", "> abc"},
        {"hidden shows nothing", false, LineForm::hidden, "abc\r", "abc", "> "},
        {"Enter alone", false, LineForm::shown, "\r", "", "> "},
        {"line feed ends the line too", false, LineForm::shown, "ab\ncd", "ab", "> ab"},
        {"shown erase: back, blank, back", false, LineForm::shown, "abc\b\bx\r", "ax", "> ax "},
        {"hidden erase removes but shows nothing", false, LineForm::hidden, "abc\b\bx\r", "ax", "> "},
        {"erase on an empty line does nothing", false, LineForm::shown, "\b\ba\r", "a", "> a"},
        {"escape and special keys ignored", false, LineForm::shown,
         std::string("a\x1b"
                     "b\0;c\0H\r",
                     9),
         "abc", "> abc"},
        {"a special key's code is no character", false, LineForm::shown,
         std::string("\0"
                     "1"
                     "2\r",
                     4),
         "2", "> 2"},
        {"300 typed, 255 kept", false, LineForm::hidden, k300 + "\r", std::string(255, 'k'), "> "},
        {"8-bit: each byte a character", false, LineForm::shown, "a\xE6\b\r", "a", "> a "},
        {"8-bit: C1 bytes shown as ?", false, LineForm::shown,
         "\x9b"
         "2J\r",
         "\x9b"
         "2J",
         "> ?2J"},
        {"controls shown as ?", false, LineForm::shown,
         "\x03\x1a"
         "z\r",
         "\x03\x1a"
         "z",
         "> ??z"},
        {"utf-8: erase removes a whole character", true, LineForm::shown, "a\xC3\xA6\b\r", "a", "> a "},
        {"utf-8: erase removes a 3-byte character", true, LineForm::hidden, "a\xE2\x82\xAC\b\r", "a", "> "},
        {"utf-8: erase after a stray byte removes one byte", true, LineForm::shown, "a\xC3\xA6\x91\b\r",
         "a\xC3\xA6", "> a\xC3\xA6 "},
        {"utf-8: erase drops an unfinished character", true, LineForm::shown, "ab\xE2\x82\b\r", "ab", "> ab"},
        {"utf-8: valid characters echo", true, LineForm::shown, "\xC3\xA6\xC3\xB8\r", "\xC3\xA6\xC3\xB8",
         "> \xC3\xA6\xC3\xB8"},
    };
    for (const LineCase& c : cases) {
        MemoryConsole console(80, 5, c.utf8);
        console.type(c.keys);
        const auto line = prompt(console, "> ", c.form, false);
        ASSERT_TRUE(line.has_value()) << c.what;
        EXPECT_EQ(line->view(), c.line) << c.what;
        EXPECT_EQ(console.row(1), c.shown) << c.what;
        // Enter writes a line end.
        EXPECT_EQ(console.cursor_row(), 2) << c.what;
        EXPECT_EQ(console.cursor_column(), 1) << c.what;
    }
}

TEST(KeyboardLine, ShownEchoOfALongLineStopsAt255) {
    MemoryConsole console(300, 3);
    console.type(std::string(300, 'k') + "\r");
    const auto line = read_keyboard_line(console, LineForm::shown);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), 255u);
    EXPECT_EQ(console.row(1), std::string(255, 'k'));
}

TEST(KeyboardLine, EndOfInputEndsTheLine) {
    struct Case {
        std::string keys;  // then the input ends
        std::optional<std::string> line;
        const char* shown;  // row 1 after the prompt "> "
    };
    const Case cases[] = {
        {"", std::nullopt, "> "},       {"abc", "abc", "> abc"},
        {"abc\x1b", "abc", "> abc"},    {std::string("a\0", 2), "a", "> a"},  // a special key cut short
        {"ab\b\b", std::nullopt, "> "},                                       // erased back to nothing
        {"\x1b", std::nullopt, "> "},
    };
    for (const Case& c : cases) {
        MemoryConsole console;
        console.type(c.keys);
        const auto line = prompt(console, "> ", LineForm::shown, false);
        EXPECT_EQ(line.has_value(), c.line.has_value()) << c.keys;
        if (!line || !c.line) continue;
        EXPECT_EQ(line->view(), *c.line) << c.keys;
        EXPECT_EQ(console.row(1), c.shown) << c.keys;
        // The line end written as Enter writes it; the next read finds the end.
        EXPECT_EQ(console.cursor_row(), 2) << c.keys;
        EXPECT_EQ(console.cursor_column(), 1) << c.keys;
        EXPECT_FALSE(read_keyboard_line(console, LineForm::shown).has_value()) << c.keys;
    }
}

// The sealing key's second typing, after "Indtast kode : " took "abc".
TEST(ConfirmKey, SecondTypingOnTheRowBelow) {
    struct Case {
        const char* what;
        std::string keys;
        std::optional<Outcome> stop;
        const char* row3;
        std::size_t left;
    };
    const Case cases[] = {
        {"alike", "abc\rZ", std::nullopt, "", 1},
        {"alike after an erase", "abd\bc\rZ", std::nullopt, "", 1},
        {"alike, ended by the end of input", "abc", std::nullopt, "", 0},
        {"different", "abd\rxZ", Outcome::failed, "Koderne er ikke ens!!", 1},
        {"shorter", "ab\rxZ", Outcome::failed, "Koderne er ikke ens!!", 1},
        {"Enter alone", "\rxZ", Outcome::failed, "Koderne er ikke ens!!", 1},
        {"input ends", "", Outcome::input_ended, "", 0},
    };
    for (const Case& c : cases) {
        MemoryConsole console;
        console.write("Indtast kode : \n");
        console.type(c.keys);
        EXPECT_EQ(confirm_key(console, SecretText("abc")), c.stop) << c.what;
        EXPECT_EQ(console.row(2), "Gentag kode : ") << c.what << ": hidden";
        EXPECT_EQ(console.row(3), c.row3) << c.what;
        EXPECT_EQ(console.keys_left(), c.left) << c.what;
    }
    // Keys from a pipe: the key is taken once, nothing is asked.
    MemoryConsole piped;
    piped.keys_from_pipe();
    piped.type("abd\r");
    EXPECT_EQ(confirm_key(piped, SecretText("abc")), std::nullopt);
    EXPECT_EQ(piped.transcript(), "");
    EXPECT_EQ(piped.keys_left(), 4u);
}

TEST(Prompt, LineEndFirstAndAskValue) {
    MemoryConsole console;
    console.write("label");
    console.type("name.txt\r\r");
    std::string value = "old";
    EXPECT_EQ(ask_value(console, value, "Indtast Filnavn  : ", LineForm::shown, true), std::nullopt);
    EXPECT_EQ(value, "name.txt");
    EXPECT_EQ(console.row(1), "label");
    EXPECT_EQ(console.row(2), "Indtast Filnavn  : name.txt");
    // Enter alone cancels and leaves the value alone.
    EXPECT_EQ(ask_value(console, value, "Indtast kode : ", LineForm::hidden, true), Outcome::cancelled);
    EXPECT_EQ(value, "name.txt");
    EXPECT_EQ(console.row(4), "Indtast kode : ");
    // No keys left: the input has ended.
    EXPECT_EQ(ask_value(console, value, "Indtast kode : ", LineForm::hidden, false), Outcome::input_ended);
}

TEST(KeyWait, TakesBothBytesOfASpecialKey) {
    MemoryConsole console;
    console.type(std::string("\0;x\0", 4));
    EXPECT_EQ(wait_for_key(console), 59);
    EXPECT_EQ(console.keys_left(), 2u);
    EXPECT_EQ(wait_for_key(console), 'x');
    EXPECT_EQ(wait_for_key(console), std::nullopt);  // a 0 and then nothing
    EXPECT_EQ(wait_for_key(console), std::nullopt);
    EXPECT_EQ(console.transcript(), "");
}

}  // namespace
}  // namespace lyn
