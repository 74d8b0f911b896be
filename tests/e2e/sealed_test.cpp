// Sealed enciphering through the real program, with the writers' own
// limits (about a second and 256 MiB a key derivation): one round trip on
// every road, chosen on the command line and at the menu, and a memory
// limit too small for the derivation.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

#include "e2e/harness.h"

namespace lyn::e2e {
namespace {

constexpr Millis kSealedRun(120000);

Status run(const WorkDir& dir, std::vector<std::string> args, std::string_view keys = {}) {
    PtySession p(launch_in(dir, std::move(args)));
    if (!keys.empty()) {
        EXPECT_TRUE(p.wait_raw_mode()) << p.describe();
        p.send(keys);
    }
    const Status status = p.wait_exit(kSealedRun);
    expect_settings_restored(p);
    if (status != exited(0)) ADD_FAILURE() << p.describe();
    return status;
}

TEST(Sealed, FileThereAndBackAndThroughTheDataFile) {
    WorkDir dir;
    const std::string plain = random_bytes(100000, 3);
    dir.write("photo.bin", plain);
    {
        PtySession p(launch_in(dir, {"-s", "KODFIL", "n\xC3\xB8gle", "photo.bin"}));
        ASSERT_TRUE(p.wait_screen("Udleder n\xC3\xB8gle...")) << p.describe();
        ASSERT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
    }
    // Decoding needs no choice: the stream is recognised.
    ASSERT_EQ(run(dir, {"DEKODFIL", "n\xC3\xB8gle", "back.bin"}), exited(0));
    EXPECT_TRUE(dir.read("back.bin") == plain);

    // Menu 5 and 6 carry the sealed bytes unchanged.
    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    p.send("5");
    ASSERT_TRUE(p.wait_screen("Indtast Fil  : ")) << p.describe();
    p.send("data.bin\r");
    ASSERT_TRUE(p.wait_screen("Omkodning f\xC3\xA6rdig. Tryk en tast")) << p.describe();
    p.send(" ");
    ASSERT_TRUE(wait_menus(p, 2)) << p.describe();
    p.send("6");
    ASSERT_TRUE(p.wait_raw("Indtast Fil  : ", kSealedRun)) << p.describe();
    p.send("data.bin\r");
    ASSERT_TRUE(p.wait_raw_count("Omkodning f\xC3\xA6rdig. Tryk en tast", 2, kSealedRun)) << p.describe();
    p.send(" ");
    ASSERT_TRUE(wait_menus(p, 3)) << p.describe();
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    ASSERT_EQ(run(dir, {"--strong", "DEKODFIL", "n\xC3\xB8gle", "again.bin"}), exited(0));
    EXPECT_TRUE(dir.read("again.bin") == plain);
}

TEST(Sealed, MessageSwitchedOnAtTheMenuAndReadBack) {
    WorkDir dir;
    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    EXPECT_EQ(p.row(10), "8. St\xC3\xA6rk kryptering: fra") << p.describe();
    p.send("8");
    ASSERT_TRUE(p.wait_screen("8. St\xC3\xA6rk kryptering: til")) << p.describe();
    EXPECT_EQ(p.row(11), " Tryk tallet for at bruge menupunkt") << "nothing else moved";
    p.send("1");
    ASSERT_TRUE(p.wait_screen("Indtast Kode : ")) << p.describe();
    p.send("hemmelig\r");
    // Sealing: the key is typed again on the row below, hidden as well.
    ASSERT_TRUE(p.wait_screen("Gentag kode : ")) << p.describe();
    EXPECT_EQ(p.row(p.screen().cursor_row() - 1), "Indtast Kode : ") << p.describe();
    p.send("hemmelig\r");
    ASSERT_TRUE(p.wait_screen("Afslut med \\ (BackSlash):", kSealedRun)) << p.describe();
    EXPECT_FALSE(p.screen().contains("hemmelig")) << p.describe();
    p.send("Hej verden\rFarvel\\");
    ASSERT_TRUE(wait_menus(p, 3)) << p.describe();  // drawn again with 8 on
    EXPECT_EQ(p.row(10), "8. St\xC3\xA6rk kryptering: til") << p.describe();
    p.send("2");
    ASSERT_TRUE(p.wait_screen("Idtast Kode: ")) << p.describe();
    p.send("hemmelig\r");
    ASSERT_TRUE(p.wait_screen("Dekodning f\xC3\xA6rdig. Tryk en tast", kSealedRun)) << p.describe();
    EXPECT_TRUE(p.screen().contains("Hej verden")) << p.describe();
    EXPECT_TRUE(p.screen().contains("Farvel")) << p.describe();
    p.send(" ");
    ASSERT_TRUE(wait_menus(p, 4)) << p.describe();
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    // The same message read on the command line, sealed or not chosen.
    PtySession again(launch_in(dir, {"DEKOD"}));
    ASSERT_TRUE(again.wait_screen("Idtast Kode: ")) << again.describe();
    again.send("hemmelig\r");
    ASSERT_TRUE(again.wait_screen("Dekodning f\xC3\xA6rdig. Tryk en tast", kSealedRun)) << again.describe();
    EXPECT_TRUE(again.screen().contains("Farvel")) << again.describe();
    again.send(" ");
    EXPECT_EQ(again.wait_exit(), exited(0)) << again.describe();
}

// A memory limit the derivation cannot fit in: named, before anything is
// written, when enciphering and when deciphering.
TEST(Sealed, MemoryLimitTooSmallForTheDerivation) {
#ifdef LYNDRAVEL_E2E_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime needs more address space than such a limit leaves";
#endif
    WorkDir dir;
    dir.write("in.bin", "secret bytes");
    ASSERT_EQ(run(dir, {"-s", "KODFIL", "key", "in.bin"}), exited(0));
    const auto before = dir.snapshot();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-s", "KODFIL", "key", "in.bin"},
                                                 std::vector<std::string>{"DEKODFIL", "key", "out.bin"}}) {
        Launch launch = launch_in(dir, args);
        launch.address_space_limit = rlim_t{128} << 20;  // ulimit -v 131072
        PtySession p(launch);
        ASSERT_TRUE(p.wait_screen("Ikke nok hukommelse til at udlede n\xC3\xB8glen!!", kSealedRun))
            << args[1] << p.describe();
        p.send("x");
        EXPECT_EQ(p.wait_exit(), exited(1)) << p.describe();
        expect_settings_restored(p);
    }
    EXPECT_EQ(dir.snapshot().count("out.bin"), 0u);
    EXPECT_EQ(dir.snapshot().at("KODET.TXT"), before.at("KODET.TXT"));
}

