// Keys and plain text in the running program: gone from its memory once an
// operation has ended, and never in a core dump.
#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/harness.h"

namespace lyn::e2e {
namespace {

// Whether any readable mapping of the process holds `text`, as the kernel
// gives the memory to root. Mappings are read a piece at a time, the pieces
// overlapping by the text's length; the sanitizers' reserves of terabytes
// (never written, so holding nothing of ours) are passed over.
bool memory_holds(pid_t pid, std::string_view text) {
    constexpr std::uint64_t kLargest = std::uint64_t{1} << 32;
    constexpr std::size_t kPiece = 1 << 20;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        ADD_FAILURE() << "cannot read the memory of " << pid;
        return false;
    }
    bool found = false;
    std::string piece(kPiece + text.size(), '\0');
    for (std::string line; !found && std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range;
        std::string perms;
        fields >> range >> perms;
        if (perms.empty() || perms[0] != 'r' || line.find("[vvar]") != std::string::npos) continue;
        const std::size_t dash = range.find('-');
        const std::uint64_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (end - start > kLargest) continue;
        for (std::uint64_t at = start; !found && at < end; at += kPiece) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - at, piece.size()));
            const ssize_t n = pread(mem, piece.data(), want, static_cast<off_t>(at));
            if (n <= 0) break;
            found = std::string_view(piece.data(), static_cast<std::size_t>(n)).find(text) !=
                    std::string_view::npos;
        }
    }
    ::close(mem);
    return found;
}

TEST(Secrets, NoKeyOrPlainTextStaysInMemoryAfterAnOperation) {
    if (geteuid() != 0) GTEST_SKIP() << "reading another process's memory needs root";
    const std::string key1 = "Qx7-distinct-key-9v";
    const std::string plain1 = "Plaintext-marker-ZZ3 hej";
    const std::string key2 = "Another-key-8uY";
    const std::string plain2 = "File-plain-marker-44";
    WorkDir dir;
    std::string file;
    while (file.size() < 300 * 1024) file += plain2 + " " + std::to_string(file.size()) + "\n";
    dir.write("secret.txt", file);

    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    p.send("1");
    ASSERT_TRUE(p.wait_screen("Indtast Kode : ")) << p.describe();
    p.send(key1 + "\r");
    ASSERT_TRUE(p.wait_screen("Afslut med \\ (BackSlash):")) << p.describe();
    // While the operation runs, the key is there to be found.
    ASSERT_TRUE(memory_holds(p.pid(), key1));
    p.send(plain1 + "\\");
    ASSERT_TRUE(wait_menus(p, 2)) << p.describe();
    EXPECT_FALSE(memory_holds(p.pid(), key1)) << "the key typed at menu 1";
    EXPECT_FALSE(memory_holds(p.pid(), plain1)) << "the message typed at menu 1";

    p.send("3");
    ASSERT_TRUE(p.wait_screen("Indtast kode : ")) << p.describe();
    p.send(key2 + "\r");
    ASSERT_TRUE(p.wait_screen("Indtast Filnavn  : ")) << p.describe();
    p.send("secret.txt\r");
    ASSERT_TRUE(wait_menus(p, 3)) << p.describe();
    EXPECT_FALSE(memory_holds(p.pid(), key2)) << "the key typed at menu 3";
    EXPECT_FALSE(memory_holds(p.pid(), plain2)) << "the file enciphered at menu 3";

    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
}

TEST(Secrets, NoCoreDumpAndNotDumpable) {
    WorkDir dir;
    Launch launch = launch_in(dir);
    launch.unprivileged = true;  // as nobody when the tests run as root
    PtySession p(launch);
    E2E_AT_MENU(p);
    std::ifstream limits("/proc/" + std::to_string(p.pid()) + "/limits");
    std::string line;
    bool seen = false;
    while (std::getline(limits, line)) {
        if (!line.starts_with("Max core file size")) continue;
        std::istringstream fields(line.substr(std::string("Max core file size").size()));
        std::string soft;
        std::string hard;
        fields >> soft >> hard;
        EXPECT_EQ(soft, "0") << line;
        EXPECT_EQ(hard, "0") << line;
        seen = true;
    }
    EXPECT_TRUE(seen);
    // Not dumpable: the kernel gives the process's private /proc entries
    // (its memory, environment, descriptors) to root, whoever it runs as.
    for (const char* entry : {"mem", "environ", "fd"}) {
        struct stat st {};
        ASSERT_EQ(stat(("/proc/" + std::to_string(p.pid()) + "/" + entry).c_str(), &st), 0) << entry;
        EXPECT_EQ(st.st_uid, 0u) << entry;
    }
    p.send("7");
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
}

}  // namespace
}  // namespace lyn::e2e
