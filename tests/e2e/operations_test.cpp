// The six operations through the real program: from the menu and from the
// command line, on the screen and in the files, with their exit statuses.
#include <fstream>
#include <sstream>

#include "e2e/harness.h"

namespace lyn::e2e {
namespace {

// The row that reads exactly `text`, or 0 when none does.
int row_of(const PtySession& p, std::string_view text) {
    // Rows count from 1, and the comparison is exact, trailing spaces included: "Koder : " is not
    // found once a spinner mark follows it. With several equal rows the topmost wins.
    for (int r = 1; r <= p.screen().rows(); ++r)
        if (p.row(r) == text) return r;
    // No row has number 0, so a caller can tell a missing text from a found one before it looks at
    // the rows below.
    return 0;
}

// Splits at LF only. The newline that ends the text adds no empty line, so "BIN\n17\n" gives two
// entries, while a CR would stay in its line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Returns the status instead of asserting it, so that the caller's ASSERT_EQ can stop the test;
// the checks in here only record failures.
Status run_to_end(const WorkDir& dir, std::vector<std::string> args) {
    PtySession p(launch_in(dir, std::move(args)));
    const Status status = p.wait_exit(Millis(30000));
    EXPECT_EQ(termios_diff(p.settings_before(), p.settings_now()), "") << p.describe();
    // The session ends with this function, so the screen has to be reported here; the caller can
    // only name the status.
    if (status != exited(0)) ADD_FAILURE() << p.describe();
    return status;
}

TEST(Operations, MessageTypedAtKeyOneIsReadBackAtKeyTwo) {
    WorkDir dir;
    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    // An ASSERT inside the helper leaves only the helper. This wrapper stops the test too, before
    // it looks for rows that were never drawn.
    ASSERT_NO_FATAL_FAILURE(message_there_and_back(p, dir));
    EXPECT_NE(p.raw().find("Indlæser kodet fil:\r\n"), std::string::npos);
    // The three spaces belong to the label. The deciphered message starts on the row below it, and
    // the Enter typed between its two lines puts "Farvel" one row further down.
    const int r = row_of(p, "Dekoder   ");
    ASSERT_NE(r, 0) << p.describe();
    EXPECT_EQ(p.row(r + 1), "Hej verden");
    EXPECT_EQ(p.row(r + 2), "Farvel");
    p.send(" ");
    // Menus are counted over the whole run: one at the start, one after enciphering, and the third
    // once a key has answered the closing line of key 2.
    ASSERT_TRUE(wait_menus(p, 3)) << p.describe();
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
}

TEST(Operations, EveryByteValueComesBackFromTheCommandLine) {
    WorkDir dir;
    // 512 bytes, each value twice: first rising, then falling, so a value meets different
    // neighbours and positions. NUL, CR, LF and the bytes above 127 are among them.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (int i = 255; i >= 0; --i) all += static_cast<char>(i);
    dir.write("all.bin", all);
    ASSERT_EQ(run_to_end(dir, {"KODFIL", "n0gle", "all.bin"}), exited(0));
    EXPECT_EQ(dir.read("NEWFILE.$$$").substr(0, 4), "BIN\n");
    // Deciphers the KODET.TXT that the run before left in the same directory, so the two runs
    // cannot change places.
    ASSERT_EQ(run_to_end(dir, {"DEKODFIL", "n0gle", "back.bin"}), exited(0));
    EXPECT_EQ(dir.read("back.bin"), all);
}

// Command-line mode starts on the terminal's current row: the earlier
// output stays, and the spinner mark lands on its label's row even when
// the label scrolled up.
class CurrentRow : public testing::TestWithParam<int> {};

// 501 bytes become 1002 values, two for each byte, just enough here for one mark on each of the
// two spinner rows.
TEST_P(CurrentRow, LowerCaseKeywordRunsWithoutClearAndSpinnerHitsItsLabel) {
    const int earlier_lines = GetParam();
    WorkDir dir;
    dir.write("f501.bin", random_bytes(501, 1));
    Launch launch = launch_in(dir, {"kodfil", "key", "f501.bin"});
    for (int i = 1; i <= earlier_lines; ++i)
        launch.earlier_output += "earlier output " + std::to_string(i) + "\r\n";
    PtySession p(launch);
    ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);

