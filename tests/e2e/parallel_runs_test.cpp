// Two runs in one directory: run B, from start to end, while run A is at a
// point between its stages (stopped there by the stop shim, or waiting at
// its key prompt). B replaces KODET.TXT and NEWFILE.$$$ meanwhile; each run
// ends with its own right result, and KODET.TXT is the whole work of the
// run that committed it last.
#include <csignal>

#include "e2e/harness.h"

namespace lyn::e2e {
namespace {

const std::string kKeyA = "noegle-A";
const std::string kKeyB = "noegle-B";
const std::string kMessageB = "Run B's own message\n";

// Run B to its end; what its KODET.TXT deciphers to with B's key.
std::string run_b(const WorkDir& dir) {
    dir.write("b.txt", kMessageB);
    PtySession b(launch_in(dir, {"KODFIL", kKeyB, "b.txt"}));
    EXPECT_EQ(b.wait_exit(Millis(60000)), exited(0)) << b.describe();
    return decipher_elsewhere(dir.read("KODET.TXT"), kKeyB);
}

struct Point {
    const char* name;
    std::string stop_at;
};
void PrintTo(const Point& c, std::ostream* os) { *os << c.name; }

class WhileAnEncoderIsStopped : public testing::TestWithParam<Point> {};

TEST_P(WhileAnEncoderIsStopped, EachRunGetsItsOwnResult) {
    WorkDir dir;
    const std::string plain_a = random_bytes(2u << 20, 31);
    dir.write("a.bin", plain_a);
    dir.write("NEWFILE.$$$", "TXT\n1\n65\n");  // an earlier one, so that A's commit exchanges names
    Launch launch = launch_in(dir, {"KODFIL", kKeyA, "a.bin"});
    launch.stop_at = GetParam().stop_at;
    PtySession a(launch);
    ASSERT_TRUE(wait_stopped(a, Millis(60000))) << a.describe();

    EXPECT_EQ(run_b(dir), kMessageB);
    kill(a.pid(), SIGCONT);
    ASSERT_EQ(a.wait_exit(Millis(60000)), exited(0)) << a.describe();
    EXPECT_TRUE(decipher_elsewhere(dir.read("KODET.TXT"), kKeyA) == plain_a) << "A committed last";
    expect_no_temporaries(dir);
}

INSTANTIATE_TEST_SUITE_P(Points, WhileAnEncoderIsStopped,
                         testing::Values(
                             // A is halfway through writing its NEWFILE.$$$.
                             Point{"WritingTheIntermediateFile", "write:1:1000000"},
                             // A has committed its NEWFILE.$$$; its armour writer has not started.
                             Point{"BetweenTheIntermediateFileAndTheArmour", "renameat2:1"}),
                         [](const testing::TestParamInfo<Point>& info) {
                             return std::string(info.param.name);
                         });

// A decoder has read KODET.TXT into its NEWFILE.$$$ and waits for its key;
// B replaces both files meanwhile. The decoder still deciphers its own.
TEST(ParallelRuns, DecoderWaitingAtItsKeyPromptKeepsItsOwnFiles) {
    for (const bool file : {true, false}) {
        SCOPED_TRACE(file ? "file decoder" : "message decoder at menu 2");
        WorkDir dir;
        const std::string message_a = "Run A's message\n";
        dir.write("KODET.TXT", encipher_elsewhere(message_a, kKeyA));
        PtySession a(
            launch_in(dir, file ? std::vector<std::string>{"DEKODFIL"} : std::vector<std::string>{}));
        if (!file) {
            E2E_AT_MENU(a);
            a.send("2");
        }
        ASSERT_TRUE(a.wait_screen(file ? "Indtast kode : " : "Idtast Kode: ")) << a.describe();

        EXPECT_EQ(run_b(dir), kMessageB);
        a.send(kKeyA + "\r");
        if (file) {
            ASSERT_TRUE(a.wait_screen("Indtast Filnavn  : ")) << a.describe();
            a.send("a.out\r");
            ASSERT_EQ(a.wait_exit(Millis(60000)), exited(0)) << a.describe();
            EXPECT_EQ(dir.read("a.out"), message_a);
        } else {
            ASSERT_TRUE(a.wait_raw("Dekodning færdig. Tryk en tast")) << a.describe();
            EXPECT_TRUE(a.screen().contains("Run A's message")) << a.describe();
            a.send(" ");
            ASSERT_TRUE(wait_menus(a, 2)) << a.describe();
            a.send("7");
            ASSERT_EQ(a.wait_exit(), exited(0)) << a.describe();
        }
        EXPECT_EQ(decipher_elsewhere(dir.read("KODET.TXT"), kKeyB), kMessageB) << "B's armour stays";
        expect_no_temporaries(dir);
    }
}

}  // namespace
}  // namespace lyn::e2e
