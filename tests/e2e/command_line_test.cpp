// The command line and the prompts through the real program: -s wherever
// it stands, a first word that is no keyword from a script, a sealing key
// typed twice at the terminal, and answers that the end of input ends.
#include <fstream>
#include <iterator>

#include "e2e/harness.h"

namespace lyn::e2e {

namespace {

// The writers' own key derivation takes about a second.
constexpr Millis kSealedRun(120000);

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string cmdline_of(const PtySession& p) {
    return read_file("/proc/" + std::to_string(p.pid()) + "/cmdline");
}

// ---- -s wherever it stands ----

// The slip that once wrote garbage into a file named after the key: -s after
// the keyword is the option, "k" the key, and an old-cipher block is refused.
TEST(CommandLine, StrongAfterTheKeywordIsTheOption) {
    WorkDir dir;
    dir.write("in.bin", "old cipher");
    {
        PtySession p(launch_in(dir, {"KODFIL", "k", "in.bin"}));
        ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    }
    const auto before = dir.snapshot();
    PtySession p(launch_in(dir, {"DEKODFIL", "-s", "k3y"}));
    ASSERT_TRUE(p.wait_screen("KODET.TXT er ikke st\xC3\xA6rkt krypteret!!")) << p.describe();
    const std::string args = cmdline_of(p);
    EXPECT_EQ(args.find("k3y"), std::string::npos) << "the key is blanked where it stands";
    EXPECT_NE(args.find(std::string("DEKODFIL\0-s\0", 12)), std::string::npos);
    p.send("x");
    EXPECT_EQ(p.wait_exit(), exited(1)) << p.describe();
    expect_settings_restored(p);
    EXPECT_FALSE(dir.exists("k3y"));
    EXPECT_FALSE(dir.exists("k"));
    EXPECT_EQ(dir.snapshot().size(), before.size());
}

// Sealed with -s after the key, read back with --strong last; a key that
// begins with a dash is a key.
TEST(CommandLine, StrongAfterTheKeyAndKeysThatBeginWithADash) {
    WorkDir dir;
    const std::string plain = random_bytes(5000, 11);
    dir.write("in.bin", plain);
    {
        PtySession p(launch_in(dir, {"KODFIL", "-k3y", "-s", "in.bin"}));
        ASSERT_TRUE(p.wait_screen("Udleder n\xC3\xB8gle...")) << p.describe();
        EXPECT_EQ(cmdline_of(p).find("-k3y"), std::string::npos) << "the key is blanked";
        ASSERT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
        EXPECT_FALSE(p.screen().contains("Gentag")) << "a key from the command line is taken once";
    }
    {
        PtySession p(launch_in(dir, {"DEKODFIL", "-k3y", "back.bin", "--strong"}));
        ASSERT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
    }
    EXPECT_TRUE(dir.read("back.bin") == plain);

    // The old cipher with the key "--".
    {
        PtySession p(launch_in(dir, {"KODFIL", "--", "in.bin"}));
        ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    }
    PtySession p(launch_in(dir, {"DEKODFIL", "--", "again.bin"}));
    ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    EXPECT_TRUE(dir.read("again.bin") == plain);
}

// ---- a first word that is no keyword ----

TEST(CommandLine, UnknownWordFromAScriptIsNamedWithStatusTwo) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"DEKODFLI", "k", "out"},
          std::vector<std::string>{"-s", "hemmelig", "KODFIL"}, std::vector<std::string>{"-x"}}) {
        SCOPED_TRACE(args[0]);
        WorkDir dir;
        Launch launch = launch_in(dir, args);
        launch.keys_from_pipe = true;
        PtySession p(launch);
        // The key pipe stays open: a menu would wait for it.
        ASSERT_EQ(p.wait_exit(), exited(2)) << p.describe();
        expect_settings_restored(p);
        EXPECT_EQ(p.raw(), "") << "the terminal is not touched";
        const std::string err = read_file(launch.stderr_path);
        EXPECT_EQ(err,
                  "lyndravel: the first argument is no keyword (KOD, DEKOD, KODFIL, DEKODFIL);"
                  " see lyndravel --help\n");
        EXPECT_TRUE(dir.snapshot().empty()) << "nothing is written";
    }
}

TEST(CommandLine, UnknownWordAtATerminalOpensTheMenu) {
    WorkDir dir;
    PtySession p(launch_in(dir, {"DEKODFLI", "k", "out"}));
    E2E_AT_MENU(p);
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
}

// No first word, or an empty one, opens the menu from a pipe too; the end
// of the input ends it with 0.
TEST(CommandLine, MenuFromAPipe) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{""}, std::vector<std::string>{"-s"}}) {
        SCOPED_TRACE(args.empty() ? "(none)" : "'" + args[0] + "'");
        WorkDir dir;
        Launch launch = launch_in(dir, args);
        launch.keys_from_pipe = true;
        PtySession p(launch);
        E2E_AT_MENU(p);
        p.end_input();
        EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    }
}

// ---- the sealing key typed twice ----

// From the menu: two different keys are named, nothing is written, and
// the menu comes back.
TEST(TwiceTypedKey, DifferentKeysAtTheMenu) {
    WorkDir dir;
    dir.write("in.bin", "plain");
    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    p.send("8");
    ASSERT_TRUE(p.wait_screen("8. St\xC3\xA6rk kryptering: til")) << p.describe();
    p.send("3");
    ASSERT_TRUE(p.wait_screen("Indtast kode : ")) << p.describe();
    p.send("key\r");
    ASSERT_TRUE(p.wait_screen("Gentag kode : ")) << p.describe();
    const int row = p.screen().cursor_row();
    EXPECT_EQ(p.row(row - 1), "Indtast kode : ") << "the row below the first prompt";
    p.send("kez\r");
    ASSERT_TRUE(p.wait_screen("Koderne er ikke ens!!")) << p.describe();
    EXPECT_EQ(p.row(row + 1), "Koderne er ikke ens!!") << p.describe();
    EXPECT_FALSE(p.screen().contains("Filnavn")) << "no name is asked for";
    EXPECT_FALSE(p.screen().contains("key") || p.screen().contains("kez")) << p.describe();
    EXPECT_TRUE(p.keeps_running(Millis(100))) << "the key wait";
    p.send("x");
    ASSERT_TRUE(wait_menus(p, 3)) << p.describe();
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
    EXPECT_EQ(dir.snapshot().size(), 1u) << "nothing written";
}

