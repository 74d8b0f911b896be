// Shared pieces of the end-to-end tests: the launch and the menu's last line
// (e2e/launch.h), the checks made after every run, a message enciphered and
// deciphered through the menu, a file enciphered and deciphered in a
// directory of its own, and a run stopped on the way.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "e2e/launch.h"
#include "e2e/pty_session.h"
#include "e2e/work_dir.h"

namespace lyn::e2e {

inline constexpr std::string_view kClear = "\x1b[2J";

// The terminal's settings are those from before the start.
inline void expect_settings_restored(const PtySession& p) {
    EXPECT_EQ(termios_diff(p.settings_before(), p.settings_now()), "") << p.describe();
}

inline void expect_no_temporaries(const WorkDir& dir) {
    EXPECT_EQ(dir.temporaries(), std::vector<std::string>{});
}

// Every signal that ends a run through the program's handler, restoring
// the terminal and removing the temporaries: all whose default action ends
// a process, but SIGKILL and SIGSTOP (no handler sees them), SIGPIPE and
// SIGXFSZ (ignored) and the real-time signals; the faults last.
inline constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGABRT, SIGALRM, SIGUSR1,
                                         SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGSTKFLT,
                                         SIGIO,   SIGPWR,  SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL};

// The sanitizer builds leave the faults to the sanitizer, which reports
// them and exits without the program's handler.
inline bool left_to_sanitizer(int sig) {
#ifdef LYNDRAVEL_E2E_SANITIZED
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
#else
    (void)sig;
    return false;
#endif
}

// How many times the menu has been drawn to its end.
inline std::size_t menus_drawn(const PtySession& p) {
    return p.count_raw(kMenuEnd) + p.count_raw(kMenuEndCooked);
}

inline bool wait_menus(PtySession& p, std::size_t count) {
    return p.wait_until([&] { return menus_drawn(p) >= count; });
}

// Waits for the menu; it is drawn after raw mode is on, so keys may follow.
#define E2E_AT_MENU(p) ASSERT_TRUE(::lyn::e2e::wait_menus((p), 1)) << (p).describe()

// From the menu: key 1 enciphers "Hej verden", Enter, "Farvel" with the key
// "hemmelig", whose line `key_end` ends; key 2 deciphers it up to the closing
// line, which waits for a key. Call under ASSERT_NO_FATAL_FAILURE.
inline void message_there_and_back(PtySession& p, const WorkDir& dir, std::string_view key_end = "\r") {
    p.send("1");
    ASSERT_TRUE(p.wait_screen("Indtast Kode : ")) << p.describe();
    p.send("hemmelig");
    p.send(key_end);
    ASSERT_TRUE(p.wait_screen("Afslut med \\ (BackSlash):")) << p.describe();
    p.send("Hej verden\rFarvel\\");
    ASSERT_TRUE(wait_menus(p, 2)) << p.describe();
    EXPECT_NE(dir.read("KODET.TXT").find(std::string(61, '-') + "ID0\n"), std::string::npos);

    p.send("2");
    ASSERT_TRUE(p.wait_screen("Idtast Kode: ")) << p.describe();
    p.send("hemmelig\r");
    ASSERT_TRUE(p.wait_raw("\r\nDekodning færdig. Tryk en tast\r\n")) << p.describe();
    EXPECT_FALSE(p.screen().contains("hemmelig")) << "a key is never shown";
}

// The armour that `KODFIL key` makes of `plain`, in a directory of its own.
inline std::string encipher_elsewhere(std::string_view plain, const std::string& key) {
    WorkDir maker;
    maker.write("plain.txt", plain);
    PtySession p(launch_in(maker, {"KODFIL", key, "plain.txt"}));
    EXPECT_EQ(p.wait_exit(Millis(30000)), exited(0)) << p.describe();
    return maker.read("KODET.TXT");
}

// What `DEKODFIL key` makes of `armour`, in a directory of its own.
inline std::string decipher_elsewhere(std::string_view armour, const std::string& key) {
    WorkDir reader;
    reader.write("KODET.TXT", armour);
    PtySession p(launch_in(reader, {"DEKODFIL", key, "plain.out"}));
    EXPECT_EQ(p.wait_exit(Millis(30000)), exited(0)) << p.describe();
    return reader.read("plain.out");
}

// Until the program is stopped (by the stop shim of Launch::stop_at).
inline bool wait_stopped(PtySession& p, Millis timeout = Millis(30000)) {
    const std::string stat_path = "/proc/" + std::to_string(p.pid()) + "/stat";
    return p.wait_until(
        [&] {
            std::ifstream stat(stat_path);
            std::string line;
            std::getline(stat, line);
            const std::size_t paren = line.rfind(')');
            return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'T';
        },
        timeout);
}

}  // namespace lyn::e2e
