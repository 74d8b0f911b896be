// A message typed at the real program: Backspace and Delete take the last
// character back from the screen and from what is enciphered, whether the
// keys come from the terminal or a pipe, and a message of tens of MiB from
// a pipe, erased here and there, keeps the program's memory flat.
#include <csignal>
#include <fstream>

#include "e2e/harness.h"

namespace lyn::e2e {
namespace {

// Both erase bytes at the start, after a letter, after a Danish letter and
// after Enter.
const std::string kTyped =
    "\x08\x7f"
    "abcX\x7f"
    "d"
    "\xC3\xA5\x08"
    "e\r\x7f"
    "f";

TEST(MessageEntry, BothEraseBytesOnTheTerminalAndFromAPipe) {
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "keys from a pipe" : "keys from the terminal");
        WorkDir dir;
        Launch launch = launch_in(dir, {"KOD"});
        launch.keys_from_pipe = pipe;
        PtySession p(launch);
        ASSERT_TRUE(p.wait_screen("Indtast Kode : ")) << p.describe();
        p.send("key\r");
        ASSERT_TRUE(p.wait_screen("Afslut med \\ (BackSlash):")) << p.describe();
        p.send(kTyped + "\\");
        ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
        expect_settings_restored(p);
        if (!pipe) {
            int r = 1;
            while (r < p.screen().rows() && p.row(r).find("Afslut med") == std::string::npos) ++r;
            EXPECT_EQ(p.row(r + 2), "abcdefGenkoder: ") << p.describe();
            EXPECT_EQ(p.row(r + 3), "") << p.describe();
        }
        EXPECT_EQ(decipher_elsewhere(dir.read("KODET.TXT"), "key"), "abcdef");
    }
}

// On a terminal of 10 columns: back over a row's edge, and back over line
// ends to where the line before ended, also when it filled its row.
TEST(MessageEntry, ErasingOnANarrowTerminal) {
    WorkDir dir;
    Launch launch = launch_in(dir, {"KOD"});
    launch.columns = 10;
    PtySession p(launch);
    ASSERT_TRUE(p.wait_screen("Indtast Ko")) << p.describe();
    p.send("key\r");
    ASSERT_TRUE(p.wait_raw("(BackSlash):")) << p.describe();
    p.send("abcdefghij\r\x7f\x7fK\rxy\r\r\x7f\x7fz\\");
    ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    int r = 1;
    while (r < p.screen().rows() && p.row(r).find("):") == std::string::npos) ++r;
    EXPECT_EQ(p.row(r + 2), "abcdefghiK") << p.describe();
    EXPECT_EQ(p.row(r + 3), "xyzGenkode") << p.describe();
    EXPECT_EQ(decipher_elsewhere(dir.read("KODET.TXT"), "key"), "abcdefghiK\r\nxyz");
}

// A message that outgrows the program's memory where no file can be
// written: the failure is named, and nothing replaces the earlier files.
TEST(MessageEntry, AMessageThatCannotBeKeptIsNamed) {
    WorkDir dir;
    dir.write("NEWFILE.$$$", "TXT\n1\n65\n");
    dir.write("KODET.TXT", "earlier\n");
    const auto before = dir.snapshot();
    Launch launch = launch_in(dir, {"KOD"});
    launch.keys_from_pipe = true;
    launch.output_to_pipe = true;
    launch.file_size_limit = 10000;
    PtySession p(launch);
    p.send("key\r");
    p.send(std::string(std::size_t{3} << 20, 'a'));
    p.end_input();
    EXPECT_EQ(p.wait_exit(Millis(30000)), exited(1)) << p.describe();
    EXPECT_NE(p.piped_output().find("\nNEWFILE.$$$ kunne ikke skrives!!"), std::string::npos) << p.describe();
    EXPECT_EQ(dir.snapshot(), before);
    expect_no_temporaries(dir);
}

long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Takes the last character from `text` as the program does.
void erase_last(std::string& text) {
    if (text.empty()) return;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        text.resize(text.size() - 2);
        return;
    }
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    text.resize(start);
}

// Types `typed` into KOD from a pipe in `dir` and lets the input end; the
// program's peak memory (KiB) once its NEWFILE.$$$ is in place, when the
// message has been typed and enciphered.
long peak_after_typing(const WorkDir& dir, std::string_view typed) {
    dir.write("NEWFILE.$$$", "TXT\n");  // an earlier one: the new one takes its name by an exchange
    Launch launch = launch_in(dir, {"KOD"});
    launch.keys_from_pipe = true;
    launch.output_to_pipe = true;
    launch.stop_at = "renameat2:1";
    PtySession p(launch);
    p.send("key\r");
    for (std::size_t at = 0; at < typed.size(); at += 1 << 20) p.send(typed.substr(at, 1 << 20));
    p.end_input();  // no backslash: the end of input ends the message
    EXPECT_TRUE(wait_stopped(p, Millis(120000))) << p.describe();
    const long peak = peak_resident_kib(p.pid());
    kill(p.pid(), SIGCONT);
    EXPECT_EQ(p.wait_exit(Millis(120000)), exited(0)) << p.describe();
    EXPECT_GT(peak, 0);
    return peak;
}

TEST(MessageEntry, ALongPipedMessageWithErasesKeepsMemoryFlat) {
    constexpr std::size_t kSize = std::size_t{24} << 20;
    std::string typed;
    std::string meant;
    typed.reserve(kSize + kSize / 8);
    meant.reserve(kSize);
    const auto type = [&](std::string_view keys) {
        typed += keys;
        for (const char k : keys) {
            if (k == '\x08' || k == '\x7f') {
                erase_last(meant);
            } else {
                meant += k;
                if (k == '\r') meant += '\n';
            }
        }
    };
    for (std::size_t line = 0; typed.size() < kSize; ++line) {
        type("Linje " + std::to_string(line) +
             ": bl\xC3\xA5 b\xC3\xA6r og r\xC3\xB8"
             "d gr\xC3\xB8"
             "d\x7f");
        type(line % 3 == 0 ? "X\x08\r" : "\r");
        if (line % 7 == 0) type("\x7f\r");  // the line end erased, then typed again
        // Now and then far back, past what the program keeps in memory.
        if (line % 40000 == 39999) type(std::string(150000, '\x08'));
    }

    // The same program with a short message sets the bar.
    WorkDir short_dir;
    const long short_peak = peak_after_typing(short_dir, std::string_view(typed).substr(0, 4096));
    WorkDir dir;
    const long peak = peak_after_typing(dir, typed);
    // What the message costs is a store of fixed size (about 2 MiB); the
    // sanitizers' shadow memory adds a multiple of what is touched.
#ifndef LYNDRAVEL_E2E_SANITIZED
    constexpr long kMoreAtMost = 4 * 1024;
    EXPECT_LT(peak, 16 * 1024) << "KiB at the peak";
#else
    constexpr long kMoreAtMost = 20 * 1024;
#endif
    EXPECT_LT(peak - short_peak, kMoreAtMost)
        << "KiB more at the peak for a message of " << kSize / 1024 << " KiB than for one of 4 KiB";

    // The armour holds what was meant, read back by the program itself.
    dir.write("NEWFILE.$$$", "");
    PtySession back(launch_in(dir, {"DEKODFIL", "key", "back.txt"}));
    ASSERT_EQ(back.wait_exit(Millis(120000)), exited(0)) << back.describe();
    EXPECT_TRUE(dir.read("back.txt") == meant) << "the deciphered message differs";
    expect_no_temporaries(dir);
}

}  // namespace
}  // namespace lyn::e2e
