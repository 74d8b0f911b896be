// The rules for the names the program writes and reads, in a directory
// that others may write too: what each kind of object found under the name
// gives, for its owner and for another user; links in every part of a name
// (the walk); and the bits of an output made from a file. Runs as an
// unnamed user in a child process; the cases with another user need root.
#include "files/name_rules.h"
#include "files/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "support/scratch_dir.h"
#include "support/test_users.h"

namespace lyn {
namespace {

using test::ScratchDir;
using test::UserIds;

constexpr mode_t kUmask = 027;  // the runs' umask
// 0666 without the bits of 027 is 0640, the mode expected of an output that takes no bits from an
// older file.
constexpr mode_t kCreated = 0666 & ~kUmask;
constexpr unsigned kBlockedAfter = 30;  // seconds: an open that waits this long blocked

enum class Owner { runner, other, root };

// The users of one test: who runs, and who planted what is not the runner's.
struct Users {
    // Has to stay the first member: members are initialized in the order of their declaration, and
    // runner reads it.
    bool root = geteuid() == 0;
    // Without root the process cannot take another identity, so the runner is whoever started the
    // tests.
    UserIds runner = root ? test::unnamed_user(0) : UserIds{geteuid(), getegid()};
    UserIds other = test::unnamed_user(1);

    UserIds of(Owner owner) const {
        return owner == Owner::runner ? runner : owner == Owner::other ? other : UserIds{0, 0};
    }
    // Makes `name` an object of `owner`, then gives it `mode` (a change of
    // owner clears the setuid and setgid bits, so the mode comes after).
    void own(const std::string& name, Owner owner, mode_t mode = 0) const {
        // Without root the owner asked for is ignored and everything belongs to the current user.
        // A case that depends on another owner must therefore be skipped, which is what
        // needs_other is for.
        if (root) {
            ASSERT_TRUE(test::hand_to(name, of(owner))) << name;
        }
        // Mode 0 leaves the bits alone. Links rely on this, because chmod follows a link and would
        // change its target instead.
        if (mode != 0) {
            ASSERT_EQ(chmod(name.c_str(), mode), 0) << name;
        }
    }
    // The mode is set by chmod in own, so the umask of the test process takes nothing from it and
    // bits such as 07755 arrive whole.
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
        // The mode given to mkfifo is cut by the umask, so it is set again here.
        own(name, owner, 0600);
    }
    void socket(const std::string& name, Owner owner) const {
        // bind makes the name in the directory, and closing the descriptor on return does not
        // remove it. What stays behind is a socket nobody listens on.
        const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds, and the zeroed struct supplies the
        // terminator.
        name.copy(addr.sun_path, sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << name;
        own(name, owner);
    }
    void directory(const std::string& name, Owner owner) const {
        ASSERT_EQ(mkdir(name.c_str(), 0755), 0) << name;
        own(name, owner, 0755);
    }
};

// Describes the name itself, so a link is reported as a link and not as its target. A failure is
// recorded but does not stop the test, and the zeroed struct that comes back matches no file type.
struct stat lstat_of(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(lstat(name.c_str(), &st), 0) << name;
    return st;
}

// What is left to read (a FIFO opened without waiting gives what is there).
std::string read_fd(int fd) {
    std::string out;
    char buf[4096];
    // The end of the data and an error both stop the loop, so an empty non-blocking FIFO gives an
    // empty string instead of a wait.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// Runs `body` as the case's user with the runs' umask; an open that blocks
// ends the child by SIGALRM, which in_child reports as -1.
template <typename Body>
int run_as(const Users& users, bool as_root, Body body) {
    // Both settings are made inside the child, after which the test process still has its own
    // umask and no alarm pending.
    auto limited = [&] {
        umask(kUmask);
        alarm(kBlockedAfter);
        return body();
    };
    // The child keeps the identity of the test process when the run is meant to be root's, and
    // also when there is no root to change identity with.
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

// The defaults describe a case that needs root, so a case that works for an ordinary user has to
// pass false for needs_other, and with it the mode before it.
struct OutputCase {
    const char* name;
    // Decides who may replace names: in 0777 the runner can rename over another user's file, while
    // the sticky bit of 01777 leaves that to the file's owner, the directory's owner and root.
    mode_t dir_mode;
    std::function<void(const Users&)> plant;  // what lies under "out" beforehand
    Result result;
    // Compared only for the results written and through_link; the other cases leave it 0.
    mode_t mode = 0;
    bool needs_other = true;  // someone else's object: as root only
    bool as_root = false;     // the run is root's
};
// Lets GoogleTest print the case by name instead of as raw bytes. It is found through the
// argument's namespace, so it must stay beside the struct.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputName : public testing::TestWithParam<OutputCase> {};

// Plants the objects, records what is there, runs the program's output code in a child and
// compares. All records are taken before the run, since a replaced file can no longer be looked up
// by its name.
TEST_P(OutputName, GivesItsRulesResult) {
    const OutputCase& c = GetParam();
    const Users users;
    if (!users.root && (c.needs_other || c.as_root)) GTEST_SKIP() << test::kNeedsRoot;
    ScratchDir dir;
    // A failed ASSERT inside plant returns only from the lambda or helper it stands in. This
    // wrapper is what ends the test then, instead of letting it run on half a setup.
    ASSERT_NO_FATAL_FAILURE(c.plant(users));
    ASSERT_EQ(chmod(dir.path().c_str(), c.dir_mode), 0);
    const bool existed = ScratchDir::exists("out");
    // Stays zeroed when nothing lies under the name, so the tests for a regular file and for a
    // FIFO below are both false.
    struct stat before {};
    if (existed) before = lstat_of("out");
    // What was there, held open so that its content can be checked after.
    const UniqueFd old_out(existed && S_ISREG(before.st_mode) ? ::open("out", O_RDONLY | O_CLOEXEC) : -1);
    const std::string real_before = ScratchDir::read_file("real");
    // The file "with-reader" is only a mark by which a case asks for a reader. The reader must be
    // there before the run, because a writer that does not wait gets an error from a FIFO without
    // one. O_NONBLOCK lets this open return although no writer exists yet.
    const UniqueFd reader(S_ISFIFO(before.st_mode) && ScratchDir::exists("with-reader")
                              ? ::open("out", O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                              : -1);
    // Compared after the run, which also shows a temporary file left behind.
    const std::string listing = dir.listing();

    const int status = run_as(users, c.as_root, [] {
        OutputFile out;
        bool ok = out.create("out");
        // Written even after a failed create, so a refused case also checks that these bytes reach
        // nothing.
        out.write("new");
        // close stands first so that it runs even when create failed; with the operands swapped, a
        // false ok would skip it.
        ok = out.close() && ok;
        // The error number travels as the exit status, which the parent can turn into text. 99
        // marks a failure that left no error number.
        return ok ? 0 : out.error() != 0 ? out.error() : 99;
    });
    ASSERT_NE(status, -1) << "the run blocked or crashed";
    ASSERT_NE(status, 125) << "could not become the runner";
    // The descriptor still leads to the old file after the name has been given to a new one.
    // Reading "old" here shows that the file was replaced and not truncated or overwritten, which
    // also protects its other hard links.
    if (old_out.get() >= 0) {
        EXPECT_EQ(read_fd(old_out.get()), "old") << "what lay under the name changed";
    }
    if (c.result == Result::refused) {
        // The caller has to learn of the refusal; leaving everything untouched but reporting
        // success would fail here.
        EXPECT_NE(status, 0) << "written";
        const struct stat after = lstat_of("out");
        // The same inode number rules out a replacement that merely looks alike, and mode and
        // owner show that the object was not adjusted on the way to the refusal.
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
    // Only NewName starts without "out", and its directory is empty, so putting the name in front
    // gives the whole expected listing.
    EXPECT_EQ(dir.listing(), existed ? listing : "out\n" + listing);
    const struct stat after = lstat_of("out");
    if (c.result == Result::in_place) {
        EXPECT_TRUE(S_ISFIFO(after.st_mode));
        // The bytes are still in the pipe because this reader has stayed open; a FIFO drops its
        // content when the last descriptor on it closes.
        EXPECT_EQ(read_fd(reader.get()), "new");
        return;
    }
    const std::string written = c.result == Result::through_link ? "real" : "out";
    if (c.result == Result::through_link) {
        EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link is gone";
    }
    // Does not follow links, so in the through_link cases "real" itself must be a regular file.
    const struct stat st = lstat_of(written);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask includes setuid, setgid and sticky, so an old 07755 has to come out as 0755.
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ScratchDir::read_file(written), "new");
    if (c.result == Result::written) {
        // When another user's writable file lay there, the runner as owner proves a new file:
        // writing into the old one would have kept the old owner.
        EXPECT_EQ(st.st_uid, c.as_root ? 0 : users.runner.first) << "the new file is the runner's";
    }
}

// An own file of 0666 keeps 0666 although the umask would make it 0640, while another user's 0666
// file gives way to a new one of 0640. Bits are thus carried over only from the runner's own file.
// The last argument takes each test's name from its case, so the names must be unique and consist
// of letters, digits and underscores.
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
                       // Makes "out" a second name of the file "twin". Replacing "out" must
                       // separate the two, and the descriptor held on the old file shows that
                       // "twin" still has its content.
                       ASSERT_EQ(link("twin", "out"), 0);
                   },
                   Result::written, 0600, false},
        OutputCase{"OwnLinkIsFollowedAndStaysALink", 01777,
                   [](const Users& u) {
                       // Under the umask 027 a new file could not have the last 4 of 0604, so
                       // finding it afterwards shows that the bits came from "real".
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
                       // The runner may write "real", so permissions do not stand in the way and
                       // the refusal rests on the link's owner. Without the sticky bit the
                       // kernel's protected_symlinks setting does not apply either; the next case
                       // repeats this with the bit set.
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
                       // The first link is the runner's own and passes, the second is not.
                       // Checking only the name given, or only the final file, would let this
                       // through.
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
                       // own left the FIFO at 0600. Opening it to everyone makes the owner the
                       // reason for the refusal, not a lack of permission.
                       ASSERT_EQ(chmod("out", 0666), 0);
                       u.file("with-reader", Owner::runner, 0600);
                   },
                   Result::refused},
        OutputCase{"OtherUsersFifoWithoutAReaderIsRefusedAtOnce", 01777,
                   [](const Users& u) {
                       u.fifo("out", Owner::other);
                       // No reader is planted, so an open for writing that waits would hang until
                       // the alarm and show up as a blocked run.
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
    // Root may give any number as the group, and it needs no entry in the group database.
    ASSERT_EQ(chown("out", 0, 4242), 0);
    ASSERT_EQ(chmod("out", 0640), 0);
    OutputFile out;
    ASSERT_TRUE(out.create("out"));
    out.write("new");
    ASSERT_TRUE(out.close());
    const struct stat st = lstat_of("out");
    // The replacement is a new file, which would by itself get the group of the process that made
    // it, so 4242 must have been carried over.
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ScratchDir::read_file("out"), "new");
}

TEST(OutputName, DescriptorsAndDevicesAreWrittenInPlace) {
    const Users users;
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    // The redirection of standard output happens in the child, which leaves the test's own output
    // alone.
    const int status = run_as(users, false, [&dir] {
        for (const std::string name : {"/proc/self/fd/", "/dev/fd/", "/dev/stdout", "/dev/null"}) {
            // O_TRUNC empties the sink in each round, so text from the round before cannot pass
            // for this one's.
            const UniqueFd sink(::open("sink", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            // Standard output now shares the sink's open file, so "/dev/stdout" and the numbered
            // names all lead to the same place.
            if (sink.get() < 0 || dup2(sink.get(), STDOUT_FILENO) < 0) return 10;
            const std::string target = name.ends_with('/') ? name + std::to_string(sink.get()) : name;
            OutputFile out;
            if (!out.create(target)) return 11;
            out.write("new");
            if (!out.close()) return 12;
            // A write through a shared descriptor leaves the offset behind the text, and reading
            // on from there would find nothing.
            lseek(sink.get(), 0, SEEK_SET);
            // Output to /dev/null must not turn up in the sink. For the other names the text must
            // be readable through the descriptor opened before, which would fail if "sink" had
            // been replaced by a new file.
            const bool expected = read_fd(sink.get()) == (name == "/dev/null" ? "" : "new");
            if (!expected || dir.listing() != "sink\n") return 13;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    struct stat st {};
    // The device must still be one, and not a regular file put in its place.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// An output made from a file lets the group and others read it no more
// than that file lets them; the owner's bits are the runner's own.
TEST(OutputName, MadeFromAFileIsNoMoreReadableThanIt) {
    struct Case {
        mode_t existing;  // the runner's file under the name; 0: none
        mode_t source;    // the bits of the file it is made from
        bool same_group;  // that file's group is the output's
        mode_t expected;
    };
    // The expected bits for group and others are those of the file under the name, or 0640 if
    // there is none, cut by the source's. With another group, the output's group gets no more than
    // the source gives others: 0660 ends as 0600, but 0664 as 0644. A source of 0400 still gives
    // 0600, as the owner's bits are not cut.
    const Case cases[] = {
        {0, 0600, true, 0600},    {0, 0644, true, kCreated}, {0, 0400, true, 0600},
        {0666, 0644, true, 0644}, {0660, 0660, false, 0600}, {0664, 0664, false, 0644},
        {0755, 0750, true, 0750}, {0644, 0604, true, 0604},
    };
    const Users users;
    for (const Case& c : cases) {
        // Modes are printed in octal so that a failure reads like the table.
        SCOPED_TRACE(testing::Message() << std::oct << "existing " << c.existing << ", source " << c.source
                                        << (c.same_group ? "" : " of another group"));
        ScratchDir dir;
        if (c.existing != 0) users.file("out", Owner::runner, c.existing);
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        const int status = run_as(users, false, [&c] {
            // The group is asked for in the child, after the change of user, so it is the
            // runner's. Adding 1 gives a number that differs from it.
            const SourceAccess source{.mode = c.source, .group = c.same_group ? getegid() : getegid() + 1};
            OutputFile out;
            bool ok = out.create("out", source);
            out.write("new");
            ok = out.close() && ok;
            return ok ? 0 : 1;
        });
        ASSERT_EQ(status, 0);
        // Tests the full set of bits, so an output more closed than expected fails as well as one
        // too open.
        EXPECT_EQ(lstat_of("out").st_mode & 07777, c.expected);
    }
}

// ---- names to read ----

struct InputCase {
    const char* name;
    std::function<void(const Users&)> plant;  // what lies under "in"
    bool read;                                // opened and read
    bool needs_other = true;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class InputName : public testing::TestWithParam<InputCase> {};

// The program's fixed names and the names the user types follow one rule.
TEST_P(InputName, IsReadOnlyWhenItLeadsToARegularFileTrusted) {
    const InputCase& c = GetParam();
    const Users users;
    if (!users.root && c.needs_other) GTEST_SKIP() << test::kNeedsRoot;
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(c.plant(users));
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    // Status 0 is the right content, 1 a refusal with an error number, 2 a refusal without one and
    // 3 the wrong content. Only 0 and 1 can satisfy a case, so open_regular has to set error
    // whenever it refuses.
    const int status = run_as(users, false, [] {
        int error = 0;
        const UniqueFd fd = open_regular("in", error);
        if (fd.get() < 0) return error != 0 ? 1 : 2;
        return read_fd(fd.get()) == "content" ? 0 : 3;
    });
    EXPECT_EQ(status, c.read ? 0 : 1);
}

// Another user's file is read when it lies directly under the name and its bits allow it. It is
// another user's link that is refused, even when the target is the runner's own file.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputName,
    testing::Values(
        InputCase{"OwnFile", [](const Users& u) { u.file("in", Owner::runner, 0600, "content"); }, true,
                  false},
        InputCase{"OtherUsersReadableFile",
                  [](const Users& u) { u.file("in", Owner::other, 0644, "content"); }, true},
        InputCase{"OwnLink",
                  [](const Users& u) {
                      u.file("real", Owner::runner, 0600, "content");
                      u.link("in", "real", Owner::runner);
                  },
                  true, false},
        InputCase{"RootsLink",
                  [](const Users& u) {
                      u.file("real", Owner::runner, 0600, "content");
                      u.link("in", "real", Owner::root);
                  },
                  true},
        InputCase{"OtherUsersLinkToTheRunnersFile",
                  [](const Users& u) {
                      // The target is a file only the runner and root can read. A link planted by
                      // someone else could otherwise choose which private file the program reads.
                      u.file("real", Owner::runner, 0600, "content");
                      u.link("in", "real", Owner::other);
                  },
                  false},
        InputCase{"OwnLinkThroughAnotherUsersLink",
                  [](const Users& u) {
                      // Here too each link on the way counts, not just the first.
                      u.file("real", Owner::runner, 0600, "content");
                      u.link("hop", "real", Owner::other);
                      u.link("in", "hop", Owner::runner);
                  },
                  false},
        InputCase{"DanglingLink", [](const Users& u) { u.link("in", "real", Owner::runner); }, false, false},
        InputCase{"OwnFifoWithoutAWriter", [](const Users& u) { u.fifo("in", Owner::runner); }, false, false},
        InputCase{"OwnLinkToAFifo",
                  [](const Users& u) {
                      // The kind is judged where the link ends. An open that waits for a writer
                      // would hang here until the alarm.
                      u.fifo("real", Owner::runner);
                      u.link("in", "real", Owner::runner);
                  },
                  false, false},
        InputCase{"Socket", [](const Users& u) { u.socket("in", Owner::runner); }, false, false},
        InputCase{"Directory", [](const Users& u) { u.directory("in", Owner::runner); }, false, false}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// A name of the program's own descriptors is read through the descriptor
// held, even when nothing leads there by name any more; only a regular
// file is read.
TEST(InputName, OwnDescriptorsAreReadThroughTheDescriptorHeld) {
    const Users users;
    ScratchDir dir;
    users.file("in", Owner::runner, 0600, "content");
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const int status = run_as(users, false, [] {
        const UniqueFd held(::open("in", O_RDONLY | O_CLOEXEC));
        // With the name removed, the text of the link in /proc leads nowhere, so following it by
        // name like an ordinary link would fail.
        if (held.get() < 0 || dup2(held.get(), STDIN_FILENO) < 0 || unlink("in") != 0) return 10;
        const std::string n = std::to_string(held.get());
        // The loop never rewinds the file, yet each name must give the whole content. A plain
        // duplicate would share the offset of the round before and read nothing.
        for (const std::string& name : {"/proc/self/fd/" + n, "/dev/fd/" + n, std::string("/dev/stdin")}) {
            int error = 0;
            const UniqueFd fd = open_regular(name, error);
            if (fd.get() < 0 || read_fd(fd.get()) != "content") return 11;
        }
        int ends[2];
        // Standard input becomes a pipe, so the name that was just accepted now leads to something
        // that is not a regular file and must be refused with an error number.
        if (pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) < 0) return 12;
        int error = 0;
        return open_regular("/dev/stdin", error).get() < 0 && error != 0 ? 0 : 13;
    });
    EXPECT_EQ(status, 0);
}

// ---- every part of a name ----

// The current folder's absolute name, for links with an absolute text.
std::string here() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

// Names, kinds, owners and contents of everything below the current
// folder, but `skip`.
std::string tree(const std::string& skip = "") {
    std::vector<std::string> lines;
    // The iterator does not descend into linked folders by default, so a link appears once as
    // itself and a loop of links cannot trap it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        // Drops the leading "./", so that the names compare equal to those given as skip, such as
        // "home/secret".
        const std::string path = entry.path().string().substr(2);
        if (path == skip) continue;
        const struct stat st = lstat_of(path);
        // The full st_mode holds the kind as well as the bits, so a link replaced by a file
        // changes the line.
        std::string line = path + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
        if (S_ISREG(st.st_mode)) line += " " + ScratchDir::read_file(path);
        if (S_ISLNK(st.st_mode)) line += " -> " + std::filesystem::read_symlink(path).string();
        lines.push_back(line);
    }
    // The order of directory iteration is unspecified, and two snapshots can only be compared as
    // text once sorted.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

struct WalkCase {
    const char* name;
    std::function<void(const Users&)> plant;  // beside the runner's folder "home"
    const char* path;                         // the name used; a leading "@" is the scratch folder
    const char* lands;                        // the file it leads to; null: refused
    bool exists = true;                       // `lands` is there beforehand, holding its own name
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// `count` links of the runner in `folder`, `stem`0 to `stem`<count-1>,
// each leading to the next and the last to `to`.
void chain(const Users& u, const std::string& folder, const std::string& stem, int count,
           const std::string& to) {
    // With folder "home/", stem "s", count 20 and to "secret", home/s0 leads to s1 and so on, and
    // home/s19 to secret. The link texts leave out the folder because a relative link is resolved
    // from where it lies.
    for (int i = 0; i < count; ++i)
        u.link(folder + stem + std::to_string(i), i + 1 < count ? stem + std::to_string(i + 1) : to,
               Owner::runner);
}

class EveryPart : public testing::TestWithParam<WalkCase> {};

// The same name is read, then written, as the runner in a folder anyone
// may write: a trusted name leads to its file, anything else is refused
// with everything left as it was.
TEST_P(EveryPart, LeadsWhereTheLinkRuleAllows) {
    const WalkCase& c = GetParam();
    const Users users;
    if (!users.root) GTEST_SKIP() << "objects of three owners: " << test::kNeedsRoot;
    ScratchDir dir;
    users.directory("home", Owner::runner);
    // Closes the folder to everyone but the runner and root, so a link of the other user that
    // leads here points at something its owner cannot reach.
    ASSERT_EQ(chmod("home", 0700), 0);
    users.directory("home/deep", Owner::runner);
    // Two files are called secret, and each holds its own path, so the content tells which of them
    // a name reached.
    users.file("home/secret", Owner::runner, 0600, "home/secret");
    users.file("secret", Owner::runner, 0600, "secret");
    ASSERT_NO_FATAL_FAILURE(c.plant(users));
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    std::string path = c.path;
    if (path.starts_with('@')) path = dir.path() + path.substr(1);
    // Taken after all planting and before the first run; a refused name must leave exactly this
    // state.
    const std::string before = tree();
    const std::string lands = c.lands != nullptr ? c.lands : "";
    // The same snapshot without the one file that may change, to be compared after an accepted
    // write.
    const std::string others_before = tree(lands);

    // Reading comes first because the write replaces the content that the read is checked by, and
    // may create the file.
    const int read = run_as(users, false, [&path, &lands] {
        int error = 0;
        const UniqueFd fd = open_regular(path, error);
        if (fd.get() < 0) return error != 0 ? 1 : 2;
        return read_fd(fd.get()) == lands ? 0 : 3;  // each file holds its own name
    });
    // A name such as "sub/fresh" leads to a place where nothing exists yet, so its read must fail
    // although its write will succeed.
    EXPECT_EQ(read, c.lands != nullptr && c.exists ? 0 : 1) << "read";

    const int written = run_as(users, false, [&path] {
        OutputFile out;
        bool ok = out.create(path);
        out.write("new");
        ok = out.close() && ok;
        return ok ? 0 : 1;
    });
    if (c.lands == nullptr) {
        EXPECT_EQ(written, 1) << "written";
        // Covers kinds, owners and contents, so a new "fresh" in the wrong folder or a changed
        // target would both show.
        EXPECT_EQ(tree(), before);
        return;
    }
    EXPECT_EQ(written, 0) << "written";
    EXPECT_EQ(ScratchDir::read_file(lands), "new");
    EXPECT_EQ(tree(lands), others_before) << "only the file it leads to changes";
}

// A link is followed when it belongs to the runner or root, or to the owner of its folder if only
// that owner can write there. In "lnk/../secret" the link enters home/deep first, so ".." is home
// and the result home/secret; cancelling "lnk/.." as text would give the other secret.
INSTANTIATE_TEST_SUITE_P(
    Cases, EveryPart,
    testing::Values(
        WalkCase{"OtherUsersLinkAsAFolder", [](const Users& u) { u.link("sub", "home", Owner::other); },
                 "sub/secret", nullptr},
        WalkCase{"OtherUsersLinkAsAFolderOfANewName",
                 [](const Users& u) { u.link("sub", "home", Owner::other); }, "sub/fresh", nullptr},
        WalkCase{"OtherUsersLinkDeeperDown",
                 [](const Users& u) {
                     u.directory("open", Owner::runner);
                     // Anyone may write here, so the runner's ownership of the folder does not
                     // vouch for links in it. The link lies one level down, which a check of the
                     // first part alone would pass over.
                     ASSERT_EQ(chmod("open", 0777), 0);
                     u.link("open/sub", "../home", Owner::other);
                 },
                 "open/sub/secret", nullptr},
        WalkCase{"OtherUsersLinkAsTheName", [](const Users& u) { u.link("in", "home/secret", Owner::other); },
                 "in", nullptr},
        WalkCase{"OtherUsersLinkInsideAnOwnLinksText",
                 [](const Users& u) {
                     // The name used is the runner's own link, but its text passes through this
                     // one. Parts that come from a link's text obey the same rule as parts of the
                     // name.
                     u.link("sub", "home", Owner::other);
                     u.link("mine", "sub/secret", Owner::runner);
                 },
                 "mine", nullptr},
        WalkCase{"OwnLinkAsAFolder", [](const Users& u) { u.link("sub", "home", Owner::runner); },
                 "sub/secret", "home/secret"},
        WalkCase{"OwnLinkAsAFolderOfANewName", [](const Users& u) { u.link("sub", "home", Owner::runner); },
                 "sub/fresh", "home/fresh", false},
        WalkCase{"RootsLinkAsAFolder", [](const Users& u) { u.link("sub", "home", Owner::root); },
                 "sub/secret", "home/secret"},
        WalkCase{"FolderOwnersLinkWhereOnlyTheOwnerWrites",
                 [](const Users& u) {
                     // The folder stays at 0755, so only its owner and root can place names in it,
                     // and a link of that same owner is followed.
                     u.directory("theirs", Owner::other);
                     u.link("theirs/to", "../home", Owner::other);
                 },
                 "theirs/to/secret", "home/secret"},
        WalkCase{"FolderOwnersLinkWhereTheGroupWrites",
                 [](const Users& u) {
                     u.directory("theirs", Owner::other);
                     u.link("theirs/to", "../home", Owner::other);
                     // The same folder and link as before, but now the group can add names too,
                     // and that alone turns the answer.
                     ASSERT_EQ(chmod("theirs", 0775), 0);
                 },
                 "theirs/to/secret", nullptr},
        WalkCase{"FolderOwnersLinkInAStickyFolderAnyoneWrites",
                 [](const Users& u) {
                     u.directory("theirs", Owner::other);
                     u.link("theirs/to", "../home", Owner::other);
                     // The sticky bit keeps others from replacing a name but not from adding one,
                     // so it does not restore the exception for the folder's owner.
                     ASSERT_EQ(chmod("theirs", 01777), 0);
                 },
                 "theirs/to/secret", nullptr},
        WalkCase{"OtherUsersLinkInTheRunnersFolder",
                 [](const Users& u) {
                     // The link belongs neither to the runner nor to root nor to the owner of this
                     // folder, so it is refused although the folder is the runner's.
                     u.directory("mine", Owner::runner);
                     u.link("mine/to", "../home", Owner::other);
                 },
                 "mine/to/secret", nullptr},
        WalkCase{"DotDotIsThePhysicalParent",
                 [](const Users& u) { u.link("lnk", "home/deep", Owner::runner); }, "lnk/../secret",
                 "home/secret"},
        WalkCase{"DotDotOfPlainFolders", [](const Users&) {}, "home/deep/../../secret", "secret"},
        WalkCase{"AbsoluteName", [](const Users&) {}, "@/home/secret", "home/secret"},
        WalkCase{"AbsoluteNameThroughAnotherUsersLink",
                 [](const Users& u) { u.link("sub", "home", Owner::other); }, "@/sub/secret", nullptr},
        WalkCase{"AbsoluteLinkText", [](const Users& u) { u.link("lnk", here() + "/home", Owner::runner); },
                 "lnk/secret", "home/secret"},
        WalkCase{"FortyLinksInAll",
                 [](const Users& u) {
                     // d0 to d19 are followed for the folder and s0 to s19 for the file, 20 + 20 =
                     // 40 links, the most that is accepted.
                     chain(u, "", "d", 20, "home");
                     chain(u, "home/", "s", 20, "secret");
                 },
                 "d0/s0", "home/secret"},
        WalkCase{"FortyOneLinksInAll",
                 [](const Users& u) {
                     // One more link makes 41. Each chain alone is well below the limit, so a
                     // count started afresh for each part of the name would not notice.
                     chain(u, "", "d", 21, "home");
                     chain(u, "home/", "s", 20, "secret");
                 },
                 "d0/s0", nullptr},
        WalkCase{"LinkLoop",
                 [](const Users& u) {
                     // Each link is the runner's and passes the owner rule, so only the limit on
                     // the number of links ends this walk.
                     u.link("a", "b", Owner::runner);
                     u.link("b", "a", Owner::runner);
                 },
                 "a/fresh", nullptr},
        WalkCase{"DanglingLinkAsAFolder", [](const Users& u) { u.link("sub", "missing", Owner::runner); },
                 "sub/fresh", nullptr},
        WalkCase{"FileAsAFolder", [](const Users&) {}, "secret/fresh", nullptr},
        WalkCase{"TrailingSlash", [](const Users&) {}, "home/secret/", nullptr},
        WalkCase{"MissingFolderWithATrailingSlash", [](const Users&) {}, "fresh/", nullptr},
        WalkCase{"AFolder", [](const Users&) {}, "home/deep/..", nullptr},
        WalkCase{"TheRoot", [](const Users&) {}, "/", nullptr}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lyn
