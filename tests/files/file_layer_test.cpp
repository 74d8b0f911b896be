// The file layer with real files: line, number and character reading by
// the text-file rules, across buffer boundaries, and the all-or-nothing
// replacement of written files.
#include "files/helper_thread.h"
#include "files/input_file.h"
#include "files/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/in_child.h"
#include "support/scratch_dir.h"

namespace lyn {
namespace {

using test::in_child;
using test::ScratchDir;

// The boundary tests place their data by this value, so it has to equal the size the layer really
// uses.
constexpr std::size_t kBuffer = 256 * 1024;  // the layer's buffer size

// Reads with the at_end() loop that callers use, so a wrong end-of-file answer shows up as a
// missing or an additional line.
std::vector<std::string> all_lines(const std::string& name, std::size_t bound) {
    InputFile in;
    EXPECT_TRUE(in.open(name));
    std::vector<std::string> lines;
    while (!in.at_end()) lines.push_back(in.read_line(bound));
    EXPECT_TRUE(in.close());
    return lines;
}

// Drops the file type bits, leaving a value that can be compared with the one given to chmod.
mode_t mode_of(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

// A line longer than the bound is cut and its remainder skipped up to and including the line end:
// "abcdefghi" with bound 4 gives "abcd", and the next read starts at "xy", not at "efgh".
TEST(InputFile, Lines) {
    struct Case {
        const char* what;
        std::string content;
        std::size_t bound;
        std::vector<std::string> lines;
    };
    // The case with a zero byte passes its length explicitly, since a plain literal would stop
    // there: 9 bytes go in and 8 come out, without the LF.
    const Case cases[] = {
        {"exactly N characters", "abcd\nefgh\n", 4, {"abcd", "efgh"}},
        {"N + 5 characters", "abcdefghi\nxy\n", 4, {"abcd", "xy"}},
        {"LF", "ab\ncd\n", 255, {"ab", "cd"}},
        {"CR LF", "ab\r\ncd\r\n", 255, {"ab", "cd"}},
        {"lone CR", "ab\rcd\r", 255, {"ab", "cd"}},
        {"CR LF cut at the bound", "abcdefghi\r\nxy\r\n", 4, {"abcd", "xy"}},
        {"empty lines in each form", "\n\r\n\r\rx", 255, {"", "", "", "", "x"}},
        {"LF then CR are two line ends", "a\n\rb", 255, {"a", "", "b"}},
        {"no line end at the end", "ab\ncd", 255, {"ab", "cd"}},
        {"other bytes unchanged",
         std::string("a\x1a\0\t\xE6\xFF z\n", 9),
         255,
         {std::string("a\x1a\0\t\xE6\xFF z", 8)}},
        {"bound 3, the marker line", "TXTX\n65\n", 3, {"TXT", "65"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ScratchDir::write_file("f", c.content);
        EXPECT_EQ(all_lines("f", c.bound), c.lines) << c.what;
    }
}

TEST(InputFile, Numbers) {
    // Blanks and empty lines before a number are skipped, so these 19 line ends yield 18 values.
    // The prefixes $ and 0x mean hexadecimal, % binary and & octal, each giving 65 here. A sign of
    // minus, trailing letters and a value above 64 bits give 0. What follows a number after a
    // blank is dropped with its line: "65 66" gives 65 alone.
    const std::string base =
        "65\n065\n+65\n  65\n\t 65\n\n65\n321\n-5\n65abc\n65 66\n$41\n0x41\n%1000001\n&101\n"
        "18446744073709551615\n18446744073709551616\n-5 7\n8\n";
    const std::vector<std::uint64_t> expected = {65, 65, 65, 65, 65, 65,         321, 0, 0,
                                                 65, 65, 65, 65, 65, UINT64_MAX, 0,   0, 8};
    // Rewrites the same text with another line end, so all three styles must give the same
    // numbers.
    auto with_ends = [&](const std::string& end) {
        std::string out;
        for (char c : base) out += c == '\n' ? end : std::string(1, c);
        return out;
    };
    for (const std::string& end : std::vector<std::string>{"\n", "\r\n", "\r"}) {
        ScratchDir dir;
        ScratchDir::write_file("f", with_ends(end));
        InputFile in;
        ASSERT_TRUE(in.open("f"));
        std::vector<std::uint64_t> got;
        while (!in.at_end()) got.push_back(in.read_number());
        EXPECT_EQ(got, expected) << "line end " << (end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF");
        EXPECT_EQ(in.read_number(), 0u);
    }
}

// read_number takes the line end along with the number, which is why "exact" is at its end right
// after 66. In "extra" one empty line is left: at_end() is still false, but the next read finds no
// digits and returns 0.
TEST(InputFile, EndOfFileAfterTheLastLineEnd) {
    ScratchDir dir;
    ScratchDir::write_file("exact", "TXT\n65\n66\n");
    ScratchDir::write_file("extra", "TXT\n65\n66\n\n");
    for (const char* name : {"exact", "extra"}) {
        InputFile in;
        ASSERT_TRUE(in.open(name));
        EXPECT_EQ(in.read_line(3), "TXT");
        EXPECT_EQ(in.read_number(), 65u);
        EXPECT_FALSE(in.at_end());
        EXPECT_EQ(in.read_number(), 66u);
        if (std::string(name) == "exact") {
            EXPECT_TRUE(in.at_end());
        } else {
            EXPECT_FALSE(in.at_end());
            EXPECT_EQ(in.read_number(), 0u);
            EXPECT_TRUE(in.at_end());
        }
        // At the end: an empty line, a 0 and a 26, nothing reported.
        EXPECT_EQ(in.read_line(255), "");
        EXPECT_EQ(in.read_number(), 0u);
        EXPECT_EQ(in.read_char(), 26);
        EXPECT_TRUE(in.close());
    }
}

TEST(InputFile, CharactersAndByte26) {
    ScratchDir dir;
    // The length is given because the last byte is 0. Read by character, CR and LF arrive
    // separately as 13 and 10, unlike in read_line, where the pair is one line end.
    ScratchDir::write_file("f", std::string("a\r\n\x1a\0", 5));
    InputFile in;
    ASSERT_TRUE(in.open("f"));
    std::vector<int> got;
    while (!in.at_end()) got.push_back(in.read_char());
    EXPECT_EQ(got, (std::vector<int>{'a', 13, 10, 26, 0}));
    EXPECT_EQ(in.read_char(), 26);  // the end reads as 26 too; only at_end tells
    EXPECT_TRUE(in.at_end());
}

TEST(InputFile, FilesThatCannotBeRead) {
    ScratchDir dir;
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // Nothing ever opens the other end of this fifo, so an ordinary blocking open for reading
    // would wait forever.
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    struct Case {
        const char* name;
        int error;
    };
    for (const Case& c :
         {Case{"missing", ENOENT}, Case{"sub", EISDIR}, Case{"fifo", EINVAL}, Case{"/dev/null", EINVAL}}) {
        InputFile in;
        EXPECT_FALSE(in.open(c.name)) << c.name;
        EXPECT_EQ(in.error(), c.error) << c.name;
        // It still behaves as an empty file, without hanging.
        EXPECT_TRUE(in.at_end()) << c.name;
        EXPECT_EQ(in.read_line(255), "") << c.name;
        EXPECT_EQ(in.read_number(), 0u) << c.name;
        EXPECT_EQ(in.read_char(), 26) << c.name;
        // The failed open is reported once more by close, so a caller that checks only there still
        // learns of it.
        EXPECT_FALSE(in.close()) << c.name;
    }
}

// Lines of random length and line-end style, many buffers long, so that
// texts, numbers and CR LF pairs fall across the buffer boundaries.
TEST(InputFile, ReadsAcrossBufferBoundaries) {
    // A fixed seed makes a failing run repeatable.
    std::mt19937 random(12345);
    const char* const ends[] = {"\n", "\r\n", "\r"};
    std::string text_file;
    std::string number_file;
    std::vector<std::string> texts;
    std::vector<std::uint64_t> numbers;
    while (text_file.size() < 3 * kBuffer) {
        std::string t(1 + random() % 400, 'a');
        for (char& c : t) c = static_cast<char>('a' + random() % 26);
        const char* end = ends[random() % 3];
        text_file += t + end;
        // Lengths run from 1 to 400 while the file is read with bound 255, so the expected text is
        // cut the same way.
        texts.push_back(t.substr(0, 255));
        // Mixes short values below 256 with values of up to 64 bits, which makes the number of
        // digits, and with it the position of the boundaries, vary widely.
        const std::uint64_t v = random() % 2 ? random() % 256 : (std::uint64_t{random()} << 32) | random();
        number_file += std::string(random() % 3, ' ') + std::to_string(v) + end;
        numbers.push_back(v);
    }
    // A CR as the last byte of the first buffer and its LF as the first of
    // the next: one line end, not two.
    std::string split = "\n";
    while (split.size() < kBuffer + 100) split += "12\r\n";
    // The single LF at the front shifts the four-byte records "12", CR, LF by one, putting each CR
    // at an index of the form 4k + 3. kBuffer - 1 = 262143 = 4 * 65535 + 3 is such an index.
    ASSERT_EQ(split[kBuffer - 1], '\r');

    ScratchDir dir;
    ScratchDir::write_file("texts", text_file);
    ScratchDir::write_file("numbers", number_file);
    ScratchDir::write_file("split", split);
    EXPECT_EQ(all_lines("texts", 255), texts);

    InputFile in;
    ASSERT_TRUE(in.open("numbers"));
    std::vector<std::uint64_t> got;
    while (!in.at_end()) got.push_back(in.read_number());
    EXPECT_EQ(got, numbers);

    const std::vector<std::string> lines = all_lines("split", 255);
    // One empty line from the leading LF and one for each four-byte record. A pair counted as two
    // line ends at the boundary would make the count too high.
    ASSERT_EQ(lines.size(), 1 + (split.size() - 1) / 4);
    EXPECT_EQ(lines[0], "");
    for (std::size_t i = 1; i < lines.size(); ++i) ASSERT_EQ(lines[i], "12") << i;
}

// The line spans almost four buffers (1,000,000 / 262,144), so skipping what exceeds the bound has
// to go on through several refills before "next" is reached.
TEST(InputFile, HugeLineReadWithABound) {
    ScratchDir dir;
    ScratchDir::write_file("f", std::string(1'000'000, 'x') + "\r\nnext\n7\n");
    InputFile in;
    ASSERT_TRUE(in.open("f"));
    EXPECT_EQ(in.read_line(255), std::string(255, 'x'));
    EXPECT_EQ(in.read_line(255), "next");
    EXPECT_EQ(in.read_number(), 7u);
    EXPECT_TRUE(in.at_end());
}

TEST(OutputFile, WritesEveryFormAndLeavesNoTemporary) {
    ScratchDir dir;
    OutputFile out;
    ASSERT_TRUE(out.create("f"));
    out.write("TXT");
    out.line_end();
    std::string expected = "TXT\n";
    for (int v = 0; v < 256; ++v) {
        const std::string line = std::to_string(v) + "\n";
        // Eight bytes are more than the longest line, "255" and its LF, needs. Only the length
        // passed to commit becomes part of the file.
        char* at = out.reserve(8);  // formatted in place
        line.copy(at, line.size());
        out.commit(line.size());
        expected += line;
    }
    out.write_byte(0);
    out.write_byte(0xFF);
    expected += std::string("\0\xFF", 2);
    // A single write that cannot fit into one buffer, arriving when the buffer already holds data.
    const std::string big(kBuffer + 7, 'b');  // larger than the buffer
    out.write(big);
    expected += big;
    EXPECT_FALSE(ScratchDir::exists("f"));  // nothing in place before close
    ASSERT_TRUE(out.close());
    EXPECT_EQ(out.error(), 0);
    EXPECT_EQ(ScratchDir::read_file("f"), expected);
    // The listing names the whole directory, so a temporary left behind would show here.
    EXPECT_EQ(dir.listing(), "f\n");
}

// Pseudo-random bytes, the same for the same seed.
std::string random_text(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// Writes `content` through every way of writing, in uneven pieces, so that
// many full buffers go out through the helper thread.
void write_in_pieces(OutputFile& out, const std::string& content) {
    // Has its own fixed seed, so the sequence of pieces is the same in each run for content of the
    // same length.
    std::mt19937 random(3);
    for (std::size_t at = 0; at < content.size();) {
        // At least 1, so that the loop always advances, and never more than what is left.
        const std::size_t n = std::min<std::size_t>(content.size() - at, 1 + random() % 70000);
        switch (random() % 3) {
        case 0: out.write(std::string_view(content).substr(at, n)); break;
        // Single bytes are limited to 300 per turn to keep the test quick. As fewer than n bytes
        // may have been written, this branch moves `at` itself and skips the common step below the
        // switch.
        case 1:
            for (std::size_t i = 0; i < std::min<std::size_t>(n, 300); ++i)
                out.write_byte(static_cast<unsigned char>(content[at + i]));
            at += std::min<std::size_t>(n, 300);
            continue;
        default: {
            // A reservation must fit into one buffer, so the piece is held to that size.
            const std::size_t m = std::min(n, kBuffer);
            content.copy(out.reserve(m), m, at);
            out.commit(m);
            at += m;
            continue;
        }
        }
        at += n;
    }
}

TEST(OutputFile, LargeFilesComeOutWholeNewOrReplacing) {
    ScratchDir dir;
    // The length is not a multiple of the buffer size, so close also has to write out a partly
    // filled last buffer.
    const std::string content = random_text(10 * kBuffer + 12345, 1);
    ScratchDir::write_file("old", "old content");
    ASSERT_EQ(chmod("old", 0640), 0);
    for (const char* name : {"new", "old"}) {
        OutputFile out;
        ASSERT_TRUE(out.create(name));
        write_in_pieces(out, content);
        ASSERT_TRUE(out.close()) << name;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of random bytes on a
        // mismatch.
        EXPECT_TRUE(ScratchDir::read_file(name) == content) << name;
    }
    // The replacement takes over the permission bits of the file it replaces.
    EXPECT_EQ(mode_of("old"), 0640u);
    EXPECT_EQ(dir.listing(), "new\nold\n");
}

// The signal handler must always run on the main thread: the helper that
// writes a large file blocks every signal that could end the program.
TEST(OutputFile, HelperThreadsBlockTheSignals) {
    ScratchDir dir;
    OutputFile out;
    ASSERT_TRUE(out.create("f"));
    out.write(random_text(4 * kBuffer, 2));  // the writer is running now
    std::size_t helpers = 0;
    // Linux lists each thread of the process here by its thread id. The main thread's id equals
    // the process id, so skipping that entry leaves the helpers.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == std::to_string(getpid())) continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        std::uint64_t blocked = 0;
        // SigBlk is a hexadecimal mask in which signal n is bit n - 1: SIGTERM, 15, is bit 14, or
        // 0x4000.
        while (std::getline(status, line))
            if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGPIPE, SIGXFSZ})
            EXPECT_TRUE(blocked >> (sig - 1) & 1) << "signal " << sig << " of " << task.path();
        ++helpers;
    }
    // Without a helper the loop would have checked nothing and the test would pass for no reason.
    EXPECT_GE(helpers, 1u);
    ASSERT_TRUE(out.close());
}

// A write that fails in the helper: the producer goes on without waiting on
// it, the failure is found at close, and nothing replaces the old file.
TEST(OutputFile, FailureInTheHelperKeepsTheOldFile) {
    ScratchDir dir;
    ScratchDir::write_file("out", "old content\n");
    const std::string content = random_text(10 * kBuffer, 4);
    // The limit and the signal setting apply to the whole process, so they are made in a child and
    // end with it. Each return value names the step that went wrong; 0 means the expected failure
    // was seen.
    const int status = in_child([&] {
        // By default SIGXFSZ ends the process when a file grows past its limit. Ignored, it lets
        // the write return EFBIG instead.
        signal(SIGXFSZ, SIG_IGN);
        // Leaves room for more than three of the ten buffers, so the failure comes after writing
        // has begun and while the producer still has data to hand over.
        const rlimit limit{3 * kBuffer + 100, 3 * kBuffer + 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        OutputFile out;
        if (!out.create("out")) return 10;
        write_in_pieces(out, content);
        if (out.close()) return 11;
        return out.error() == EFBIG ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ScratchDir::read_file("out"), "old content\n");
    EXPECT_EQ(dir.listing(), "out\n");
}

// Without a helper thread (the process may start no more), the file is
// written all the same.
TEST(OutputFile, WrittenWithoutAHelperWhenNoneCanStart) {
    ScratchDir dir;
    // The child may change to another user, who must be able to create files in this directory.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string content = random_text(10 * kBuffer, 5);
    const int status = in_child([&] {
        // The limit on processes does not hold back root, so the child gives up root before
        // setting it.
        if (geteuid() == 0 && setuid(65534) != 0) return 20;
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return 21;
        // Checks that the limit really works here. If a thread starts all the same, it is joined
        // and the test is skipped, as a pass would say nothing about the path without a helper.
        if (auto probe = start_helper_thread([] {})) {
            probe->join();
            return 22;  // threads start anyway: nothing to show
        }
        OutputFile out;
        if (!out.create("out")) return 23;
        write_in_pieces(out, content);
        return out.close() ? 0 : 24;
    });
    if (status == 20 || status == 22) GTEST_SKIP() << "cannot keep the process from starting threads";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ScratchDir::read_file("out") == content);
    EXPECT_EQ(dir.listing(), "out\n");
}

TEST(OutputFile, PermissionBits) {
    ScratchDir dir;
    // The umask belongs to the whole process, so it is saved here and put back at the end for the
    // tests that follow.
    const mode_t saved = umask(022);
    // A new file gets 0666 without the bits of the mask: 022 leaves 0644 and 077 leaves 0600.
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {0, 0666}}) {
        umask(mask);
        const std::string name = "new" + std::to_string(mask);
        OutputFile out;
        ASSERT_TRUE(out.create(name));
        out.write("x");
        ASSERT_TRUE(out.close());
        EXPECT_EQ(mode_of(name), mode) << "umask " << mask;
    }
    // Under this mask a new file would get 0600, so finding 0751 afterwards shows that the mode
    // came from the old file and was not masked.
    umask(077);
    ScratchDir::write_file("old", "old");
    ASSERT_EQ(chmod("old", 0751), 0);
    OutputFile out;
    ASSERT_TRUE(out.create("old"));
    out.write("new");
    ASSERT_TRUE(out.close());
    EXPECT_EQ(mode_of("old"), 0751u);
    EXPECT_EQ(ScratchDir::read_file("old"), "new");
    umask(saved);
}

TEST(OutputFile, FailedWriteKeepsTheOldFile) {
    ScratchDir dir;
    ScratchDir::write_file("out", "old content\n");
    const int status = in_child([] {
        // A file size limit makes the write fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        // Far below one buffer, so the very first buffer written runs into the limit.
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        OutputFile out;
        if (!out.create("out")) return 10;
        out.write(std::string(kBuffer * 2, 'n'));
        const bool closed = out.close();
        return closed ? 11 : out.error() == EFBIG ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ScratchDir::read_file("out"), "old content\n");
    EXPECT_EQ(dir.listing(), "out\n");
}

TEST(OutputFile, UnwritableExistingFileFails) {
    ScratchDir dir;
    ScratchDir::write_file("ro", "old content\n");
    ASSERT_EQ(chmod("ro", 0444), 0);
    // The directory is open to everyone, so the refusal can come only from the mode of the file
    // itself. Replacing a file by renaming needs write permission on the directory alone and would
    // otherwise succeed.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const int status = in_child([] {
        // As root every file is writable; try as an ordinary user.
        if (geteuid() == 0 && setuid(65534) != 0) return 20;
        OutputFile out;
        // The refusal may come from create or from close; either way the error must be EACCES.
        if (out.create("ro")) {
            out.write("new");
            if (out.close()) return 21;
        }
        return out.error() == EACCES ? 0 : 22;
    });
    if (status == 20) GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ScratchDir::read_file("ro"), "old content\n");
    EXPECT_EQ(dir.listing(), "ro\n");
}

TEST(OutputFile, AbandonAndDestructionKeepTheOldFile) {
    ScratchDir dir;
    ScratchDir::write_file("a", "old a");
    ScratchDir::write_file("b", "old b");
    OutputFile out;
    ASSERT_TRUE(out.create("a"));
    out.write("new");
    EXPECT_NE(dir.listing(), "a\nb\n");  // the temporary exists meanwhile
    out.abandon();
    EXPECT_EQ(dir.listing(), "a\nb\n");
    {
        OutputFile dropped;
        // Goes out of scope without close or abandon, so the destructor alone has to stop the
        // writing and remove the temporary.
        ASSERT_TRUE(dropped.create("b"));
        dropped.write(random_text(5 * kBuffer, 6));  // with its helper running
    }
    EXPECT_EQ(ScratchDir::read_file("a"), "old a");
    EXPECT_EQ(ScratchDir::read_file("b"), "old b");
    EXPECT_EQ(dir.listing(), "a\nb\n");
}

TEST(OutputFile, SpecialTargetsAreWrittenInPlace) {
    ScratchDir dir;
    // A device.
    OutputFile null;
    ASSERT_TRUE(null.create("/dev/null"));
    null.write(std::string(kBuffer + 1, 'x'));
    EXPECT_TRUE(null.close());
    struct stat st {};
    // Had the output been put in place by renaming, the name would now be a regular file instead
    // of a character device.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // A device that fails every write: the failure is found at close.
    OutputFile full;
    ASSERT_TRUE(full.create("/dev/full"));
    // One byte stays in the buffer, so the device sees its first write during close.
    full.write("x");
    EXPECT_FALSE(full.close());
    EXPECT_EQ(full.error(), ENOSPC);
    // A symbolic link: the file it points to gets the content.
    ScratchDir::write_file("real", "old");
    ASSERT_EQ(symlink("real", "link"), 0);
    OutputFile link;
    ASSERT_TRUE(link.create("link"));
    link.write("new");
    ASSERT_TRUE(link.close());
    EXPECT_EQ(ScratchDir::read_file("real"), "new");
    struct stat lst {};
    // lstat looks at the link itself, where stat would follow it; the link must survive and not be
    // replaced by a regular file.
    ASSERT_EQ(lstat("link", &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(dir.listing(), "link\nreal\n");
}

TEST(OutputFile, TargetsThatCannotBeCreated) {
    ScratchDir dir;
    ASSERT_EQ(mkdir("sub", 0755), 0);
    for (const char* name : {"sub", "missing-dir/f"}) {
        // A failed create leaves an object that can still be used: later writes are dropped, and
        // close reports failure again.
        OutputFile out;
        EXPECT_FALSE(out.create(name)) << name;
        EXPECT_NE(out.error(), 0) << name;
        out.write("lost");  // harmless
        EXPECT_FALSE(out.close()) << name;
    }
    EXPECT_EQ(dir.listing(), "sub\n");
}

TEST(OutputFile, ReadingAndWritingTheSameName) {
    // The reader keeps the old content whole, even when the writer puts
    // the new file in place before the reader is done.
    ScratchDir dir;
    std::string old;
    // At least two buffers long, so the reader cannot have the whole file in one buffer when the
    // name is replaced.
    for (int i = 0; old.size() < 2 * kBuffer; ++i) old += std::to_string(i % 256) + "\n";
    ScratchDir::write_file("NEWFILE.$$$", old);
    InputFile in;
    ASSERT_TRUE(in.open("NEWFILE.$$$"));
    OutputFile out;
    ASSERT_TRUE(out.create("NEWFILE.$$$"));
    std::string copied;
    // At most four bytes per number, so these 1000 reads cover under 4000 bytes and leave most of
    // the file unread at the time of the replacement.
    for (int i = 0; i < 1000; ++i) copied += std::to_string(in.read_number()) + "\n";
    out.write("TXT\n");
    ASSERT_TRUE(out.close());
    EXPECT_EQ(ScratchDir::read_file("NEWFILE.$$$"), "TXT\n");
    while (!in.at_end()) copied += std::to_string(in.read_number()) + "\n";
    // The old file was written as plain decimals with LF ends, so numbers turned back into text
    // must match it byte for byte.
    EXPECT_EQ(copied, old);
    EXPECT_EQ(dir.listing(), "NEWFILE.$$$\n");
}

}  // namespace
}  // namespace lyn
