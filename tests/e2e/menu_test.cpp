// Start-up and menu of the real program: the rendered menu, F1, the keys
// that must not end it, and every way out with the terminal restored.
#include <csignal>

#include "e2e/harness.h"
#include "support/menu_screen.h"

namespace lyn::e2e {
namespace {

constexpr std::string_view kF1 = "\x1bOP";

TEST(Menu, DrawnExactlyAndKeySevenEndsWithSettingsRestored) {
    WorkDir dir;
    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    for (int r = 1; r <= 25; ++r) {
        const std::string want = test::menu_row(r, /*utf8=*/true);
        EXPECT_EQ(p.row(r), want) << "row " << r << "\n" << p.describe();
    }
    EXPECT_EQ(p.screen().cursor_column(), 1);
    EXPECT_EQ(p.screen().cursor_row(), 13);
    EXPECT_NE(termios_diff(p.settings_before(), p.settings_now()), "") << "raw mode is on at the menu";

    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
    // Nothing is written at the end: the menu stays as it was.
    EXPECT_EQ(p.row(11), " Tryk tallet for at bruge menupunkt");
    EXPECT_EQ(p.raw().substr(p.raw().size() - kMenuEnd.size()), kMenuEnd);
}

TEST(Menu, F1ShowsTheAuthorLinesOverTheMenu) {
    WorkDir dir;
    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    p.send(kF1);
    ASSERT_TRUE(p.wait_screen("Lavet af Pirvaneth")) << p.describe();
    EXPECT_EQ(p.row(1), "Lyndravel 8.0U");
    EXPECT_EQ(p.row(2), "Lavet af Pirvaneth");
    EXPECT_EQ(p.row(3), "1. Lyndravel      ");
    EXPECT_EQ(p.row(11), " Tryk tallet for at bruge menupunkt");
    EXPECT_EQ(p.screen().cursor_column(), 1);
    EXPECT_EQ(p.screen().cursor_row(), 4);
    // The key after the author lines is the menu key.
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
}

TEST(Menu, SignalKeysArriveAsBytesAndNeitherStopNorPause) {
    WorkDir dir;
    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    // Ctrl-C, Ctrl-Z, Ctrl-\, Ctrl-Q, then Ctrl-S: with the terminal's own
    // handling the program would stop, or its output would pause and the
    // author lines never show.
    p.send("\x03\x1a\x1c\x11\x13");
    ASSERT_TRUE(wait_menus(p, 6)) << "each is a non-menu key that redraws the menu\n" << p.describe();
    p.send(kF1);
    ASSERT_TRUE(p.wait_screen("Lavet af Pirvaneth")) << p.describe();
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
}

class EndingSignal : public testing::TestWithParam<int> {};

// A signal from outside while a key is typed (unechoed, keys one by one)
// ends the program by that signal, with the terminal's settings from
// before: echo and line mode back on.
TEST_P(EndingSignal, DuringKeyEntryEndsByThatSignalWithSettingsRestored) {
#ifdef LYNDRAVEL_E2E_TSAN
    // ThreadSanitizer's runtime holds a signal back until the program next
    // calls into it; one that arrives just as the program starts waiting for
    // a key can stay held for good. The other builds run this test.
    GTEST_SKIP() << "signals to a program waiting for a key are not delivered reliably under ThreadSanitizer";
#endif
    const int sig = GetParam();
    if (left_to_sanitizer(sig))
        GTEST_SKIP() << "this build leaves " << sigabbrev_np(sig) << " to the sanitizer";
    WorkDir dir;
    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    p.send("1");
    ASSERT_TRUE(p.wait_screen("Indtast Kode : ")) << p.describe();
    p.send("hem");
    kill(p.pid(), sig);
    EXPECT_EQ(p.wait_exit(), killed_by(sig)) << p.describe();
    expect_settings_restored(p);
    const termios now = p.settings_now();
    EXPECT_TRUE(now.c_lflag & ECHO);
    EXPECT_TRUE(now.c_lflag & ICANON);
    expect_no_temporaries(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::ValuesIn(kEndingSignals),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST(Menu, EndOfKeyboardInputEndsWithStatusZero) {
    WorkDir dir;
    Launch launch = launch_in(dir);
    launch.keys_from_pipe = true;
    PtySession p(launch);
    E2E_AT_MENU(p);
    p.end_input();
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    // Keys from a pipe: the terminal's settings are never touched.
    expect_settings_restored(p);
}

}  // namespace
}  // namespace lyn::e2e