TEST(Sealed, OldArmourRefusedWhenSealedIsOnAndTheKeyBlankedAtItsPlace) {
    WorkDir dir;
    dir.write("in.bin", "old cipher");
    ASSERT_EQ(run(dir, {"KODFIL", "key", "in.bin"}), exited(0));
    PtySession p(launch_in(dir, {"-s", "DEKODFIL", "topsecret", "out.bin"}));
    ASSERT_TRUE(p.wait_screen("KODET.TXT er ikke st\xC3\xA6rkt krypteret!!")) << p.describe();
    std::ifstream cmdline("/proc/" + std::to_string(p.pid()) + "/cmdline", std::ios::binary);
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args.find("topsecret"), std::string::npos) << "the key is blanked one place later";
    EXPECT_NE(args.find("DEKODFIL"), std::string::npos);
    p.send("x");
    EXPECT_EQ(p.wait_exit(), exited(1)) << p.describe();
    EXPECT_FALSE(dir.exists("out.bin"));
}

// What is shown is what was checked: a sealed message of more than a MiB,
// whose checked copy is partly read back from the program's own file. The
// program is stopped at that first read back, after the check; then the
// intermediate file and KODET.TXT are rewritten in place, as another user
// could in a shared directory. The whole message shows, as it was checked.
TEST(Sealed, WhatIsShownIsWhatWasChecked) {
    WorkDir dir;
    std::string plain;
    for (int i = 0; plain.size() < (std::size_t{3} << 19); ++i)
        plain += "brevets linje " + std::to_string(i) + "\n";
    const std::string last_line = plain.substr(plain.rfind('\n', plain.size() - 2) + 1);
    dir.write("brev.txt", plain);
    ASSERT_EQ(run(dir, {"-s", "KODFIL", "key", "brev.txt"}), exited(0));

    Launch launch = launch_in(dir, {"DEKOD"});
    launch.stop_at = "pread:1";
    PtySession p(launch);
    ASSERT_TRUE(p.wait_screen("Idtast Kode: ")) << p.describe();
    p.send("key\r");
    ASSERT_TRUE(wait_stopped(p, kSealedRun)) << p.describe();
    for (const char* name : {"NEWFILE.$$$", "KODET.TXT"}) {
        std::fstream file(dir.file(name), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.good()) << name;
        file.seekp(-4000, std::ios::end);
        file << std::string(4000, '7');
    }
    ASSERT_EQ(kill(p.pid(), SIGCONT), 0);
    ASSERT_TRUE(p.wait_screen("Dekodning f\xC3\xA6rdig. Tryk en tast", kSealedRun)) << p.describe();
    EXPECT_TRUE(p.screen().contains(last_line.substr(0, last_line.size() - 1))) << p.describe();
    EXPECT_EQ(p.count_raw("brevets linje "),
              static_cast<std::size_t>(std::count(plain.begin(), plain.end(), '\n')))
        << "every line of the message, none cut";
    p.send(" ");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
}

}  // namespace
}  // namespace lyn::e2e
