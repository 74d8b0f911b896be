// The real program in a directory that others may write too (mode 1777 or
// 0777): whatever another user plants under a name the program writes or
// reads gives that name's rule result, and the running user's other files
// stay as they were, whatever the machine's fs.protected_* settings are.
// The attacker and the victim are numeric user IDs without accounts, so
// these tests need root.
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "e2e/harness.h"
#include "files/unique_fd.h"
#include "support/test_users.h"

namespace lyn::e2e {
namespace {

using test::UserIds;

const std::string kKey = "delt-mappe";
const std::string kPlain = "The victim's plain text\nline two\n";
const std::string kPrivate = "the victim's private file\n";
constexpr mode_t kUmask = 077;  // the victim's: new files are 0600

// What the attacker plants under the name.
enum class Plant {
    link_to_victims_file,
    link_to_missing_file,
    fifo_held_open,  // the attacker holds its other end
    fifo,
    setuid_file,    // 04755, not writable by the victim
    writable_file,  // 0666
    hard_link,      // to the victim's private file
    socket,
    directory
};

// Where the name is used.
enum class Use { armour_written, intermediate_written, decoded_written, armour_read, intermediate_read };

struct Case {
    Plant plant;
    Use use;
    bool sticky;
    bool victim_root = false;
};

std::string plant_name(Plant p) {
    switch (p) {
    case Plant::link_to_victims_file: return "LinkToTheVictimsFile";
    case Plant::link_to_missing_file: return "LinkToAMissingFile";
    case Plant::fifo_held_open: return "FifoHeldOpen";
    case Plant::fifo: return "Fifo";
    case Plant::setuid_file: return "SetuidFile";
    case Plant::writable_file: return "WritableFile";
    case Plant::hard_link: return "HardLink";
    case Plant::socket: return "Socket";
    case Plant::directory: return "Directory";
    }
    return "";
}

std::string use_name(Use u) {
    switch (u) {
    case Use::armour_written: return "ArmourWritten";
    case Use::intermediate_written: return "IntermediateWritten";
    case Use::decoded_written: return "DecodedFileWritten";
    case Use::armour_read: return "ArmourRead";
    case Use::intermediate_read: return "IntermediateRead";
    }
    return "";
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << plant_name(c.plant) << " as " << use_name(c.use) << (c.sticky ? " in 1777" : " in 0777")
        << (c.victim_root ? " by root" : "");
}

std::string name_of(Use u) {
    return u == Use::decoded_written                           ? "out.bin"
           : u == Use::armour_written || u == Use::armour_read ? "KODET.TXT"
                                                               : "NEWFILE.$$$";
}

bool is_read(Use u) { return u == Use::armour_read || u == Use::intermediate_read; }

// The rules: only a regular file is ever written or read. The victim's own
// file (a hard link) is replaced, its other name kept; another user's file
// is replaced by a new one where the victim may write it and the directory
// lets the victim replace it: a sticky directory lets only root. Links of
// another user, FIFOs of another user, sockets and directories are refused.
bool written(const Case& c) {
    switch (c.plant) {
    case Plant::hard_link: return true;
    case Plant::writable_file: return !c.sticky || c.victim_root;
    case Plant::setuid_file: return c.victim_root;
    default: return false;
    }
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    const Plant every[] = {Plant::link_to_victims_file,
                           Plant::link_to_missing_file,
                           Plant::fifo_held_open,
                           Plant::fifo,
                           Plant::setuid_file,
                           Plant::writable_file,
                           Plant::hard_link,
                           Plant::socket,
                           Plant::directory};
    for (const bool sticky : {true, false}) {
        for (const Use use : {Use::armour_written, Use::intermediate_written, Use::decoded_written})
            for (const Plant plant : every) cases.push_back({plant, use, sticky});
        // Read, only what is no regular file matters: a regular file is read.
        for (const Plant plant : {Plant::link_to_victims_file, Plant::link_to_missing_file,
                                  Plant::fifo_held_open, Plant::fifo, Plant::socket, Plant::directory})
            cases.push_back({plant, Use::armour_read, sticky});
        cases.push_back({Plant::link_to_victims_file, Use::intermediate_read, sticky});
        // Root deciphering into a planted setuid file.
        cases.push_back({Plant::setuid_file, Use::decoded_written, sticky, true});
    }
    return cases;
}

// Plants `p` as `path`, as the attacker where the attacker could; the hard
// link is made by root, as the kernel may forbid the attacker that link.
void plant(Plant p, const std::string& path, const std::string& home, UserIds attacker) {
    const std::string victims = home + "/private.txt";
    if (p == Plant::hard_link) {
        ASSERT_EQ(link(victims.c_str(), path.c_str()), 0);
        return;
    }
    const int status = test::as_user(attacker, [&] {
        switch (p) {
        case Plant::link_to_victims_file: return symlink(victims.c_str(), path.c_str());
        case Plant::link_to_missing_file: return symlink((home + "/missing.txt").c_str(), path.c_str());
        case Plant::fifo_held_open:
        case Plant::fifo: return mkfifo(path.c_str(), 0666) == 0 ? chmod(path.c_str(), 0666) : 1;
        case Plant::setuid_file:
        case Plant::writable_file: {
            const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (fd.get() < 0 || ::write(fd.get(), "planted", 7) != 7) return 1;
            return fchmod(fd.get(), p == Plant::setuid_file ? 04755 : 0666);
        }
        case Plant::socket: {
            const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            path.copy(addr.sun_path, sizeof addr.sun_path - 1);
            return bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        }
        case Plant::directory: return mkdir(path.c_str(), 0777);
        case Plant::hard_link: break;
        }
        return 1;
    });
    ASSERT_EQ(status, 0) << "planting as the attacker";
}

// A file of `user` with `mode`.
void give(const std::string& path, UserIds user, mode_t mode) {
    ASSERT_EQ(lchown(path.c_str(), user.first, user.second), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Names, modes, owners and contents of what is in `dir`.
std::string describe_dir(const std::string& dir) {
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        out += entry.path().filename().string() + " " + std::to_string(st.st_mode) + " " +
               std::to_string(st.st_uid) + " " + std::to_string(st.st_size) + "\n";
    }
    return out;
}

// All of a file from its start, or what a FIFO holds now.
std::string read_all(int fd) {
    lseek(fd, 0, SEEK_SET);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

class PlantedName : public testing::TestWithParam<Case> {};

TEST_P(PlantedName, GivesItsRulesResultAndLeavesTheVictimsFilesAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "an attacker and a victim without accounts: " << test::kNeedsRoot;
    const Case& c = GetParam();
    const UserIds victim = c.victim_root ? UserIds{0, 0} : test::unnamed_user(0);
    const UserIds attacker = test::unnamed_user(1);
    WorkDir dir;
    // The victim's private directory beside the shared one, and the
    // victim's own files in the shared one.
    const std::string home = dir.side_file("home");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(give(home, victim, 0700));
    std::ofstream(home + "/private.txt") << kPrivate;
    ASSERT_NO_FATAL_FAILURE(give(home + "/private.txt", victim, 0600));
    dir.write("in.txt", kPlain);
    ASSERT_NO_FATAL_FAILURE(give(dir.file("in.txt"), victim, 0600));
    if (c.use == Use::decoded_written) {
        dir.write("KODET.TXT", encipher_elsewhere(kPlain, kKey));
        ASSERT_NO_FATAL_FAILURE(give(dir.file("KODET.TXT"), victim, 0600));
    }
    dir.chmod(".", c.sticky ? 01777 : 0777);

    const std::string name = name_of(c.use);
    ASSERT_NO_FATAL_FAILURE(plant(c.plant, dir.file(name), home, attacker));
    const std::string home_before = describe_dir(home);
    struct stat planted {};
    ASSERT_EQ(lstat(dir.file(name).c_str(), &planted), 0);
    // The planted object held open: a FIFO's other end, a file to check.
    const UniqueFd held(c.plant == Plant::fifo_held_open ? ::open(dir.file(name).c_str(), O_RDWR | O_NONBLOCK)
                        : S_ISREG(planted.st_mode)       ? ::open(dir.file(name).c_str(), O_RDONLY)
                                                         : -1);
    const std::string held_before = S_ISREG(planted.st_mode) ? read_all(held.get()) : "";

    const bool menu = c.use == Use::intermediate_read;
    std::vector<std::string> args;
    if (!menu)
        args = {c.use == Use::armour_written || c.use == Use::intermediate_written ? "KODFIL" : "DEKODFIL",
                kKey, c.use == Use::decoded_written || c.use == Use::armour_read ? "out.bin" : "in.txt"};
    Launch launch = launch_in(dir, args);
    if (!c.victim_root) launch.user = victim;
    launch.umask = kUmask;
    PtySession p(launch);
    if (menu) {
        E2E_AT_MENU(p);
        p.send("5");
        ASSERT_TRUE(p.wait_screen("Indtast Fil  : ")) << p.describe();
        p.send("data.bin\r");
    }
    struct stat after {};
    if (written(c)) {
        EXPECT_EQ(p.wait_exit(Millis(30000)), exited(0)) << p.describe();
        ASSERT_EQ(lstat(dir.file(name).c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, 0600u) << "a new file, mode 0666 less the umask";
        EXPECT_EQ(after.st_uid, victim.first);
        if (c.use == Use::decoded_written) {
            EXPECT_EQ(dir.read(name), kPlain);
        }
    } else {
        const std::string line = name + (is_read(c.use) ? " Blev ikke Fundet!!" : " kunne ikke skrives!!");
        ASSERT_TRUE(p.wait_screen(line, Millis(30000))) << p.describe();
        p.send("x");
        if (menu) {
            ASSERT_TRUE(wait_menus(p, 2)) << p.describe();
            p.send("7");
        }
        EXPECT_EQ(p.wait_exit(), exited(menu ? 0 : 1)) << p.describe();
        ASSERT_EQ(lstat(dir.file(name).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, planted.st_ino) << "the planted object was replaced";
        EXPECT_EQ(after.st_mode, planted.st_mode);
        EXPECT_EQ(after.st_uid, planted.st_uid);
    }
    if (c.plant == Plant::fifo_held_open) {
        EXPECT_EQ(read_all(held.get()), "") << "written into the FIFO";
    }
    if (S_ISREG(planted.st_mode)) {
        EXPECT_EQ(read_all(held.get()), held_before) << "the planted file changed";
    }
    EXPECT_EQ(describe_dir(home), home_before) << "the victim's private directory changed";
    EXPECT_EQ(read_all(UniqueFd(::open((home + "/private.txt").c_str(), O_RDONLY)).get()), kPrivate);
    expect_no_temporaries(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedName, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             return plant_name(c.plant) + "_" + use_name(c.use) +
                                    (c.sticky ? "_Sticky" : "_Open") + (c.victim_root ? "_ByRoot" : "");
                         });

// A victim in the shared directory with what a user may rely on there.
struct Victim {
    UserIds ids = test::unnamed_user(0);
    WorkDir dir;
    std::string home = dir.side_file("home");

    Victim() {
        mkdir(home.c_str(), 0700);
        give(home, ids, 0700);
        dir.chmod(".", 01777);
    }
    Launch launch(std::vector<std::string> args) const {
        Launch l = launch_in(dir, std::move(args));
        l.user = ids;
        l.umask = kUmask;
        return l;
    }
};

TEST(SharedDirectory, TheUsersOwnLinkIsFollowedAndStaysALink) {
    if (geteuid() != 0) GTEST_SKIP() << "a user without an account: " << test::kNeedsRoot;
    Victim v;
    const std::string kept = v.home + "/armour.txt";
    std::ofstream(kept) << "an earlier armour";
    ASSERT_NO_FATAL_FAILURE(give(kept, v.ids, 0640));
    // An input others may read, so that its bits narrow nothing here.
    v.dir.write("in.txt", kPlain);
    ASSERT_NO_FATAL_FAILURE(give(v.dir.file("in.txt"), v.ids, 0644));
    ASSERT_EQ(symlink(kept.c_str(), v.dir.file("KODET.TXT").c_str()), 0);
    ASSERT_TRUE(test::hand_to(v.dir.file("KODET.TXT"), v.ids));

    PtySession p(v.launch({"KODFIL", kKey, "in.txt"}));
    EXPECT_EQ(p.wait_exit(Millis(30000)), exited(0)) << p.describe();
    struct stat st {};
    ASSERT_EQ(lstat(v.dir.file("KODET.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file it leads to keeps its bits";
    std::ifstream in(kept);
    const std::string armour((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(decipher_elsewhere(armour, kKey), kPlain);
    expect_no_temporaries(v.dir);
}

TEST(SharedDirectory, DevStdoutAsTheDecodersOutput) {
    if (geteuid() != 0) GTEST_SKIP() << "a user without an account: " << test::kNeedsRoot;
    Victim v;
    v.dir.write("KODET.TXT", encipher_elsewhere(kPlain, kKey));
    ASSERT_NO_FATAL_FAILURE(give(v.dir.file("KODET.TXT"), v.ids, 0600));
    Launch launch = v.launch({"DEKODFIL", kKey, "/dev/stdout"});
    launch.output_to_pipe = true;
    PtySession p(launch);
    EXPECT_EQ(p.wait_exit(Millis(30000)), exited(0)) << p.describe();
    // The pipe is root's, as a terminal or pipe that another user hands
    // down would be: the program writes the descriptor it holds.
    EXPECT_NE(p.piped_output().find(kPlain), std::string::npos) << p.piped_output();
    EXPECT_EQ(p.piped_output().find("kunne ikke skrives"), std::string::npos) << p.piped_output();
    expect_no_temporaries(v.dir);
}

// ---- every part of a name ----

// Whether a sticky shared directory shows the program's own rule: with
// fs.protected_symlinks on, the kernel itself refuses another user's link
// there and would hide a fault. The tests change no setting of the machine.
bool sticky_shows_the_rule() {
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int value = -1;
    return setting >> value && value == 0;
}

enum class LinkOwner { attacker, victim, root };

// Where the link stands in the name the victim types.
enum class LinkAt {
    output_folder,  // DEKODFIL key sub/secret: the deciphered file's folder
    input_folder,   // KODFIL key sub/secret
    input_name,     // KODFIL key data.bin
    import_name     // menu 6, data.bin
};

struct PathCase {
    LinkOwner owner;
    LinkAt at;
    bool sticky;
    bool victim_root = false;
};

std::string path_case_name(const PathCase& c) {
    const char* owner[] = {"AttackersLink", "VictimsLink", "RootsLink"};
    const char* at[] = {"AsTheOutputsFolder", "AsTheInputsFolder", "AsTheInputsName", "AsTheImportedFile"};
    return std::string(owner[static_cast<int>(c.owner)]) + at[static_cast<int>(c.at)] +
           (c.sticky ? "_Sticky" : "_Open") + (c.victim_root ? "_ByRoot" : "");
}
void PrintTo(const PathCase& c, std::ostream* os) { *os << path_case_name(c); }

std::vector<PathCase> path_cases() {
    std::vector<PathCase> cases;
    for (const bool sticky : {false, true}) {
        for (const bool victim_root : {false, true})
            for (const LinkAt at :
                 {LinkAt::output_folder, LinkAt::input_folder, LinkAt::input_name, LinkAt::import_name})
                cases.push_back({LinkOwner::attacker, at, sticky, victim_root});
        for (const LinkOwner owner : {LinkOwner::victim, LinkOwner::root})
            for (const LinkAt at : {LinkAt::output_folder, LinkAt::input_folder, LinkAt::input_name})
                cases.push_back({owner, at, sticky});
    }
    return cases;
}

class LinkInAName : public testing::TestWithParam<PathCase> {};

// The victim's private folder "home" beside the shared directory holds
// "secret"; a link in the shared directory leads to one or the other. An
// attacker's link is refused with nothing changed; the victim's own and
// root's are followed.
TEST_P(LinkInAName, IsFollowedOnlyWhenTrusted) {
    if (geteuid() != 0) GTEST_SKIP() << "an attacker and a victim without accounts: " << test::kNeedsRoot;
    const PathCase& c = GetParam();
    if (c.sticky && c.owner == LinkOwner::attacker && !sticky_shows_the_rule())
        GTEST_SKIP() << "fs.protected_symlinks is on: the kernel, not the program, refuses links in 1777";
    const UserIds victim = c.victim_root ? UserIds{0, 0} : test::unnamed_user(0);
    const UserIds attacker = test::unnamed_user(1);
    WorkDir dir;
    const std::string home = dir.side_file("home");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(give(home, victim, 0700));
    std::ofstream(home + "/secret") << kPrivate;
    ASSERT_NO_FATAL_FAILURE(give(home + "/secret", victim, 0600));
    if (c.at == LinkAt::output_folder) {
        dir.write("KODET.TXT", encipher_elsewhere(kPlain, kKey));
        ASSERT_NO_FATAL_FAILURE(give(dir.file("KODET.TXT"), victim, 0600));
    }
    dir.chmod(".", c.sticky ? 01777 : 0777);

    const bool folder = c.at == LinkAt::output_folder || c.at == LinkAt::input_folder;
    const std::string link = dir.file(folder ? "sub" : "data.bin");
    const std::string target = folder ? home : home + "/secret";
    if (c.owner == LinkOwner::attacker) {
        ASSERT_EQ(test::as_user(attacker, [&] { return symlink(target.c_str(), link.c_str()); }), 0);
    } else {
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_TRUE(test::hand_to(link, c.owner == LinkOwner::victim ? victim : UserIds{0, 0}));
    }
    const std::string name = folder ? "sub/secret" : "data.bin";
    const std::string home_before = describe_dir(home);
    const std::string shared_before = describe_dir(dir.path());

    const bool menu = c.at == LinkAt::import_name;
    std::vector<std::string> args;
    if (!menu) args = {c.at == LinkAt::output_folder ? "DEKODFIL" : "KODFIL", kKey, name};
    Launch launch = launch_in(dir, args);
    if (!c.victim_root) launch.user = victim;
    launch.umask = kUmask;
    PtySession p(launch);
    if (menu) {
        E2E_AT_MENU(p);
        p.send("6");
        ASSERT_TRUE(p.wait_screen("Indtast Fil  : ")) << p.describe();
        p.send(name + "\r");
    }
    const std::string private_file = home + "/secret";
    if (c.owner != LinkOwner::attacker) {
        EXPECT_EQ(p.wait_exit(Millis(30000)), exited(0)) << p.describe();
        if (c.at == LinkAt::output_folder) {
            EXPECT_EQ(read_all(UniqueFd(::open(private_file.c_str(), O_RDONLY)).get()), kPlain);
        } else {
            EXPECT_EQ(decipher_elsewhere(dir.read("KODET.TXT"), kKey), kPrivate);
        }
        expect_no_temporaries(dir);
        return;
    }
    const bool output = c.at == LinkAt::output_folder;
    ASSERT_TRUE(
        p.wait_screen(name + (output ? " kunne ikke skrives!!" : " Blev ikke Fundet!!"), Millis(30000)))
        << p.describe();
    p.send("x");
    if (menu) {
        ASSERT_TRUE(wait_menus(p, 2)) << p.describe();
        p.send("7");
    }
    EXPECT_EQ(p.wait_exit(), exited(menu ? 0 : 1)) << p.describe();
    EXPECT_EQ(describe_dir(home), home_before) << "the victim's private folder changed";
    EXPECT_EQ(read_all(UniqueFd(::open(private_file.c_str(), O_RDONLY)).get()), kPrivate);
    // Refused before anything was made of it: nothing new in the shared
    // directory (the decoder's intermediate file aside, a stage before).
    if (!output) {
        EXPECT_EQ(describe_dir(dir.path()), shared_before);
    }
    expect_no_temporaries(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkInAName, testing::ValuesIn(path_cases()),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return path_case_name(info.param);
                         });

// The other road to a private file: a hard link that someone else
// made (where fs.protected_hardlinks allows it; made by root here) under
// the name the victim types, with a umask that lets everyone read new
// files. What the old cipher and the data import make of a 0600 file is
// 0600 too; the sealed output tells nothing, and keeps the umask's bits.
TEST(SharedDirectory, OutputsOfAPrivateFileAreNoMoreReadable) {
    if (geteuid() != 0) GTEST_SKIP() << "a user without an account: " << test::kNeedsRoot;
    struct Road {
        const char* name;
        std::vector<std::string> args;  // empty: menu 6
        mode_t expected;
    };
    const Road roads[] = {{"the old cipher", {"KODFIL", kKey, "data.bin"}, 0600},
                          {"the data import", {}, 0600},
                          {"sealed", {"-s", "KODFIL", kKey, "data.bin"}, 0644}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Victim v;
        v.dir.chmod(".", 0777);
        const std::string private_file = v.home + "/private.txt";
        std::ofstream(private_file) << kPrivate;
        ASSERT_NO_FATAL_FAILURE(give(private_file, v.ids, 0600));
        ASSERT_EQ(link(private_file.c_str(), v.dir.file("data.bin").c_str()), 0);
        Launch launch = v.launch(road.args);
        launch.umask = 022;
        PtySession p(launch);
        if (road.args.empty()) {
            E2E_AT_MENU(p);
            p.send("6");
            ASSERT_TRUE(p.wait_screen("Indtast Fil  : ")) << p.describe();
            p.send("data.bin\r");
            ASSERT_TRUE(p.wait_screen("Omkodning f\xC3\xA6rdig. Tryk en tast")) << p.describe();
            p.send("x");
            ASSERT_TRUE(wait_menus(p, 2)) << p.describe();
            p.send("7");
        }
        ASSERT_EQ(p.wait_exit(Millis(120000)), exited(0)) << p.describe();
        for (const char* made : {"NEWFILE.$$$", "KODET.TXT"}) {
            struct stat st {};
            ASSERT_EQ(lstat(v.dir.file(made).c_str(), &st), 0) << made;
            EXPECT_EQ(st.st_mode & 07777, road.expected) << made;
        }
    }
}

}  // namespace
}  // namespace lyn::e2e
