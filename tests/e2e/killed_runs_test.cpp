// Runs killed where no handler runs (kill -9) at the points where they
// leave a temporary: the leftover is private, a live run's temporary is
// never taken away, and the first run in the directory after the leftover
// is a minute old removes it. The program is stopped at each point by the
// stop shim, then killed.
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "e2e/harness.h"

namespace lyn::e2e {
namespace {

struct KillPoint {
    const char* name;
    std::string stop_at;
    std::vector<std::string> args;
    bool plain_text;      // the leftover holds plain text: it must be private
    bool live_protected;  // the stopped run holds its leftover's lock
};
void PrintTo(const KillPoint& c, std::ostream* os) { *os << c.name; }

constexpr std::size_t kLarge = 2u << 20;

// Gives each of the directory's temporaries a last change `age` seconds ago.
void set_age(const WorkDir& dir, const std::vector<std::string>& temps, time_t age) {
    const timespec stamp{time(nullptr) - age, 0};
    const timespec times[2] = {stamp, stamp};
    for (const std::string& t : temps)
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file(t).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << t;
}

// Another run in the same directory, to its end.
void run_another(const WorkDir& dir, const std::string& key) {
    dir.write("other.txt", "another run's message\n");
    PtySession p(launch_in(dir, {"KODFIL", key, "other.txt"}));
    ASSERT_EQ(p.wait_exit(Millis(60000)), exited(0)) << p.describe();
}

class KilledRun : public testing::TestWithParam<KillPoint> {};

TEST_P(KilledRun, LeavesAPrivateTemporaryThatALaterRunRemovesOnceOld) {
    const KillPoint& c = GetParam();
    WorkDir dir;
    const std::string plain = random_bytes(kLarge, 21);
    dir.write("big.bin", plain);
    dir.write("small.txt", "a small message\n");
    dir.write("NEWFILE.$$$", "TXT\n1\n65\n");  // an earlier intermediate file, replaced
    if (c.args[0] == "DEKODFIL") dir.write("KODET.TXT", encipher_elsewhere(plain, "key"));
    Launch launch = launch_in(dir, c.args);
    launch.stop_at = c.stop_at;
    PtySession a(launch);
    ASSERT_TRUE(wait_stopped(a, Millis(60000))) << a.describe();

    const std::vector<std::string> temps = dir.temporaries();
    ASSERT_EQ(temps.size(), 1u) << "the stopped run's temporary";
    struct stat st {};
    ASSERT_EQ(lstat(dir.file(temps[0]).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    if (c.plain_text) {
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "plain text readable by others";
        const std::string held = dir.read(temps[0]);
        EXPECT_GT(held.size(), 0u);
        EXPECT_EQ(plain.compare(0, held.size(), held), 0) << "the leftover is the decoded file's start";
    }

    if (c.live_protected) {
        // However old, a live run's temporary stays.
        ASSERT_NO_FATAL_FAILURE(set_age(dir, temps, 120));
        ASSERT_NO_FATAL_FAILURE(run_another(dir, "b"));
        EXPECT_EQ(dir.temporaries(), temps) << "a live run's temporary was removed";
    }

    kill(a.pid(), SIGKILL);
    ASSERT_EQ(a.wait_exit(), killed_by(SIGKILL));
    EXPECT_EQ(dir.temporaries(), temps);
    // A young leftover stays; once a minute old, the next run removes it.
    ASSERT_NO_FATAL_FAILURE(set_age(dir, temps, 0));
    ASSERT_NO_FATAL_FAILURE(run_another(dir, "c"));
    EXPECT_EQ(dir.temporaries(), temps) << "a young leftover was removed";
    ASSERT_NO_FATAL_FAILURE(set_age(dir, temps, 61));
    ASSERT_NO_FATAL_FAILURE(run_another(dir, "d"));
    expect_no_temporaries(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledRun,
    testing::Values(
        // The intermediate file's temporary has just taken its name.
        KillPoint{"AfterTheTemporaryIsCreated", "linkat:1", {"KODFIL", "key", "small.txt"}, false, true},
        // The intermediate file is half written.
        KillPoint{"HalfwayThroughTheIntermediateFile",
                  "write:1:" + std::to_string(kLarge),
                  {"KODFIL", "key", "big.bin"},
                  false,
                  true},
        // The decoded file (the second file written) is half written.
        KillPoint{"HalfwayThroughTheDecodedFile",
                  "write:2:" + std::to_string(kLarge / 2),
                  {"DEKODFIL", "key", "out.bin"},
                  true,
                  true},
        // The new intermediate file has taken the name; the earlier one,
        // now under the temporary's name, is not yet removed. It is out of
        // use, so no lock holds it: whichever run removes it, no harm.
        KillPoint{
            "BetweenTheExchangeAndTheRemoval", "renameat2:1", {"KODFIL", "key", "small.txt"}, false, false}),
    [](const testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lyn::e2e