    EXPECT_EQ(p.count_raw(kClear), 0u);
    EXPECT_EQ(p.count_raw("\x1b[6n"), 1u) << "asks the terminal once where the cursor is";
    // Three rows written from the start row, and the cursor below them.
    const int start = earlier_lines + 1;
    // The screen has 25 rows. With 12 earlier lines the start is row 13 and the cursor ends on row
    // 16: nothing scrolls and the label is on row 14. With 24 the start is row 25, the cursor
    // would end on row 28, so three rows scroll away and the label moves from row 26 to 23.
    const int scrolled = std::max(0, start + 3 - 25);
    const int label = start + 1 - scrolled;
    EXPECT_EQ(p.row(label - 1), "Koder Fil ") << p.describe();
    EXPECT_EQ(p.row(label), "Koder : |") << p.describe();
    // 1002 values: the armour writer draws its first mark too.
    EXPECT_EQ(p.row(label + 1), "Genkoder: /") << p.describe();
    // The top row shows how far the screen scrolled: "earlier output 1" when nothing moved,
    // "earlier output 4" after three rows.
    EXPECT_EQ(p.row(1), "earlier output " + std::to_string(1 + scrolled));
    EXPECT_EQ(p.screen().cursor_row(), label + 2);
}

// 12 leaves room for all the output below the start; 24 starts on the last row and forces the
// scrolling.
INSTANTIATE_TEST_SUITE_P(StartRows, CurrentRow, testing::Values(12, 24),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Row" + std::to_string(info.param + 1);
                         });

// Keys typed before the terminal answers where the cursor is are kept. They
// are typed once raw mode is on, ahead of the question, so that the answer
// follows the question at once: the program waits for it only briefly.
TEST(Operations, KeysTypedBeforeTheCursorReportAreKept) {
    WorkDir dir;
    dir.write("f501.bin", random_bytes(501, 1));
    Launch launch = launch_in(dir, {"KODFIL"});
    launch.earlier_output = "one\r\ntwo\r\nthree\r\n";
    // Held answers let the test place its keys ahead of the cursor report in the input, so the
    // program must pick the report out from behind them.
    launch.answers = Launch::Answers::held;
    PtySession p(launch);
    ASSERT_TRUE(p.wait_raw_mode()) << p.describe();
    p.send("key\rf501.bin\r");
    ASSERT_TRUE(p.wait_raw("\x1b[6n")) << p.describe();
    p.release_answers();
    ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
    // From row 4: an empty line before each prompt, the key not shown.
    EXPECT_EQ(p.row(5), "Indtast kode : ") << p.describe();
    EXPECT_EQ(p.row(7), "Indtast Filnavn  : f501.bin") << p.describe();
    // The mark beside its label shows that the report was still understood, and the finished run
    // that the keys before it reached both prompts.
    EXPECT_EQ(p.row(9), "Koder : |") << p.describe();
    EXPECT_EQ(p.row(1), "one");
}

// A terminal that never answers costs a short wait, no hang.
TEST(Operations, NoCursorReportMeansAShortWaitOnly) {
    WorkDir dir;
    dir.write("f.bin", "abc");
    Launch launch = launch_in(dir, {"KODFIL", "key", "f.bin"});
    launch.answers = Launch::Answers::dropped;
    PtySession p(launch);
    // The limit is the check itself: a program that waited for an answer without end would not
    // have exited within three seconds.
    ASSERT_EQ(p.wait_exit(Millis(3000)), exited(0)) << p.describe();
    expect_settings_restored(p);
    EXPECT_TRUE(p.screen().contains("Genkoder: ")) << p.describe();
}

// With keys from a pipe the terminal cannot be asked where the cursor is:
// spinner marks are left out rather than drawn over the earlier output.
TEST(Operations, KeysFromPipeLeaveEarlierOutputAlone) {
    WorkDir dir;
    // 1600 bytes are well past the 501 that already draw a mark on both rows, so bare labels mean
    // that marks were left out, not that none were due.
    dir.write("f.bin", random_bytes(1600, 3));
    Launch launch = launch_in(dir, {"KODFIL", "key", "f.bin"});
    for (int i = 1; i <= 12; ++i) launch.earlier_output += "earlier output " + std::to_string(i) + "\r\n";
    launch.keys_from_pipe = true;
    PtySession p(launch);
    // Key and file name come from the command line, so the run needs no keyboard input and its end
    // may come at once.
    p.end_input();
    ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(p.row(r), "earlier output " + std::to_string(r)) << p.describe();
    EXPECT_EQ(p.row(13), "Koder Fil ");
    EXPECT_EQ(p.row(14), "Koder : ");
    EXPECT_EQ(p.row(15), "Genkoder: ");
    EXPECT_EQ(p.raw().find("\x1b["), std::string::npos) << "no cursor work";
}

