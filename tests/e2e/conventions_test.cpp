// The conventions of a Linux command through the real program: --help and
// --version answered without touching the terminal, and a terminal that
// takes no escape sequences (TERM unset, empty or dumb) given plain rows.
#include <algorithm>

#include "e2e/harness.h"
#include "support/menu_screen.h"

namespace lyn::e2e {
namespace {

struct InfoCase {
    const char* argument;
    bool pipes;           // standard input and output pipes, else the terminal
    bool strong = false;  // after "-s", which changes nothing here
};
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << (c.strong ? "-s " : "") << c.argument << (c.pipes ? " (pipes)" : "");
}

class CommandInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(CommandInfo, AnsweredWithoutTheConsole) {
    const InfoCase& c = GetParam();
    WorkDir dir;
    Launch launch = c.strong ? launch_in(dir, {"-s", c.argument}) : launch_in(dir, {c.argument});
    launch.keys_from_pipe = c.pipes;
    launch.output_to_pipe = c.pipes;
    PtySession p(launch);
    // No key is sent and the key pipe stays open: a menu would wait.
    ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);

    std::string out = c.pipes ? p.piped_output() : p.raw();
    if (c.pipes) {
        EXPECT_EQ(p.raw(), "") << "nothing goes to the terminal";
    } else {
        std::erase(out, '\r');  // added by the terminal's own output processing
    }
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find(kMenuPrompt), std::string::npos) << out;
    EXPECT_FALSE(dir.exists("KODET.TXT"));

    const std::string argument = c.argument;
    if (argument == "--version" || argument == "-V") {
        EXPECT_EQ(out, "Lyndravel 8.0U\n");
    } else {
        EXPECT_EQ(out.rfind("Usage: lyndravel ", 0), 0u) << out;
        for (const char* part :
             {" KOD ", " DEKOD ", " KODFIL [key [file]] ", " DEKODFIL [key [file]] ", "--version",
              "KODET.TXT", "NEWFILE.$$$", "Exit status", "--strong", "Argon2id", "man lyndravel\n"})
            EXPECT_NE(out.find(part), std::string::npos) << part << " is missing from\n" << out;
        EXPECT_EQ(out.back(), '\n');
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandInfo,
                         testing::Values(InfoCase{"--help", false}, InfoCase{"-h", false},
                                         InfoCase{"--version", false}, InfoCase{"-V", false},
                                         InfoCase{"--help", true}, InfoCase{"-h", true},
                                         InfoCase{"--version", true}, InfoCase{"-V", true},
                                         InfoCase{"--help", false, true}, InfoCase{"-V", true, true}),
                         [](const testing::TestParamInfo<InfoCase>& info) {
                             std::string name;
                             for (const char* ch = info.param.argument; *ch; ++ch)
                                 if (*ch != '-') name += *ch;
                             return (info.param.strong ? "s_" : "") + name +
                                    (info.param.pipes ? "_Pipes" : "_Terminal");
                         });

// Compared as typed: another case is no request and opens the menu.
TEST(CommandInfo, OtherCasesOpenTheMenu) {
    for (const char* argument : {"-H", "--HELP", "-v"}) {
        SCOPED_TRACE(argument);
        WorkDir dir;
        PtySession p(launch_in(dir, {argument}));
        E2E_AT_MENU(p);
        EXPECT_EQ(p.row(1), "Lyndravel 8.0U");
        p.send("7");
        EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
        expect_settings_restored(p);
    }
}

// What a terminal without escape sequences receives: no escape byte at all,
// and every line end as CR LF, so that each row starts at column 1.
void expect_plain_rows(const PtySession& p) {
    EXPECT_EQ(p.raw().find('\x1b'), std::string::npos) << p.describe();
    EXPECT_EQ(p.count_raw("\n"), p.count_raw("\r\n")) << p.describe();
    for (int r = 1; r <= p.screen().rows(); ++r) {
        const std::string row = p.row(r);
        const bool indented = !row.empty() && row[0] == ' ' && row != kMenuPrompt;
        EXPECT_FALSE(indented) << "row " << r << "\n" << p.describe();
    }
}

TEST(DumbTerminal, MenuSessionInPlainRows) {
    WorkDir dir;
    Launch launch = launch_in(dir);
    launch.term = "dumb";
    PtySession p(launch);
    E2E_AT_MENU(p);
    EXPECT_NE(termios_diff(p.settings_before(), p.settings_now()), "") << "keys are read in raw mode";

    // The key's line as a dumb terminal sends it: the text and LF.
    ASSERT_NO_FATAL_FAILURE(message_there_and_back(p, dir, "\n"));
    // The rows as written, each from column 1: label, message, closing line.
    const int cursor = p.screen().cursor_row();
    EXPECT_EQ(p.row(cursor - 4), "Dekoder   ") << p.describe();
    EXPECT_EQ(p.row(cursor - 3), "Hej verden");
    EXPECT_EQ(p.row(cursor - 2), "Farvel");
    expect_plain_rows(p);

    p.send(" ");
    ASSERT_TRUE(wait_menus(p, 3)) << p.describe();
    // The menu drawn again below, not over, the earlier rows.
    const int top = p.screen().cursor_row() - 12;
    EXPECT_EQ(p.row(top - 1).rfind("Dekodning f", 0), 0u) << p.describe();
    for (int r = 1; r <= 12; ++r)
        EXPECT_EQ(p.row(top + r - 1), test::menu_row(r, /*utf8=*/true)) << "menu row " << r;
    EXPECT_EQ(p.screen().cursor_column(), 1);
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
    expect_plain_rows(p);
    expect_no_temporaries(dir);
}

// A command-line operation where the terminal cannot be asked where the
// cursor is: no query, no spinner marks, the earlier output left alone.
class PlainTerminal : public testing::TestWithParam<std::optional<std::string>> {};

TEST_P(PlainTerminal, CommandLineFileRoundTrip) {
    WorkDir dir;
    const std::string content = random_bytes(3000, 7);
    dir.write("f.bin", content);
    Launch launch = launch_in(dir, {"KODFIL", "key", "f.bin"});
    launch.term = GetParam();
    launch.earlier_output = "one\r\ntwo\r\n";
    {
        PtySession p(launch);
        ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
        expect_settings_restored(p);
        expect_plain_rows(p);
        EXPECT_EQ(p.row(2), "two");
        EXPECT_EQ(p.row(3), "Koder Fil ") << p.describe();
        EXPECT_EQ(p.row(4), "Koder : ") << p.describe();
        EXPECT_EQ(p.row(5), "Genkoder: ") << p.describe();
        EXPECT_EQ(p.screen().cursor_row(), 6);
    }
    launch.args = {"DEKODFIL", "key", "back.bin"};
    launch.earlier_output.clear();
    PtySession p(launch);
    ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
    expect_plain_rows(p);
    EXPECT_EQ(dir.read("back.bin"), content);
    expect_no_temporaries(dir);
}

INSTANTIATE_TEST_SUITE_P(Terms, PlainTerminal,
                         testing::Values(std::optional<std::string>("dumb"), std::optional<std::string>(""),
                                         std::nullopt),
                         [](const testing::TestParamInfo<std::optional<std::string>>& info) {
                             if (!info.param) return std::string("Unset");
                             return info.param->empty() ? std::string("Empty") : *info.param;
                         });

}  // namespace
}  // namespace lyn::e2e
