// Faults through the real program: failing writes, signals in the middle of
// a large file, keyboard input that ends anywhere, hostile and damaged input.
// In every case the earlier files stay, no temporary is left and the
// terminal gets its settings back.
#include <algorithm>
#include <csignal>
#include <functional>
#include <set>

#include "e2e/harness.h"
#include "support/armour_damage.h"

namespace lyn::e2e {
namespace {

// The space is reserved in one go because callers build strings of megabytes: 100000 copies of an
// 81-character line make 8.1 MB. With n at 0 the result is empty.
std::string times(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The files of `before` are unchanged in `after`, except those in
// `may_change`, which are also the only new files allowed.
void expect_files_kept(const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& after,
                       const std::set<std::string>& may_change = {}) {
    // Two passes: this one finds files that are gone or changed, the one below finds files that
    // are new. A name in `may_change` is skipped here, so such a file may change, disappear or
    // stay as it was. The first missing file ends the function, and the search for new files is
    // then not made.
    for (const auto& [name, content] : before) {
        if (may_change.count(name)) continue;
        const auto it = after.find(name);
        ASSERT_NE(it, after.end()) << name << " is gone";
        // Compared inside EXPECT_TRUE, so that a difference prints the name and not megabytes of
        // file content.
        EXPECT_TRUE(it->second == content) << name << " changed";
    }
    for (const auto& [name, content] : after)
        EXPECT_TRUE(before.count(name) || may_change.count(name)) << "new file " << name;
}

// The two files hold the same four values, as an intermediate file and as the armour for its
// marker: TXT goes with ID0 as DAT does with ID1. Two values make one enciphered byte, the high
// half plus 65 modulo 256 and then the low half plus 65. So 1 and 65 stand for 0xC0, and 17 and 70
// for 0xD5.
void earlier_files(const WorkDir& dir) {
    dir.write("NEWFILE.$$$", "TXT\n1\n65\n17\n70\n");
    dir.write("KODET.TXT", armour("ID0", "1   65  17  70  \n"));
}

// A failure shows `line` and waits for one key; then the menu comes back
// (and 7 ends the program with status 0), or the command line's program
// ends with status 1. The terminal is restored and no temporary is left.
void expect_failure_line(PtySession& p, const WorkDir& dir, const std::string& line, bool menu) {
    // With `menu` set, the caller must have seen the first menu already, since the wait below is
    // for the second one. The ASSERTs only leave this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
    ASSERT_TRUE(p.wait_screen(line, Millis(30000))) << p.describe();
    // Checked before any key is sent: a program that printed the line and ended at once would
    // otherwise pass as one that waited.
    EXPECT_TRUE(p.keeps_running(Millis(100))) << "one key wait";
    p.send("x");
    if (menu) {
        ASSERT_TRUE(wait_menus(p, 2)) << p.describe();
        p.send("7");
    }
    EXPECT_EQ(p.wait_exit(), exited(menu ? 0 : 1)) << p.describe();
    expect_settings_restored(p);
    expect_no_temporaries(dir);
}

// One exchange with the program: `send` is typed only once `wait` is on the screen, so keys never
// run ahead of their prompt. An empty `send` makes the step a wait alone.
struct Step {
    std::string wait;
    std::string send;
};

// ---- write failures ----

struct WriteFailure {
    const char* name;
    // Runs after the launch is prepared and before the program starts, so it can both create files
    // and set limits or the user on the launch.
    std::function<void(const WorkDir&, Launch&)> setup;
    // Empty means the operation is chosen from the menu with `menu_keys`; otherwise `menu_keys` is
    // not used. The same test decides which ending is expected, status 0 through the menu or 1
    // from the command line.
    std::vector<std::string> args;
    std::string menu_keys;  // for the menu: the operation's key, then the name typed
    std::string message;
    // Files a stage before the failing one has already finished. DEKODFIL, for instance, has
    // rewritten NEWFILE.$$$ by the time its output file fails.
    std::set<std::string> may_change;
};
void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class WriteFails : public testing::TestWithParam<WriteFailure> {};

TEST_P(WriteFails, IsReportedAndLeavesTheEarlierFile) {
    const WriteFailure& c = GetParam();
    WorkDir dir;
    earlier_files(dir);
    Launch launch = launch_in(dir, c.args);
    c.setup(dir, launch);
    // Taken after setup, so that the files setup wrote, such as the earlier data.bin or
    // locked/out.bin, count among those that must survive.
    const auto before = dir.snapshot();
    PtySession p(launch);
    const bool menu = c.args.empty();
    if (menu) {
        E2E_AT_MENU(p);
        p.send(c.menu_keys);
    }
    ASSERT_NO_FATAL_FAILURE(expect_failure_line(p, dir, c.message + " kunne ikke skrives!!", menu));
    // Gives back the write permission that one case takes from the working directory. Without it
    // an ordinary user could not remove the directory's files afterwards.
    dir.chmod(".", 0755);
    expect_files_kept(before, dir.snapshot(), c.may_change);
}

// CONVDATA of single-digit bytes: its NEWFILE.$$$ is smaller than half
// of the KODET.TXT it leads to, so a limit at that half stops the armour.
constexpr std::size_t kDigits = 20000;
// The bytes have the values 0 to 9, not the characters '0' to '9': the sequence runs 0, 7, 4, 1,
// 8, 5, 2, 9, 6, 3 and repeats. Written in decimal, each takes one digit and a line end in the
// intermediate file, which makes 4 + 2 * 20000 = 40004 bytes with the marker line.
std::string digit_bytes() {
    std::string out(kDigits, '\0');
    for (std::size_t i = 0; i < kDigits; ++i) out[i] = static_cast<char>(i * 7 % 10);
    return out;
}
// Only the length matters, so "0" serves for every one-digit value. A value fills four characters
// and a line holds twenty, which makes 81 with the line end. 20000 values give 1000 lines or 81000
// characters, and one more for the empty line that follows when the last line is full. Half of
// that, 40500, is already above the 40004 of the intermediate file.
std::size_t armour_size_for_digits() {
    std::string body;
    for (std::size_t i = 0; i < kDigits; ++i) body += (i + 1) % 20 == 0 ? "0   \n" : "0   ";
    if (kDigits % 20 == 0) body += "\n";
    return armour("ID1", body).size();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFails,
    testing::Values(WriteFailure{"OutputOnDevFull",
                                 [](const WorkDir&, Launch&) {},
                                 {"DEKODFIL", "key", "/dev/full"},
                                 "",
                                 "/dev/full",
                                 {"NEWFILE.$$$"}},
                    WriteFailure{"DataFileHitsFileSizeLimitHalfway",
                                 [](const WorkDir& dir, Launch& launch) {
                                     // One value for each byte of the data file, so the export
                                     // would come to 20000 bytes and the limit of 10000 stops it
                                     // halfway. The limit belongs to the launched program and does
                                     // not touch what the test writes here.
                                     std::string values = "TXT\n";
                                     const std::string bytes = random_bytes(20000, 3);
                                     // Without the cast, a byte above 127 would come out as a
                                     // negative number where char is signed: -1 in place of 255.
                                     for (char b : bytes)
                                         values += std::to_string(static_cast<unsigned char>(b)) + "\n";
                                     dir.write("NEWFILE.$$$", values);
                                     dir.write("data.bin", "earlier data file");
                                     launch.file_size_limit = 10000;
                                 },
                                 {},
                                 "5data.bin\r",
                                 "data.bin",
                                 {}},
                    WriteFailure{"ArmourHitsFileSizeLimitHalfway",
                                 [](const WorkDir& dir, Launch& launch) {
                                     dir.write("digits.bin", digit_bytes());
                                     const std::size_t limit = armour_size_for_digits() / 2;
                                     // The 4 is the marker line, and each value takes a digit and
                                     // a line end. If the limit fell below this sum, the program
                                     // would fail on NEWFILE.$$$ and not on KODET.TXT.
                                     ASSERT_GT(limit, 4 + 2 * kDigits) << "the intermediate file must fit";
                                     launch.file_size_limit = limit;
                                 },
                                 {},
                                 "6digits.bin\r",
                                 "KODET.TXT",
                                 {"NEWFILE.$$$"}},
                    WriteFailure{"ArmourHitsFileSizeLimitFromCommandLine",
                                 [](const WorkDir& dir, Launch& launch) {
                                     // The intermediate file fits; the armour, larger, does not.
                                     const std::string bytes = random_bytes(2000, 5);
                                     dir.write("in.bin", bytes);
                                     // Computes the exact size of the intermediate file by
                                     // repeating the encoder's arithmetic, starting with the 4
                                     // bytes of the marker line.
                                     std::size_t intermediate = 4;
                                     const std::string key = "key";
                                     for (std::size_t i = 0; i < bytes.size(); ++i) {
                                         // The key repeats every three bytes. As an example, 'H'
                                         // (0x48) under 'k' (0x6B) gives 0x23: the high half is
                                         // 0x20 + 65 = 97 and the low half 3 + 65 = 68, so this
                                         // byte adds three characters twice, line ends included.
                                         // The high half wraps at 256, so 0xC0 becomes 1 and takes
                                         // a single digit.
                                         const auto c = static_cast<unsigned char>(bytes[i] ^ key[i % 3]);
                                         intermediate += std::to_string(((c & 0xF0) + 65) & 0xFF).size() + 1;
                                         intermediate += std::to_string((c & 0x0F) + 65).size() + 1;
                                     }
                                     // The 200 bytes of room let the intermediate file through but
                                     // not the armour. The low halves lie between 65 and 80 and
                                     // take three bytes there against four in the armour, so the
                                     // 2000 of them alone make the armour 2000 bytes larger.
                                     launch.file_size_limit = intermediate + 200;
                                 },
                                 {"KODFIL", "key", "in.bin"},
                                 "",
                                 "KODET.TXT",
                                 {"NEWFILE.$$$"}},
                    WriteFailure{"IntermediateFileHitsFileSizeLimitFromCommandLine",
                                 [](const WorkDir& dir, Launch& launch) {
                                     // Each input byte becomes at least five bytes of NEWFILE.$$$,
                                     // so 20000 of them go far past the limit. This is the first
                                     // stage, and therefore no file at all may change.
                                     dir.write("big.bin", random_bytes(20000, 8));
                                     launch.file_size_limit = 10000;
                                 },
                                 {"KODFIL", "key", "big.bin"},
                                 "",
                                 "NEWFILE.$$$",
                                 {}},
                    WriteFailure{"OutputInDirectoryWithoutWritePermission",
                                 [](const WorkDir& dir, Launch& launch) {
                                     // The earlier output has to be written before the directory
                                     // loses its write permission. The program runs as an ordinary
                                     // user because root is not held back by permission bits, and
                                     // the working directory goes to that user because NEWFILE.$$$
                                     // is still rewritten there before the output fails.
                                     dir.make_dir("locked");
                                     dir.write("locked/out.bin", "earlier output");
                                     dir.chmod("locked", 0555);
                                     dir.give_to(unprivileged_user());
                                     launch.unprivileged = true;
                                 },
                                 {"DEKODFIL", "key", "locked/out.bin"},
                                 "",
                                 "locked/out.bin",
                                 {"NEWFILE.$$$"}},
                    WriteFailure{"WorkingDirectoryWithoutWritePermission",
                                 [](const WorkDir& dir, Launch& launch) {
                                     // Here the working directory itself is closed, so the first
                                     // file the program creates already fails and both earlier
                                     // files must stay.
                                     dir.write("in.bin", "some bytes");
                                     dir.give_to(unprivileged_user());
                                     dir.chmod(".", 0555);
                                     launch.unprivileged = true;
                                 },
                                 {"KODFIL", "key", "in.bin"},
                                 "",
                                 "NEWFILE.$$$",
                                 {}}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

// ---- reads that fail halfway ----

struct ReadFailure {
    const char* name;
    std::string file;               // whose reads fail after its first 1000 bytes
    std::vector<std::string> args;  // command line; empty for the menu
    std::vector<Step> steps;        // keys typed before the failure line
    // Empty when the first stage is the one that fails. NEWFILE.$$$ is listed where an earlier
    // stage of the same run has just written it and the next stage fails while reading it.
    std::set<std::string> may_change;
};
void PrintTo(const ReadFailure& c, std::ostream* os) { *os << c.name; }

class ReadFails : public testing::TestWithParam<ReadFailure> {};

// The failure shows its line and one key wait; the file the failing stage
// was writing, and every later one, keep their earlier content, and a file
// that an earlier stage finished stays as that stage wrote it.
TEST_P(ReadFails, IsReportedAndLeavesTheFilesOfTheFailedStage) {
    const ReadFailure& c = GetParam();
    WorkDir dir;
    earlier_files(dir);
    // A valid armour of 5000 bytes, so that its reading and that of the
    // intermediate file made from it fail halfway.
    const std::string message = random_bytes(5000, 9);
    {
        // Made by the program itself in a directory of its own, so that its input and intermediate
        // file do not show up in the snapshot of the directory under test.
        WorkDir maker;
        maker.write("m.txt", message);  // marker TXT: the message decoder takes it
        PtySession p(launch_in(maker, {"KODFIL", "key", "m.txt"}));
        ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
        dir.write("KODET.TXT", maker.read("KODET.TXT"));
    }
    // Read only by the exporter case, where no earlier stage replaces it. With 3000 pairs of six
    // bytes it is 18004 bytes long, well past the 1000 at which the reads begin to fail.
    std::string earlier = "TXT\n";
    for (int i = 0; i < 3000; ++i) earlier += "97\n74\n";
    dir.write("NEWFILE.$$$", earlier);
    dir.write("big.bin", random_bytes(5000, 10));
    dir.write("out.bin", "earlier output");
    dir.write("data.bin", random_bytes(5000, 11));
    const auto before = dir.snapshot();
    Launch launch = launch_in(dir, c.args);
    // The named file must be longer than 1000 bytes, or its reading would finish before the fault
    // is reached.
    launch.read_fault = Launch::ReadFault{c.file, 1000};
    PtySession p(launch);
    const bool menu = c.args.empty();
    if (menu) {
        E2E_AT_MENU(p);
    }
    for (const Step& step : c.steps) {
        ASSERT_TRUE(p.wait_screen(step.wait)) << "waiting for " << step.wait << "\n" << p.describe();
        p.send(step.send);
    }
    // A read that breaks off halfway shows the same line as a file that does not exist.
    ASSERT_NO_FATAL_FAILURE(expect_failure_line(p, dir, c.file + " Blev ikke Fundet!!", menu));
    expect_files_kept(before, dir.snapshot(), c.may_change);
    if (c.may_change.count("NEWFILE.$$$")) {
        // What the earlier stage committed is whole: the encoder's pairs or
        // the armour reader's values.
        const std::string made = dir.read("NEWFILE.$$$");
        // One marker line and two values for each byte. Both sources, big.bin and the message
        // behind KODET.TXT, are 5000 bytes long, so 10001 line ends are right for the encoder and
        // for the armour reader alike.
        EXPECT_EQ(std::count(made.begin(), made.end(), '\n'), 1 + 2 * 5000) << made.substr(0, 40);
    }
}

const std::string kMenuAt(kMenuPrompt);

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFails,
    testing::Values(ReadFailure{"FileEncodersInput", "big.bin", {"KODFIL", "key", "big.bin"}, {}, {}},
                    ReadFailure{"IntermediateFileReadByTheArmourWriter",
                                "NEWFILE.$$$",
                                {"KODFIL", "key", "big.bin"},
                                {},
                                {"NEWFILE.$$$"}},
                    ReadFailure{"IntermediateFileReadByTheFileDecoder",
                                "NEWFILE.$$$",
                                {"DEKODFIL", "key", "out.bin"},
                                {},
                                {"NEWFILE.$$$"}},
                    ReadFailure{"IntermediateFileReadByTheMessageDecoder",
                                "NEWFILE.$$$",
                                {"DEKOD"},
                                {{"Idtast Kode: ", "key\r"}},
                                {"NEWFILE.$$$"}},
                    ReadFailure{"IntermediateFileReadByTheExporter",
                                "NEWFILE.$$$",
                                {},
                                {{kMenuAt, "5"}, {"Indtast Fil  : ", "data.bin\r"}},
                                {}},
                    ReadFailure{
                        "ArmourReadByTheArmourReader", "KODET.TXT", {"DEKODFIL", "key", "out.bin"}, {}, {}},
                    ReadFailure{"DataFileReadByTheImporter",
                                "data.bin",
                                {},
                                {{kMenuAt, "6"}, {"Indtast Fil  : ", "data.bin\r"}},
                                {}}),
    [](const testing::TestParamInfo<ReadFailure>& info) { return std::string(info.param.name); });

// ---- signals in the middle of a large file ----

struct SignalCase {
    int sig;
    bool decipher;
};
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << sigabbrev_np(c.sig) << (c.decipher ? " deciphering" : " enciphering");
}

class SignalMidway : public testing::TestWithParam<SignalCase> {};

// The program is stopped (by the stop shim) with the intermediate file half
// written, in its temporary, and gets the signal as it goes on.
TEST_P(SignalMidway, EndsByThatSignalAndLeavesNoTemporary) {
    const auto [sig, decipher] = GetParam();
    if (left_to_sanitizer(sig))
        GTEST_SKIP() << "this build leaves " << sigabbrev_np(sig) << " to the sanitizer";
    WorkDir dir;
    earlier_files(dir);
    if (decipher) {
        // A million values, 2.5 MB, for the armour reader to write.
        const std::string line = times("1   65  ", 10) + "\n";
        // Each line holds ten pairs, and a pair becomes "1\n65\n" in the intermediate file, five
        // bytes. 100000 lines therefore give about 5 MB, well beyond the 1 MiB at which the
        // program is stopped.
        dir.write("KODET.TXT", armour("ID1", times(line, 100000)));
        dir.write("out.bin", "earlier output");
    } else {
        // Enciphered, this is at least 5 MiB of intermediate file, so the stop at 1 MiB falls
        // inside its writing here too.
        dir.write("big.bin", random_bytes(1u << 20, 4));
    }
    const auto before = dir.snapshot();
    Launch launch =
        launch_in(dir, {decipher ? "DEKODFIL" : "KODFIL", "key", decipher ? "out.bin" : "big.bin"});
    launch.stop_at = "write:1:" + std::to_string(1u << 20);
    PtySession p(launch);
    // Waiting for the stop fixes the moment of the signal. On running time alone, the signal could
    // arrive before the temporary exists or after it has taken its final name.
    ASSERT_TRUE(wait_stopped(p, Millis(60000))) << p.describe();
    ASSERT_EQ(dir.temporaries().size(), 1u) << "the intermediate file's temporary";
    // The order matters: a signal sent to a stopped process stays pending, so it is there as soon
    // as SIGCONT lets the program go on.
    kill(p.pid(), sig);
    kill(p.pid(), SIGCONT);
    // The program must end by the signal itself and not with an exit status, so that its parent
    // can see what ended it.
    EXPECT_EQ(p.wait_exit(), killed_by(sig)) << p.describe();
    expect_settings_restored(p);
    expect_no_temporaries(dir);
    // No exception is passed: NEWFILE.$$$ was only half written under its temporary name, so even
    // that file keeps its earlier content.
    expect_files_kept(before, dir.snapshot());
}

// Every ending signal while the file encoder writes; two while the armour
// reader writes for the file decoder.
std::vector<SignalCase> midway_cases() {
    std::vector<SignalCase> cases;
    for (const int sig : kEndingSignals) cases.push_back({sig, false});
    cases.push_back({SIGTERM, true});
    cases.push_back({SIGHUP, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalMidway, testing::ValuesIn(midway_cases()),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                             // The abbreviation comes without "SIG", which gives names such as
                             // TERMDeciphering. The second half keeps a signal that is used in
                             // both directions from producing the same test name twice.
                             return std::string(sigabbrev_np(info.param.sig)) +
                                    (info.param.decipher ? "Deciphering" : "Enciphering");
                         });

TEST(Faults, TerminalClosedMidwayEndsByHangupWithoutTemporary) {
    WorkDir dir;
    earlier_files(dir);
    // Nothing stops the program in this test, so the input is large enough for the encoder to be
    // still at work when the terminal goes away just after its label appears.
    dir.write("big.bin", random_bytes(30u << 20, 6));
    const auto before = dir.snapshot();
    PtySession p(launch_in(dir, {"KODFIL", "key", "big.bin"}));
    ASSERT_TRUE(p.wait_screen("Koder : ", Millis(60000))) << p.describe();
    p.hang_up();
    // The terminal is gone by now, so its settings are not compared as in the other tests.
    EXPECT_EQ(p.wait_exit(), killed_by(SIGHUP));
    expect_no_temporaries(dir);
    expect_files_kept(before, dir.snapshot());
}

// ---- keyboard input that ends ----

struct InputEnd {
    const char* name;
    std::vector<std::string> args;
    // The last step often has nothing to send: it only makes sure the program has reached the
    // prompt, or has echoed the text typed, before the input ends.
    std::vector<Step> steps;  // then the input ends
    // 0 where the work was done and only a key wait was left, or where the text typed so far
    // counts as the message; 1 where a prompt got no answer or the operation had already failed.
    int status;
    std::set<std::string> may_change;
};
void PrintTo(const InputEnd& c, std::ostream* os) { *os << c.name; }

class InputEnds : public testing::TestWithParam<InputEnd> {};

TEST_P(InputEnds, ProgramEndsPromptlyWithItsStatus) {
    const InputEnd& c = GetParam();
    WorkDir dir;
    earlier_files(dir);
    dir.write("in.txt", "Hej\n");
    dir.write("data.bin", "AB");
    const auto before = dir.snapshot();
    Launch launch = launch_in(dir, c.args);
    // The keys come through a pipe because closing it gives a true end of input while the terminal
    // stays open, so the screen and the settings can still be examined.
    launch.keys_from_pipe = true;
    PtySession p(launch);
    for (const Step& step : c.steps) {
        ASSERT_TRUE(p.wait_screen(step.wait)) << "waiting for " << step.wait << "\n" << p.describe();
        p.send(step.send);
    }
    p.end_input();
    EXPECT_EQ(p.wait_exit(), exited(c.status)) << p.describe();
    expect_settings_restored(p);
    expect_no_temporaries(dir);
    expect_files_kept(before, dir.snapshot(), c.may_change);
}

const std::string kMenu(kMenuPrompt);
// Allowed for the decoders even when they end at their first prompt, while the encoders ending at
// a prompt may change nothing.
const std::set<std::string> kNewfile{"NEWFILE.$$$"};

INSTANTIATE_TEST_SUITE_P(
    Cases, InputEnds,
    testing::Values(
        InputEnd{"KodAtKeyPrompt", {"KOD"}, {{"Indtast Kode : ", ""}}, 1, {}},
        // What was typed is the message, as if the backslash had come.
        InputEnd{"KodInsideMessage",
                 {"KOD"},
                 {{"Indtast Kode : ", "key\r"}, {"Afslut med", "abc"}, {"abc", ""}},
                 0,
                 {"NEWFILE.$$$", "KODET.TXT"}},
        InputEnd{"KodBeforeTheMessage", {"KOD"}, {{"Indtast Kode : ", "key\r"}, {"Afslut med", ""}}, 1, {}},
        InputEnd{"DekodAtKeyPrompt", {"DEKOD"}, {{"Idtast Kode: ", ""}}, 1, kNewfile},
        InputEnd{"KodfilAtKeyPrompt", {"KODFIL"}, {{"Indtast kode : ", ""}}, 1, {}},
        InputEnd{"KodfilAtNamePrompt", {"KODFIL", "key"}, {{"Indtast Filnavn  : ", ""}}, 1, {}},
        InputEnd{"DekodfilAtKeyPrompt", {"DEKODFIL"}, {{"Indtast kode : ", ""}}, 1, kNewfile},
        InputEnd{"DekodfilAtNamePrompt", {"DEKODFIL", "key"}, {{"Indtast Filnavn  : ", ""}}, 1, kNewfile},
        InputEnd{"MenuKodfilAtKeyPrompt", {}, {{kMenu, "3"}, {"Indtast kode : ", ""}}, 1, {}},
        InputEnd{"MenuMakedataAtNamePrompt", {}, {{kMenu, "5"}, {"Indtast Fil  : ", ""}}, 1, {}},
        InputEnd{"MenuConvdataAtNamePrompt", {}, {{kMenu, "6"}, {"Indtast Fil  : ", ""}}, 1, {}},
        InputEnd{"KeyWaitAfterMissingFile", {"KODFIL", "key", "nosuch"}, {{"Blev ikke Fundet!!", ""}}, 1, {}},
        InputEnd{"KeyWaitAfterDecoding",
                 {"DEKOD"},
                 {{"Idtast Kode: ", "key\r"}, {"Tryk en tast", ""}},
                 0,
                 kNewfile},
        InputEnd{"KeyWaitAfterMakedata",
                 {},
                 {{kMenu, "5"}, {"Indtast Fil  : ", "out.dat\r"}, {"Tryk en tast", ""}},
                 0,
                 {"out.dat"}},
        InputEnd{"KeyWaitAfterConvdata",
                 {},
                 {{kMenu, "6"}, {"Indtast Fil  : ", "data.bin\r"}, {"Tryk en tast", ""}},
                 0,
                 {"NEWFILE.$$$", "KODET.TXT"}},
        InputEnd{"KeyWaitUnderAuthorLines", {}, {{kMenu, "\x1bOP"}, {"Lavet af Pirvaneth", ""}}, 0, {}}),
    [](const testing::TestParamInfo<InputEnd>& info) { return std::string(info.param.name); });

// ---- hostile and damaged input ----

TEST(Faults, DirectoryAsInputFileIsNotFound) {
    WorkDir dir;
    earlier_files(dir);
    // Linux lets a directory be opened for reading and fails only when it is read, so a successful
    // open does not show that there is a file to encipher.
    dir.make_dir("adir");
    const auto before = dir.snapshot();
    PtySession p(launch_in(dir, {"KODFIL", "key", "adir"}));
    ASSERT_TRUE(p.wait_screen("adir Blev ikke Fundet!!")) << p.describe();
    p.send("x");
    EXPECT_EQ(p.wait_exit(), exited(1)) << p.describe();
    expect_settings_restored(p);
    expect_no_temporaries(dir);
    expect_files_kept(before, dir.snapshot());
}

struct DamagedArmour {
    const char* name;
    std::string body;
    bool closing;
    // Checked for refused armours too: the values are written to NEWFILE.$$$ before they are
    // judged, and only the output file is held back.
    std::string values;  // NEWFILE.$$$ after the marker line
    bool refused;        // its values cannot be right: nothing is deciphered
};
void PrintTo(const DamagedArmour& c, std::ostream* os) { *os << c.name; }

class DamagedArmours : public testing::TestWithParam<DamagedArmour> {};

TEST_P(DamagedArmours, DecodeByTheReadersRules) {
    const DamagedArmour& c = GetParam();
    WorkDir dir;
    dir.write("KODET.TXT", armour("ID1", c.body, c.closing));
    PtySession p(launch_in(dir, {"DEKODFIL", "key", "out.bin"}));
    if (c.refused) {
        ASSERT_NO_FATAL_FAILURE(expect_failure_line(p, dir, "KODET.TXT er beskadiget!!", false));
        EXPECT_FALSE(dir.exists("out.bin"));
    } else {
        EXPECT_EQ(p.wait_exit(Millis(30000)), exited(0)) << p.describe();
        expect_settings_restored(p);
        expect_no_temporaries(dir);
        // Two values make one byte, rounded up for an odd count. Four values give 2 bytes, and the
        // 262144 of the long line of pairs give 131072.
        const auto count = static_cast<std::size_t>(std::count(c.values.begin(), c.values.end(), '\n'));
        EXPECT_EQ(dir.read("out.bin").size(), (count + 1) / 2);
    }
    EXPECT_EQ(dir.read("NEWFILE.$$$"), "DAT\n" + c.values);
}

// Whether values can be right follows from the pairs: the second of each must lie between 65 and
// 80, so "1 65" passes and "1 2" does not. Eighty characters are twenty groups of four, hence the
// twenty 65s from the first long line; the second, all valid pairs, is read whole. The NUL case
// gives its length, 13, because a NUL would end the string, and its literal is split so that the 7
// is not taken into the octal escape before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedArmours,
    testing::Values(
        // Of a long line the first 80 characters give groups.
        DamagedArmour{"LineOfOneMegabyte", times("65  ", 262144) + "\n1   2   \n", true,
                      times("65\n", 20) + "1\n2\n", true},
        DamagedArmour{"LineOfOneMegabyteOfPairs", times("65  ", 262144) + "\n", true, times("65\n", 262144),
                      false},
        DamagedArmour{"NulBytes",
                      std::string("65  \0\0\0\0"
                                  "7   \n",
                                  13),
                      true, "65\n0\n7\n", true},
        DamagedArmour{"HundredThousandEmptyLines", "1   65  \n" + times("\n", 100000) + "17  70  \n", true,
                      "1\n65\n17\n70\n", false},
        // Without a closing rule the trailer is read as data lines, unless
        // the data lines alone are nibble pairs.
        DamagedArmour{"ClosingRuleMissing", "1   2   \n", false,
                      "1\n2\n" + times("0\n", 5) + times("0\n", 6) + "80\n" + times("0\n", 5) + "0\n", true},
        DamagedArmour{"ClosingRuleMissingAfterPairs", "1   65  17  70  \n", false, "1\n65\n17\n70\n", false},
        // A hundred thousand armours, each of one pair, after one that
        // cannot be right: the first of them is read.
        DamagedArmour{"HundredThousandArmours",
                      "1   2   \n" + times(std::string(61, '-') + "ID1\n17  65  \n", 100000), true,
                      "17\n65\n", false}),
    [](const testing::TestParamInfo<DamagedArmour>& info) { return std::string(info.param.name); });

// Read twice and written once by the real program: the bytes come back and
// no temporary is left.
TEST(Faults, MailDamagedArmourReadsBackByteForByte) {
    WorkDir dir;
    const std::string bytes = random_bytes(5000, 12);
    dir.write("in.bin", bytes);
    {
        PtySession p(launch_in(dir, {"KODFIL", "key", "in.bin"}));
        ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    }
    const std::string armour = dir.read("KODET.TXT");
    for (const char* kind : {"QuotedTwiceWithCrLf", "HardWrapAt70"}) {
        // Each kind of damage is applied to the intact armour kept in memory, not to the file the
        // previous round left, so the damages do not add up. Inside this test the variable hides
        // the function armour().
        dir.write("KODET.TXT", test::damage_named(kind).apply(armour));
        PtySession p(launch_in(dir, {"DEKODFIL", "key", "out.bin"}));
        EXPECT_EQ(p.wait_exit(Millis(30000)), exited(0)) << kind << p.describe();
        expect_settings_restored(p);
        expect_no_temporaries(dir);
        EXPECT_TRUE(dir.read("out.bin") == bytes) << kind;
    }
}

TEST(Faults, MegabyteOfRandomBytesThroughMenuKeySix) {
    WorkDir dir;
    const std::string bytes = random_bytes(1u << 20, 5);
    dir.write("rand.bin", bytes);
    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    p.send("6");
    ASSERT_TRUE(p.wait_screen("Indtast Fil  : ")) << p.describe();
    p.send("rand.bin\r");
    // Looked for in the raw output with its line ends, so the message must stand on a line of its
    // own. The long limit is for the megabyte to be converted and written twice, as values and as
    // armour.
    ASSERT_TRUE(p.wait_raw("\r\nOmkodning færdig. Tryk en tast\r\n", Millis(60000))) << p.describe();
    p.send("x");
    ASSERT_TRUE(wait_menus(p, 2)) << p.describe();
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
    expect_no_temporaries(dir);

    // Menu key 6 enciphers nothing: each byte is written as its own decimal value, one to a line,
    // and not as a pair. The marker DAT here corresponds to the ID1 looked for in the armour
    // below.
    std::string expected = "DAT\n";
    for (char b : bytes) expected += std::to_string(static_cast<unsigned char>(b)) + "\n";
    EXPECT_TRUE(dir.read("NEWFILE.$$$") == expected);
    const std::string armoured = dir.read("KODET.TXT");
    EXPECT_EQ(armoured.rfind("Kopier ALT fra og med denne linje indtil STOP\n", 0), 0u);
    EXPECT_NE(armoured.find(std::string(61, '-') + "ID1\n"), std::string::npos);
    EXPECT_EQ(armoured.substr(armoured.size() - 5), "STOP\n");
}

}  // namespace
}  // namespace lyn::e2e
