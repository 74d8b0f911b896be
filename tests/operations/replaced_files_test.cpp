// A file that an operation replaces has its writeback started before it
// takes the name: right after the operation, none of its blocks is still
// waiting for the file system to allocate it. Checked where the file system
// shows such blocks (ext4).
#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "operations/file_codec.h"
#include "support/operation_fixture.h"

namespace lyn {
namespace {

// How many of the file's extents are still delayed allocations; -1 when the
// file system cannot tell.
int delayed_extents(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    constexpr unsigned kExtents = 256;
    std::vector<std::uint8_t> room(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(room.data());
    int delayed = 0;
    for (std::uint64_t start = 0;;) {
        *map = fiemap{};
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET;
        map->fm_extent_count = kExtents;  // no FIEMAP_FLAG_SYNC: what is there now
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            ::close(fd);
            return -1;
        }
        if (map->fm_mapped_extents == 0) break;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            if (e.fe_flags & FIEMAP_EXTENT_DELALLOC) ++delayed;
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST);
            start = e.fe_logical + e.fe_length;
        }
        if (last) break;
    }
    ::close(fd);
    return delayed;
}

class ReplacedFilesTest : public test::OperationTest {};

TEST_F(ReplacedFilesTest, WritebackStartsBeforeTheNameChanges) {
    struct statfs fs {};
    ASSERT_EQ(statfs(".", &fs), 0);
    if (fs.f_type != EXT4_SUPER_MAGIC)
        GTEST_SKIP() << "the scratch directory is not on ext4, whose delayed allocation this checks";

    // 2 MiB of input give a KODET.TXT of 16 MiB; both it and NEWFILE.$$$
    // replace files of their name.
    std::string input(2 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 131 + i / 977);
    write("big.bin", input);
    write(test::kNew, "old\n");
    write(test::kArmour, "old\n");
    ::sync();
    ASSERT_EQ(KODFIL(console, "key", "big.bin"), Outcome::done);
    ASSERT_GE(read(test::kArmour).size(), std::size_t{16} << 20);
    EXPECT_EQ(delayed_extents(test::kArmour), 0);
    EXPECT_EQ(delayed_extents(test::kNew), 0);

    // A file written where none stood needs no early writeback.
    MemoryConsole again;
    ASSERT_EQ(DEKODFIL(again, "key", "new.out"), Outcome::done);
    EXPECT_EQ(read("new.out"), input);
}

}  // namespace
}  // namespace lyn