// Files under /proc report no useful size, so the stream is read to its end. The arguments in
// cmdline are separated by NUL bytes, which the string keeps and find() searches past. Call it
// while the program runs: an ended process has an empty cmdline.
std::string read_proc(pid_t pid, const char* what) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + what, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Operations, MissingFileIsReportedAndHeldUntilAKey) {
    WorkDir dir;
    // Both files that an enciphering run replaces exist beforehand, so the snapshots differ if the
    // failed run touches either.
    dir.write("NEWFILE.$$$", "TXT\n1\n65\n");
    dir.write("KODET.TXT", armour("ID0", "1   65  \n"));
    const auto before = dir.snapshot();
    PtySession p(launch_in(dir, {"KODFIL", "topsecret", "nosuch.bin"}));
    ASSERT_TRUE(p.wait_screen("nosuch.bin Blev ikke Fundet!!")) << p.describe();
    const int r = row_of(p, "nosuch.bin Blev ikke Fundet!!");
    EXPECT_EQ(p.row(r - 1), "Koder Fil ");
    EXPECT_EQ(read_proc(p.pid(), "cmdline").find("topsecret"), std::string::npos)
        << "the key is blanked out of the argument list";
    // Must come before the key is sent: it shows that the program holds the message on the screen
    // by itself.
    EXPECT_TRUE(p.keeps_running(Millis(300))) << "waits for a key\n" << p.describe();
    p.send("x");
    EXPECT_EQ(p.wait_exit(), exited(1)) << p.describe();
    expect_settings_restored(p);
    EXPECT_EQ(dir.snapshot(), before);
}

TEST(Operations, DataFileMadeAtKeyFiveAndReadAtKeySix) {
    WorkDir dir;
    const std::string content = random_bytes(3000, 2);
    dir.write("in.bin", content);
    ASSERT_EQ(run_to_end(dir, {"KODFIL", "nøgle", "in.bin"}), exited(0));
    std::vector<std::string> values = lines_of(dir.read("NEWFILE.$$$"));
    // 3000 bytes give 6000 values, one to a line, after the line with the file's type. That line
    // is dropped next, so that values[i] matches byte i of the data file.
    ASSERT_EQ(values.size(), 6001u);
    values.erase(values.begin());

    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    for (const char* key : {"5", "6"}) {
        // Texts from key 5 remain in the raw output, so key 6 must wait for the second occurrence;
        // waiting for the first would succeed at once and send the keys too early. The menu count
        // runs one ahead, because of the menu at the start.
        const std::size_t round = *key == '5' ? 1 : 2;
        p.send(key);
        ASSERT_TRUE(p.wait_raw_count("Indtast Fil  : ", round)) << p.describe();
        p.send("data.bin\r");
        ASSERT_TRUE(p.wait_raw_count("\r\nOmkodning færdig. Tryk en tast\r\n", round, Millis(30000)))
            << p.describe();
        p.send(" ");
        ASSERT_TRUE(wait_menus(p, round + 1)) << p.describe();
    }
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);

    const std::string data = dir.read("data.bin");
    ASSERT_EQ(data.size(), values.size());
    // Key 5 writes each value as one byte: the line "65" becomes the byte 65. Without the unsigned
    // cast a byte of 200 would read as -56. ASSERT stops at the first difference instead of
    // reporting thousands.
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(std::to_string(static_cast<unsigned char>(data[i])), values[i]) << "byte " << i;
    // Key 6 turns the bytes back into the same lines, but the type line now reads DAT.
    std::string expected = "DAT\n";
    for (const auto& v : values) expected += v + "\n";
    EXPECT_EQ(dir.read("NEWFILE.$$$"), expected);
    EXPECT_NE(dir.read("KODET.TXT").find("ID1\n"), std::string::npos);
    ASSERT_EQ(run_to_end(dir, {"DEKODFIL", "nøgle", "back.bin"}), exited(0));
    EXPECT_EQ(dir.read("back.bin"), content);
}

// Two armours in KODET.TXT: the decoders read the first and say so, the
// file decoder below its label, the message decoder before its key wait.
TEST(Operations, TheArmourReadAmongSeveralIsNamed) {
    WorkDir dir;
    // The first armour's four values make two bytes and the second's two would make one, so the
    // size of out.bin tells which one was read.
    dir.write("KODET.TXT", armour("ID0", "17  70  33  69  \n") + armour("ID1", "97  70  \n"));
    const std::string line = "KODET.TXT har flere kodede beskeder; beskeden fra linje 6 er læst.";
    {
        PtySession p(launch_in(dir, {"DEKODFIL", "key", "out.bin"}));
        EXPECT_EQ(p.wait_exit(Millis(30000)), exited(0)) << p.describe();
        // Also fails when the notice is missing: row_of then gives 0, which is never one more than
        // another row number.
        EXPECT_EQ(row_of(p, line), row_of(p, "Dekoder : ") + 1) << p.describe();
        EXPECT_EQ(dir.read("out.bin").size(), 2u);
    }
    PtySession p(launch_in(dir, {"DEKOD"}));
    ASSERT_TRUE(p.wait_screen("Idtast Kode: ")) << p.describe();
    p.send("key\r");
    ASSERT_TRUE(p.wait_screen(line)) << p.describe();
    EXPECT_TRUE(p.keeps_running(Millis(100))) << "the key wait";
    EXPECT_EQ(row_of(p, line), row_of(p, "Dekodning færdig. Tryk en tast") + 1) << p.describe();
    p.send("x");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
}