// On the command line: Enter alone the second time is an empty second key.
TEST(TwiceTypedKey, EnterAloneTheSecondTime) {
    WorkDir dir;
    PtySession p(launch_in(dir, {"KOD", "--strong"}));
    ASSERT_TRUE(p.wait_screen("Indtast Kode : ")) << p.describe();
    p.send("key\r");
    ASSERT_TRUE(p.wait_screen("Gentag kode : ")) << p.describe();
    p.send("\r");
    ASSERT_TRUE(p.wait_screen("Koderne er ikke ens!!")) << p.describe();
    p.send("x");
    EXPECT_EQ(p.wait_exit(), exited(1)) << p.describe();
    expect_settings_restored(p);
    EXPECT_TRUE(dir.snapshot().empty()) << "nothing written";
}

// Alike: the file is sealed under that key. From a pipe the key is taken
// once, ended by the end of the input.
TEST(TwiceTypedKey, AlikeAtTheTerminalOnceFromAPipe) {
    WorkDir dir;
    const std::string plain = random_bytes(3000, 12);
    dir.write("in.bin", plain);
    {
        PtySession p(launch_in(dir, {"-s", "KODFIL", "", "in.bin"}));
        ASSERT_TRUE(p.wait_screen("Indtast kode : ")) << p.describe();
        p.send("n\xC3\xB8gle\r");
        ASSERT_TRUE(p.wait_screen("Gentag kode : ")) << p.describe();
        p.send("n\xC3\xB8gle\r");
        ASSERT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
        expect_settings_restored(p);
    }
    {
        PtySession p(launch_in(dir, {"-s", "DEKODFIL", "n\xC3\xB8gle", "back.bin"}));
        ASSERT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
    }
    EXPECT_TRUE(dir.read("back.bin") == plain);

    // printf k | lyndravel -s KODFIL "" in.bin
    {
        Launch launch = launch_in(dir, {"-s", "KODFIL", "", "in.bin"});
        launch.keys_from_pipe = true;
        PtySession p(launch);
        p.send("k");
        p.end_input();
        ASSERT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
        EXPECT_EQ(p.raw().find("Gentag"), std::string::npos) << p.describe();
    }
    PtySession p(launch_in(dir, {"-s", "DEKODFIL", "k", "again.bin"}));
    ASSERT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
    EXPECT_TRUE(dir.read("again.bin") == plain);
}

// ---- answers that the end of input ends ----

struct EndedAnswer {
    const char* name;
    std::vector<std::string> args;
    std::string keys;  // then the input ends
    // Where the answers show: a file written, the screen (nullptr), or
    // KODET.TXT deciphered with "k" (kDeciphered).
    const char* file;
    std::string content;
};
void PrintTo(const EndedAnswer& c, std::ostream* os) { *os << c.name; }
constexpr const char* kDeciphered = "KODET.TXT deciphered";

class EndedAnswers : public testing::TestWithParam<EndedAnswer> {};

// Each prompt's answer typed without its line end before the input ends:
// taken as typed, and the operation runs to its end.
TEST_P(EndedAnswers, TakeWhatWasTyped) {
    const EndedAnswer& c = GetParam();
    WorkDir dir;
    dir.write("b.txt", "Hej\n");
    {
        PtySession p(launch_in(dir, {"KODFIL", "k", "b.txt"}));
        ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    }
    dir.write("old.txt", "earlier");
    Launch launch = launch_in(dir, c.args);
    launch.keys_from_pipe = true;
    PtySession p(launch);
    p.send(c.keys);
    p.end_input();
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
    expect_no_temporaries(dir);
    if (c.file == nullptr) {
        EXPECT_TRUE(p.screen().contains(c.content)) << p.describe();
    } else if (c.file == kDeciphered) {
        EXPECT_EQ(decipher_elsewhere(dir.read("KODET.TXT"), "k"), c.content);
    } else {
        EXPECT_EQ(dir.read(c.file), c.content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, EndedAnswers,
    testing::Values(EndedAnswer{"KodfilName", {"KODFIL"}, "k\nold.txt", kDeciphered, "earlier"},
                    EndedAnswer{"KodfilKey", {"KODFIL", "", "old.txt"}, "k", kDeciphered, "earlier"},
                    EndedAnswer{"DekodfilKey", {"DEKODFIL", "", "out.txt"}, "k", "out.txt", "Hej\n"},
                    EndedAnswer{"DekodfilName", {"DEKODFIL"}, "k\rout.txt", "out.txt", "Hej\n"},
                    EndedAnswer{"DekodKey", {"DEKOD"}, "k", nullptr, "Hej"},
                    // The stored values of "Hej\n" under "k", a byte each.
                    EndedAnswer{
                        "MenuMakedataName", {}, "5d.bin", "d.bin", "\x61\x44\x41\x4F\x41\x42\xA1\x42"},
                    EndedAnswer{"MenuConvdataName", {}, "6b.txt", "NEWFILE.$$$", "DAT\n72\n101\n106\n10\n"}),
    [](const testing::TestParamInfo<EndedAnswer>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lyn::e2e
