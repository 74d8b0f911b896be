// The real console when input and output are pipes, as when the program is
// driven by a script: keys are the bytes as they come, decoded by the same
// rule; output is only text and line ends, no cursor work and no marks.
#include "console/terminal_console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "console/screen_idioms.h"

namespace lyn {
namespace {

class Pipes {
public:
    Pipes() {
        EXPECT_EQ(pipe2(keys_, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(screen_, O_CLOEXEC), 0);
    }
    ~Pipes() {
        for (int fd : {keys_[0], keys_[1], screen_[0], screen_[1]})
            if (fd >= 0) close(fd);
    }
    int key_in() const { return keys_[0]; }
    int screen_out() const { return screen_[1]; }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void end_keys() {
        close(keys_[1]);
        keys_[1] = -1;
    }
    // Everything written to the screen pipe so far.
    std::string screen() {
        close(screen_[1]);
        screen_[1] = -1;
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(screen_[0], buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }

private:
    int keys_[2] = {-1, -1};
    int screen_[2] = {-1, -1};
};

TEST(PipedConsole, OutputIsOnlyTextAndLineEnds) {
    Pipes pipes;
    {
        TerminalConsole console(pipes.key_in(), pipes.screen_out(), Charset::other);
        EXPECT_FALSE(console.has_screen());
        console.find_cursor();  // nothing to ask: returns at once
        console.clear_screen();
        console.write("Lyndravel 8.0U\n");
        console.move_cursor(5, 5);
        status_label(console, "Genkoder: ");
        Spinner spinner{1, 0, 11};
        for (int i = 0; i < 3000; ++i) spinner.advance(console);
        WORKING(console, 11, 1);
        console.write("D\x91 \xE6 \x1a\n");
    }
    // Line ends stay single line feeds; the program's bytes pass unchanged.
    EXPECT_EQ(pipes.screen(), "Lyndravel 8.0U\nGenkoder: \nD\x91 \xE6 \x1a\n");
}

TEST(PipedConsole, KeysDecodedByTheSameRule) {
    Pipes pipes;
    pipes.type("\x1bOP\x7f\b\x1b[A\x1bx\xE6\x03");
    pipes.type("name\nkey\r");
    pipes.type("\x1b");
    pipes.end_keys();
    TerminalConsole console(pipes.key_in(), pipes.screen_out(), Charset::utf8);
    const int expected[] = {0, 59, 8, 8, 0, 72, 27, 'x', 0xE6, 3};
    for (int k : expected) EXPECT_EQ(console.read_key(), k);
    // A line read ends at byte 10 as at Enter.
    EXPECT_EQ(read_keyboard_line(console, LineForm::shown)->view(), "name");
    EXPECT_EQ(read_keyboard_line(console, LineForm::hidden)->view(), "key");
    // A lone ESC at the end of input is the Escape key; then nothing more.
    EXPECT_EQ(console.read_key(), 27);
    EXPECT_EQ(console.read_key(), std::nullopt);
    EXPECT_EQ(console.read_key(), std::nullopt);
    EXPECT_FALSE(read_keyboard_line(console, LineForm::shown).has_value());
    EXPECT_EQ(pipes.screen(), "name\n\n");
}

// A script's answers: the keys come from no terminal, and the last answer
// may end with the input rather than a line end.
TEST(PipedConsole, AnswerEndedByTheEndOfInput) {
    Pipes pipes;
    pipes.type("k\rb.txt");
    pipes.end_keys();
    TerminalConsole console(pipes.key_in(), pipes.screen_out(), Charset::other);
    EXPECT_FALSE(console.keys_from_terminal());
    EXPECT_EQ(read_keyboard_line(console, LineForm::hidden)->view(), "k");
    EXPECT_EQ(read_keyboard_line(console, LineForm::shown)->view(), "b.txt");
    EXPECT_FALSE(read_keyboard_line(console, LineForm::shown).has_value());
    EXPECT_EQ(pipes.screen(), "\nb.txt\n");
}

TEST(PipedConsole, LoneEscapeAfterAPause) {
    Pipes pipes;
    TerminalConsole console(pipes.key_in(), pipes.screen_out(), Charset::other);
    pipes.type("\x1b");
    EXPECT_EQ(console.read_key(), 27);  // nothing followed within the wait
    pipes.type("[A");
    pipes.end_keys();
    EXPECT_EQ(console.read_key(), '[');
    EXPECT_EQ(console.read_key(), 'A');
    EXPECT_EQ(console.read_key(), std::nullopt);
}

}  // namespace
}  // namespace lyn