// A scripted run: wait for a text on the screen, then send keys (or end
// the keyboard input).
struct Step {
    std::string wait;
    std::string send;
    // Has a default so that a step of only a text and its keys can leave it out.
    bool end_input = false;
};

struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    // The tag decides what DEKOD does with the file: ID0 is deciphered, ID1 is refused before a
    // key is asked for.
    const char* armour_tag;
    bool keys_from_pipe;
    std::vector<Step> steps;
    Status expected;
};
// GoogleTest finds this through the type's namespace and prints the case's name in place of its
// raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, TellsWhetherTheOperationRanToItsEnd) {
    const StatusCase& c = GetParam();
    WorkDir dir;
    dir.write("f.txt", "Hej\n");
    dir.write("KODET.TXT", armour(c.armour_tag, "17  70  33  69  \n"));
    Launch launch = launch_in(dir, c.args);
    launch.keys_from_pipe = c.keys_from_pipe;
    PtySession p(launch);
    // Each step waits for its text first, so keys go to the prompt they are meant for, and a
    // prompt that never comes is named in the failure.
    for (const Step& step : c.steps) {
        ASSERT_TRUE(p.wait_screen(step.wait)) << "waiting for " << step.wait << "\n" << p.describe();
        p.send(step.send);
        if (step.end_input) p.end_input();
    }
    EXPECT_EQ(p.wait_exit(), c.expected) << p.describe();
    expect_settings_restored(p);
}

// Status 0 is for an operation that finished; a missing file, a refused armour, an empty key and
// input that ends at the key prompt all give 1. The names become part of the test names, so they
// hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitStatus,
    testing::Values(StatusCase{"Done", {"KODFIL", "key", "f.txt"}, "ID0", false, {}, exited(0)},
                    StatusCase{"DecodedAndKeyTaken",
                               {"DEKOD"},
                               "ID0",
                               false,
                               {{"Idtast Kode: ", "key\r"}, {"Tryk en tast", "x"}},
                               exited(0)},
                    StatusCase{"FileFailure",
                               {"KODFIL", "key", "missing.bin"},
                               "ID0",
                               false,
                               {{"missing.bin Blev ikke Fundet!!", "x"}},
                               exited(1)},
                    StatusCase{"DatRefused",
                               {"DEKOD"},
                               "ID1",
                               false,
                               {{"Ikke REN TXT Fil. Brug Dekod til Fil. Tryk en tast", "x"}},
                               exited(1)},
                    StatusCase{"Cancelled", {"KODFIL"}, "ID0", false, {{"Indtast kode : ", "\r"}}, exited(1)},
                    StatusCase{
                        "InputEndedEarly", {"KOD"}, "ID0", true, {{"Indtast Kode : ", "", true}}, exited(1)}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// A wrong key deciphers to any byte; none may drive the terminal.
TEST(Operations, DecipheredControlSequencesNeverReachTheTerminal) {
    WorkDir dir;
    // The literals are split because a hex escape takes every hex digit after it: "\x07B" would be
    // one escape, not BEL and the letter B. Covered are ESC sequences, BEL, and the control 0x9b
    // both as a lone byte and in its UTF-8 form.
    dir.write("hostile.txt",
              "A\x1b]0;pwned\x07"
              "B\x1b[2J"
              "C\x1b[?1049h"
              "D\x9b"
              "2JE\xc2\x9b"
              "2JF");
    ASSERT_EQ(run_to_end(dir, {"KODFIL", "key", "hostile.txt"}), exited(0));

    PtySession p(launch_in(dir, {"DEKOD"}));
    ASSERT_TRUE(p.wait_screen("Idtast Kode: ")) << p.describe();
    // The right key is used, so exactly these controls come out of the deciphering and the row
    // below can be foretold.
    p.send("key\r");
    ASSERT_TRUE(p.wait_raw("Dekodning færdig. Tryk en tast")) << p.describe();
    for (std::string_view bad : {"\x1b]", "\x1b[2J", "\x1b[?1049h", "\x9b", "\x07"})
        EXPECT_EQ(p.raw().find(bad), std::string::npos)
            << "reached the terminal: " << testing::PrintToString(bad);
    const int r = row_of(p, "Dekoder   ");
    ASSERT_NE(r, 0) << p.describe();
    EXPECT_EQ(p.row(r + 1), "A?]0;pwned?B?[2JC?[?1049hD?2JE??2JF");
    p.send("x");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    expect_settings_restored(p);
}

}  // namespace
}  // namespace lyn::e2e
