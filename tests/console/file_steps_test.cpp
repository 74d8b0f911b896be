// The shared steps around an operation's files: the failure lines, and a
// stage's files committed in order or, after a failure, abandoned with the
// earlier files left as they were.
#include "console/file_steps.h"

#include <gtest/gtest.h>

#include "console/screen_idioms.h"
#include "support/memory_console.h"
#include "support/scratch_dir.h"

namespace lyn {
namespace {

using test::ScratchDir;

// Drives a FileStep over real files in a scratch directory, with its messages landing on an
// in-memory console. Outputs are written first and then committed by finish in the order they were
// created; one that fails there stops the commits after it. The tests therefore check the screen
// and the directory together.
TEST(FileStep, FailureLinesShowTheNameMadeSafe) {
    ScratchDir dir;
    MemoryConsole console;
    FileStep files(console);
    InputFile in;
    OutputFile out;
    EXPECT_FALSE(files.open(in, "a\x1b[2Jb.txt"));
    EXPECT_FALSE(files.create(out, "no-such-dir/KODET.TXT"));
    EXPECT_EQ(console.row(1), "a?[2Jb.txt Blev ikke Fundet!!");
    EXPECT_EQ(console.row(2), "no-such-dir/KODET.TXT kunne ikke skrives!!");
    // Each failure line ends with a line end, so two failures leave the cursor on row 3.
    EXPECT_EQ(console.cursor_row(), 3);
    console.type("xy");
    EXPECT_EQ(fail_after_key(console), Outcome::failed);
    EXPECT_EQ(console.keys_left(), 1u);
    EXPECT_EQ(dir.listing(), "");
}

TEST(FileStep, FinishCommitsEveryFileInOrder) {
    ScratchDir dir;
    ScratchDir::write_file("in", "input");
    ScratchDir::write_file("a", "old a");
    MemoryConsole console;
    FileStep files(console);
    InputFile in;
    OutputFile a;
    OutputFile b;
    ASSERT_TRUE(files.open(in, "in"));
    ASSERT_TRUE(files.create(a, "a"));
    ASSERT_TRUE(files.create(b, "b"));
    a.write("new a");
    b.write("new b");
    EXPECT_TRUE(files.inputs_read());
    EXPECT_TRUE(files.finish());
    EXPECT_EQ(ScratchDir::read_file("a"), "new a");
    EXPECT_EQ(ScratchDir::read_file("b"), "new b");
    EXPECT_EQ(dir.listing(), "a\nb\nin\n");
    EXPECT_EQ(console.transcript(), "");
}

TEST(FileStep, AFailedCommitAbandonsTheFilesAfterIt) {
    ScratchDir dir;
    ScratchDir::write_file("b", "old b");
    MemoryConsole console;
    FileStep files(console);
    OutputFile full;
    OutputFile b;
    // Opening /dev/full works but writing to it fails for lack of space, so create succeeds and
    // the error shows up in finish.
    ASSERT_TRUE(files.create(full, "/dev/full"));
    ASSERT_TRUE(files.create(b, "b"));
    full.write("lost");
    b.write("new b");
    EXPECT_FALSE(files.finish());
    EXPECT_EQ(console.row(1), "/dev/full kunne ikke skrives!!");
    // b was written in full, yet its old contents stay because it comes after the failed file.
    EXPECT_EQ(ScratchDir::read_file("b"), "old b");
    EXPECT_EQ(dir.listing(), "b\n");
}

}  // namespace
}  // namespace lyn
