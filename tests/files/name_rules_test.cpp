// The rules for the names the program writes and the fixed names it reads,
// in a directory that others may write too: what each kind of object found
// under the name gives, for its owner and for another user. Runs as an
// unnamed user in a child process; the cases with another user need root.
#include "files/name_rules.h"
#include "files/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/scratch_dir.h"
#include "support/test_users.h"

namespace lyn {
namespace {

using test::ScratchDir;
using test::UserIds;

constexpr mode_t kUmask = 027;  // the runs' umask
constexpr mode_t kCreated = 0666 & ~kUmask;
constexpr unsigned kBlockedAfter = 30;  // seconds: an open that waits this long blocked

enum class Owner { runner, other, root };

// The users of one test: who runs, and who planted what is not the runner's.
struct Users {
    bool root = geteuid() == 0;
    UserIds runner = root ? test::unnamed_user(0) : UserIds{geteuid(), getegid()};
    UserIds other = test::unnamed_user(1);

    UserIds of(Owner owner) const {
        return owner == Owner::runner ? runner : owner == Owner::other ? other : UserIds{0, 0};
    }
    // Makes `name` an object of `owner`, then gives it `mode` (a change of
    // owner clears the setuid and setgid bits, so the mode comes after).
    void own(const std::string& name, Owner owner, mode_t mode = 0) const {
        if (root) {
            ASSERT_TRUE(test::hand_to(name, of(owner))) << name;
        }
        if (mode != 0) {
            ASSERT_EQ(chmod(name.c_str(), mode), 0) << name;
        }
    }
    void file(const std::string& name, Owner owner, mode_t mode, const std::string& content = "old") const {
        ScratchDir::write_file(name, content);
        own(name, owner, mode);
    }
    void link(const std::string& name, const std::string& target, Owner owner) const {
        ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
        own(name, owner);
    }
    void fifo(const std::string& name, Owner owner) const {
        ASSERT_EQ(mkfifo(name.c_str(), 0600), 0) << name;
        own(name, owner, 0600);
    }
    void socket(const std::string& name, Owner owner) const {
        const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        name.copy(addr.sun_path, sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << name;
        own(name, owner);
    }
    void directory(const std::string& name, Owner owner) const {
        ASSERT_EQ(mkdir(name.c_str(), 0755), 0) << name;
        own(name, owner, 0755);
    }
};

struct stat lstat_of(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(lstat(name.c_str(), &st), 0) << name;
    return st;
}

// What is left to read (a FIFO opened without waiting gives what is there).
std::string read_fd(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// Runs `body` as the case's user with the runs' umask; an open that blocks
// ends the child by SIGALRM, which in_child reports as -1.
template <typename Body>
int run_as(const Users& users, bool as_root, Body body) {
    auto limited = [&] {
        umask(kUmask);
        alarm(kBlockedAfter);
        return body();
    };
    if (as_root || !users.root) return test::in_child(limited);
    return test::as_user(users.runner, limited);
}

// ---- outputs ----

enum class Result {
    written,       // "out" is a new regular file of the runner with `mode`
    through_link,  // "out" stays a link; "real" is replaced and has `mode`
    in_place,      // "out" is written where it is: the FIFO's reader gets it
    refused        // nothing written: "out" and everything else as before
};

struct OutputCase {
    const char* name;
    mode_t dir_mode;
    std::function<void(const Users&)> plant;  // what lies under "out" beforehand
    Result result;
    mode_t mode = 0;
    bool needs_other = true;  // someone else's object: as root only
    bool as_root = false;     // the run is root's
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputName : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputName, GivesItsRulesResult) {
    const OutputCase& c = GetParam();
    const Users users;
    if (!users.root && (c.needs_other || c.as_root)) GTEST_SKIP() << test::kNeedsRoot;
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(c.plant(users));
    ASSERT_EQ(chmod(dir.path().c_str(), c.dir_mode), 0);
    const bool existed = ScratchDir::exists("out");
    struct stat before {};
    if (existed) before = lstat_of("out");
    // What was there, held open so that its content can be checked after.
    const UniqueFd old_out(existed && S_ISREG(before.st_mode) ? ::open("out", O_RDONLY | O_CLOEXEC) : -1);
    const std::string real_before = ScratchDir::read_file("real");
    const UniqueFd reader(S_ISFIFO(before.st_mode) && ScratchDir::exists("with-reader")
                              ? ::open("out", O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                              : -1);
    const std::string listing = dir.listing();

    const int status = run_as(users, c.as_root, [] {
        OutputFile out;
        bool ok = out.create("out");
        out.write("new");
        ok = out.close() && ok;
        return ok ? 0 : out.error() != 0 ? out.error() : 99;
    });
    ASSERT_NE(status, -1) << "the run blocked or crashed";
    ASSERT_NE(status, 125) << "could not become the runner";
    if (old_out.get() >= 0) {
        EXPECT_EQ(read_fd(old_out.get()), "old") << "what lay under the name changed";
    }
    if (c.result == Result::refused) {
        EXPECT_NE(status, 0) << "written";
        const struct stat after = lstat_of("out");
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(ScratchDir::read_file("real"), real_before) << "written through the link";
        if (reader.get() >= 0) {
            EXPECT_EQ(read_fd(reader.get()), "") << "written into the FIFO";
        }
        EXPECT_EQ(dir.listing(), listing);
        return;
    }
    EXPECT_EQ(status, 0) << strerror(status);
    EXPECT_EQ(dir.listing(), existed ? listing : "out\n" + listing);
    const struct stat after = lstat_of("out");
    if (c.result == Result::in_place) {
        EXPECT_TRUE(S_ISFIFO(after.st_mode));
        EXPECT_EQ(read_fd(reader.get()), "new");
        return;
    }
    const std::string written = c.result == Result::through_link ? "real" : "out";
    if (c.result == Result::through_link) {
        EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link is gone";
    }
    const struct stat st = lstat_of(written);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ScratchDir::read_file(written), "new");
    if (c.result == Result::written) {
        EXPECT_EQ(st.st_uid, c.as_root ? 0 : users.runner.first) << "the new file is the runner's";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputName,
    testing::Values(
        OutputCase{"NewName", 01777, [](const Users&) {}, Result::written, kCreated, false},
        OutputCase{"OwnFileKeepsItsBits", 01777, [](const Users& u) { u.file("out", Owner::runner, 0666); },
                   Result::written, 0666, false},
        OutputCase{"OwnSetuidFileLosesTheSpecialBits", 01777,
                   [](const Users& u) { u.file("out", Owner::runner, 07755); }, Result::written, 0755, false},
        OutputCase{"OtherUsersWritableFileBecomesANewFile", 0777,
                   [](const Users& u) { u.file("out", Owner::other, 0666); }, Result::written, kCreated},
        OutputCase{"OtherUsersFileInAStickyDirectory", 01777,
                   [](const Users& u) { u.file("out", Owner::other, 0666); }, Result::refused},
        OutputCase{"RootReplacesInAStickyDirectory", 01777,
                   [](const Users& u) { u.file("out", Owner::other, 04755); }, Result::written, kCreated,
                   true, true},
        OutputCase{"FileTheRunnerMayNotWrite", 0777,
                   [](const Users& u) { u.file("out", Owner::other, 0644); }, Result::refused},
        OutputCase{"HardLinkReplacedTheOtherNameKept", 01777,
                   [](const Users& u) {
                       u.file("twin", Owner::runner, 0600);
                       ASSERT_EQ(link("twin", "out"), 0);
                   },
                   Result::written, 0600, false},
        OutputCase{"OwnLinkIsFollowedAndStaysALink", 01777,
                   [](const Users& u) {
                       u.file("real", Owner::runner, 0604);
                       u.link("out", "real", Owner::runner);
                   },
                   Result::through_link, 0604, false},
        OutputCase{"RootsLinkIsFollowed", 01777,
                   [](const Users& u) {
                       u.file("real", Owner::runner, 0600);
                       u.link("out", "real", Owner::root);
                   },
                   Result::through_link, 0600},
        OutputCase{"OtherUsersLinkIsRefused", 0777,
                   [](const Users& u) {
                       u.file("real", Owner::runner, 0600);
                       u.link("out", "real", Owner::other);
                   },
                   Result::refused},
        OutputCase{"OtherUsersLinkInAStickyDirectoryIsRefused", 01777,
                   [](const Users& u) {
                       u.file("real", Owner::runner, 0600);
                       u.link("out", "real", Owner::other);
                   },
                   Result::refused},
        OutputCase{"OwnLinkThroughAnotherUsersLinkIsRefused", 0777,
                   [](const Users& u) {
                       u.file("real", Owner::runner, 0600);
                       u.link("hop", "real", Owner::other);
                       u.link("out", "hop", Owner::runner);
                   },
                   Result::refused},
        OutputCase{"DanglingLinkIsRefused", 0777,
                   [](const Users& u) { u.link("out", "real", Owner::runner); }, Result::refused, 0, false},
        OutputCase{"OwnFifoIsWrittenInPlace", 01777,
                   [](const Users& u) {
                       u.fifo("out", Owner::runner);
                       u.file("with-reader", Owner::runner, 0600);
                   },
                   Result::in_place, 0, false},
        OutputCase{"OtherUsersFifoWithAReaderIsRefused", 0777,
                   [](const Users& u) {
                       u.fifo("out", Owner::other);
                       ASSERT_EQ(chmod("out", 0666), 0);
                       u.file("with-reader", Owner::runner, 0600);
                   },
                   Result::refused},
        OutputCase{"OtherUsersFifoWithoutAReaderIsRefusedAtOnce", 01777,
                   [](const Users& u) {
                       u.fifo("out", Owner::other);
                       ASSERT_EQ(chmod("out", 0666), 0);
                   },
                   Result::refused},
        OutputCase{"SocketIsRefused", 0777, [](const Users& u) { u.socket("out", Owner::runner); },
                   Result::refused, 0, false},
        OutputCase{"DirectoryIsRefused", 0777, [](const Users& u) { u.directory("out", Owner::runner); },
                   Result::refused, 0, false}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// The program's own descriptors and devices are written where they lead.
// A file of the user's own is replaced with its group and bits; only root
// may give a file any group, so the check runs as root.
TEST(OutputName, OwnFileKeepsItsGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "choosing another group for a file needs root";
    ScratchDir dir;
    ScratchDir::write_file("out", "old");
    ASSERT_EQ(chown("out", 0, 4242), 0);
    ASSERT_EQ(chmod("out", 0640), 0);
    OutputFile out;
    ASSERT_TRUE(out.create("out"));
    out.write("new");
    ASSERT_TRUE(out.close());
    const struct stat st = lstat_of("out");
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ScratchDir::read_file("out"), "new");
}

TEST(OutputName, DescriptorsAndDevicesAreWrittenInPlace) {
    const Users users;
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const int status = run_as(users, false, [&dir] {
        for (const std::string name : {"/proc/self/fd/", "/dev/fd/", "/dev/stdout", "/dev/null"}) {
            const UniqueFd sink(::open("sink", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            if (sink.get() < 0 || dup2(sink.get(), STDOUT_FILENO) < 0) return 10;
            const std::string target = name.ends_with('/') ? name + std::to_string(sink.get()) : name;
            OutputFile out;
            if (!out.create(target)) return 11;
            out.write("new");
            if (!out.close()) return 12;
            lseek(sink.get(), 0, SEEK_SET);
            const bool expected = read_fd(sink.get()) == (name == "/dev/null" ? "" : "new");
            if (!expected || dir.listing() != "sink\n") return 13;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// ---- the program's fixed names, read ----

struct InputCase {
    const char* name;
    std::function<void(const Users&)> plant;  // what lies under "in"
    bool read_as_fixed_name;                  // opened as KODET.TXT would be
    bool read_as_users_name;                  // opened as a name the user typed
    bool needs_other = true;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class FixedInputName : public testing::TestWithParam<InputCase> {};

TEST_P(FixedInputName, IsReadOnlyWhenItLeadsToARegularFileTrusted) {
    const InputCase& c = GetParam();
    const Users users;
    if (!users.root && c.needs_other) GTEST_SKIP() << test::kNeedsRoot;
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(c.plant(users));
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    for (const NameOrigin origin : {NameOrigin::program, NameOrigin::user}) {
        const int status = run_as(users, false, [origin] {
            int error = 0;
            const UniqueFd fd = open_regular("in", origin, error);
            if (fd.get() < 0) return error != 0 ? 1 : 2;
            return read_fd(fd.get()) == "content" ? 0 : 3;
        });
        const bool expected = origin == NameOrigin::program ? c.read_as_fixed_name : c.read_as_users_name;
        EXPECT_EQ(status, expected ? 0 : 1) << (origin == NameOrigin::program ? "fixed name" : "user's name");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedInputName,
    testing::Values(
        InputCase{"OwnFile", [](const Users& u) { u.file("in", Owner::runner, 0600, "content"); }, true, true,
                  false},
        InputCase{"OtherUsersReadableFile",
                  [](const Users& u) { u.file("in", Owner::other, 0644, "content"); }, true, true},
        InputCase{"OwnLink",
                  [](const Users& u) {
                      u.file("real", Owner::runner, 0600, "content");
                      u.link("in", "real", Owner::runner);
                  },
                  true, true, false},
        InputCase{"RootsLink",
                  [](const Users& u) {
                      u.file("real", Owner::runner, 0600, "content");
                      u.link("in", "real", Owner::root);
                  },
                  true, true},
        InputCase{"OtherUsersLinkToTheRunnersFile",
                  [](const Users& u) {
                      u.file("real", Owner::runner, 0600, "content");
                      u.link("in", "real", Owner::other);
                  },
                  false, true},
        InputCase{"OwnLinkThroughAnotherUsersLink",
                  [](const Users& u) {
                      u.file("real", Owner::runner, 0600, "content");
                      u.link("hop", "real", Owner::other);
                      u.link("in", "hop", Owner::runner);
                  },
                  false, true},
        InputCase{"DanglingLink", [](const Users& u) { u.link("in", "real", Owner::runner); }, false, false,
                  false},
        InputCase{"OwnFifoWithoutAWriter", [](const Users& u) { u.fifo("in", Owner::runner); }, false, false,
                  false},
        InputCase{"OwnLinkToAFifo",
                  [](const Users& u) {
                      u.fifo("real", Owner::runner);
                      u.link("in", "real", Owner::runner);
                  },
                  false, false, false},
        InputCase{"Socket", [](const Users& u) { u.socket("in", Owner::runner); }, false, false, false},
        InputCase{"Directory", [](const Users& u) { u.directory("in", Owner::runner); }, false, false,
                  false}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lyn
