// The temporaries that outputs are written to: private and locked while
// written, given their final mode only when they take their name, and
// removed by a later run once their own run is gone.
#include "files/temporary.h"
#include "files/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/scratch_dir.h"
#include "support/test_users.h"

namespace lyn {
namespace {

using test::ScratchDir;

std::vector<std::string> temporaries_in(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(".lyndravel-"))
            found.push_back(entry.path().filename().string());
    return found;
}

// Another open of the file cannot take its lock.
bool locked_by_someone(const std::string& name) {
    // A flock lock belongs to one open of the file, so this second open conflicts even with a lock
    // held by the same process. If the lock is granted here instead, closing the descriptor on
    // return gives it up again.
    const UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    return flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

TEST(Temporary, PrivateAndLockedWhileWrittenFinalModeOnlyWhenNamed) {
    ScratchDir dir;
    // With no umask the final modes appear whole; under 022, for example, a new file's 0666 would
    // come out as 0644.
    const mode_t saved = umask(0);
    ScratchDir::write_file("shared", "old");
    ASSERT_EQ(chmod("shared", 0664), 0);
    // "new" does not exist yet and gets the default mode, while "shared" exists and must keep the
    // 0664 set above.
    for (const auto& [name, mode] : {std::pair<std::string, mode_t>{"new", 0666}, {"shared", 0664}}) {
        OutputFile out;
        ASSERT_TRUE(out.create(name));
        out.write("plain text");
        // Has to be listed before close(), which gives the output its name and leaves no temporary
        // to look at.
        const std::vector<std::string> temps = temporaries_in(dir.path());
        ASSERT_EQ(temps.size(), 1u) << name;
        struct stat st {};
        ASSERT_EQ(lstat(temps[0].c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name << ": readable by others on the way";
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_TRUE(locked_by_someone(temps[0])) << name;
        ASSERT_TRUE(out.close());
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
        EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{}) << name;
    }
    umask(saved);
}

enum class Kind { file, fifo, link, directory };

struct Leftover {
    const char* name;
    Kind kind = Kind::file;
    bool others = false;  // another user's
    time_t age = 120;     // seconds since its last change
    bool locked = false;  // a live run holds it
    // The expected outcome: whether the next output written into the directory takes this entry
    // away.
    bool removed = false;
};

// What runs that died, runs that live and other users leave: the next file
// written into the directory takes away only the first kind.
TEST(Temporary, LeftoversOfDeadRunsGoTheRestStays) {
    // The first two entries are the pattern for removal: the dotted prefix, then exactly six
    // letters or digits, on an unlocked regular file of this user that is 120 seconds old. Each
    // later entry departs from that in one respect, such as an age of 30, five or seven
    // characters, an underscore, or a suffix, and so must stay.
    const std::vector<Leftover> leftovers = {
        {.name = ".lyndravel-Dead01", .removed = true},
        {.name = ".lyndravel-x9Z0aQ", .removed = true},
        {.name = ".lyndravel-Live01", .locked = true},
        {.name = ".lyndravel-Young1", .age = 30},
        {.name = ".lyndravel-Other1", .others = true},
        {.name = ".lyndravel-Fifo01", .kind = Kind::fifo},
        {.name = ".lyndravel-Link01", .kind = Kind::link},
        {.name = ".lyndravel-Dir001", .kind = Kind::directory},
        {.name = ".lyndravel-Short"},
        {.name = ".lyndravel-Longer1"},
        {.name = ".lyndravel-Ab_dE1"},
        {.name = "lyndravel-Dead01"},
        {.name = ".lyndravel-Dead01.bak"},
    };
    // Only root can give a file to another user, so other runs leave that entry out, both here and
    // in the check below.
    const bool root = geteuid() == 0;
    ScratchDir dir;
    ScratchDir::write_file("victim", "kept");
    ASSERT_EQ(mkdir("elsewhere", 0700), 0);
    ScratchDir::write_file("elsewhere/.lyndravel-Dead02", "dead, in another directory");
    // Keeps the descriptors open until the test ends; closing one would drop its lock and make the
    // "live" leftover look dead.
    std::vector<UniqueFd> locks;
    // The file in the other directory has the right name and age, so only its place can spare it.
    std::vector<std::pair<std::string, time_t>> ages = {{"elsewhere/.lyndravel-Dead02", 120}};
    for (const Leftover& l : leftovers) {
        if (l.others && !root) continue;
        ages.emplace_back(l.name, l.age);
        switch (l.kind) {
        case Kind::file: ScratchDir::write_file(l.name, "plain text"); break;
        case Kind::fifo: ASSERT_EQ(mkfifo(l.name, 0600), 0); break;
        case Kind::link: ASSERT_EQ(symlink("victim", l.name), 0); break;
        case Kind::directory: ASSERT_EQ(mkdir(l.name, 0700), 0); break;
        }
        if (l.others) {
            ASSERT_TRUE(test::hand_to(l.name, test::unnamed_user(1)));
        }
        if (l.locked) {
            locks.emplace_back(::open(l.name, O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(locks.back().get(), LOCK_EX), 0);
        }
    }
    // Ages are set last, since writing the files would renew their times. The link is stamped
    // itself rather than its target, otherwise it would stay young and be spared for its age
    // instead of its kind.
    for (const auto& [path, age] : ages) {
        const timespec stamp{time(nullptr) - age, 0};
        const timespec times[2] = {stamp, stamp};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    OutputFile out;
    ASSERT_TRUE(out.create("out"));
    out.write("new");
    ASSERT_TRUE(out.close());

    for (const Leftover& l : leftovers) {
        if (l.others && !root) continue;
        // Exactly one of the two must hold: the entry still exists, or it was expected to go.
        EXPECT_NE(ScratchDir::exists(l.name), l.removed) << l.name;
    }
    EXPECT_TRUE(ScratchDir::exists("elsewhere/.lyndravel-Dead02")) << "only the directory written to";
    // The link's target must come through unchanged as well.
    EXPECT_EQ(ScratchDir::read_file("victim"), "kept");
    // Skipping only here lets a run without root check all the other leftovers first and still
    // report the one it could not try.
    if (!root) GTEST_SKIP() << "another user's leftover not tried: " << test::kNeedsRoot;
}

}  // namespace
}  // namespace lyn
