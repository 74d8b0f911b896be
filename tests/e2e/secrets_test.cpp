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

#include "cipher/sealed_format.h"
#include "cipher/sealed_key.h"
#include "cipher/transform.h"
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

// The stream's bytes that an intermediate file holds as nibble pairs.
std::string stored_stream(const std::string& intermediate) {
    std::istringstream lines(intermediate);
    std::string line;
    std::getline(lines, line);  // the marker
    std::string bytes;
    unsigned first = 0;
    bool odd = false;
    while (std::getline(lines, line)) {
        const unsigned v = static_cast<unsigned>(std::stoul(line));
        if (odd)
            bytes += static_cast<char>(
                merge_nibbles(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(v)));
        first = v;
        odd = !odd;
    }
    return bytes;
}

// With sealed enciphering, after each operation and back at the menu: no
// copy of the plain text, the typed key or the key derived from it (derived
// here again from the stream's head) in the program's memory. While the
// message decoder waits for its last key, it still holds the derived key,
// and the scan finds it there.
TEST(Secrets, NothingSealedStaysInMemoryAfterAnOperation) {
    if (geteuid() != 0) GTEST_SKIP() << "reading another process's memory needs root";
    const std::string key = "Fyr-og-flamme-8Q";
    const std::string marker = "Forseglet-klartekst-7Wq";
    WorkDir dir;
    std::string plain;
    while (plain.size() < 200 * 1024) plain += marker + " " + std::to_string(plain.size()) + "\n";
    dir.write("brev.txt", plain);
    constexpr Millis kSealed(120000);

    PtySession p(launch_in(dir));
    E2E_AT_MENU(p);
    p.send("8");
    ASSERT_TRUE(p.wait_screen("8. St\xC3\xA6rk kryptering: til")) << p.describe();
    p.send("3");
    ASSERT_TRUE(p.wait_screen("Indtast kode : ")) << p.describe();
    p.send(key + "\r");
    ASSERT_TRUE(p.wait_screen("Gentag kode : ")) << p.describe();
    ASSERT_TRUE(memory_holds(p.pid(), key)) << "the scan finds a key that is there";
    p.send(key + "\r");
    ASSERT_TRUE(p.wait_screen("Indtast Filnavn  : ")) << p.describe();
    p.send("brev.txt\r");
    ASSERT_TRUE(p.wait_until([&] { return menus_drawn(p) >= 3; }, kSealed)) << p.describe();

    SealedHead head;
    ASSERT_EQ(read_sealed_head(stored_stream(dir.read("NEWFILE.$$$")), head), SealOutcome::ok);
    SealedKey derived;
    ASSERT_EQ(derived.derive(key, head.params, [](std::uint64_t) { return true; }), SealOutcome::ok);
    const std::string derived_bytes(reinterpret_cast<const char*>(derived.bytes()), sealed::kKeyBytes);
    const auto expect_nothing_left = [&](const char* after) {
        EXPECT_FALSE(memory_holds(p.pid(), key)) << "the key, after " << after;
        EXPECT_FALSE(memory_holds(p.pid(), derived_bytes)) << "the derived key, after " << after;
        EXPECT_FALSE(memory_holds(p.pid(), marker)) << "the plain text, after " << after;
    };
    expect_nothing_left("menu 3");

    p.send("4");
    ASSERT_TRUE(p.wait_screen("Indtast kode : ", kSealed)) << p.describe();
    p.send(key + "\r");
    ASSERT_TRUE(p.wait_screen("Indtast Filnavn  : ", kSealed)) << p.describe();
    p.send("tilbage.txt\r");
    ASSERT_TRUE(p.wait_until([&] { return menus_drawn(p) >= 4; }, kSealed)) << p.describe();
    ASSERT_EQ(dir.read("tilbage.txt"), plain);
    expect_nothing_left("menu 4");

    p.send("2");
    ASSERT_TRUE(p.wait_screen("Idtast Kode: ")) << p.describe();
    p.send(key + "\r");
    ASSERT_TRUE(p.wait_screen("Dekodning f\xC3\xA6rdig. Tryk en tast", kSealed)) << p.describe();
    EXPECT_TRUE(memory_holds(p.pid(), derived_bytes)) << "the scan finds the derived key while it is in use";
    p.send(" ");
    ASSERT_TRUE(p.wait_until([&] { return menus_drawn(p) >= 5; }, kSealed)) << p.describe();
    expect_nothing_left("menu 2");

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
