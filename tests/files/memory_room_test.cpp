// The memory room: each source read from a made-up /proc and /sys tree
// (control groups of both versions, nested, "max", unreadable files), and
// the process's own address-space and data limits turning the answer.
#include "files/memory_room.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

#include "support/in_child.h"
#include "support/scratch_dir.h"

namespace lyn {
namespace {

// The 64-bit type keeps products such as 1024 * kMiB in 64-bit arithmetic.
constexpr std::uint64_t kMiB = 1 << 20;

// Looks at the soft limits alone, since those are the ones in force. A failed getrlimit counts as
// a limit, so the caller skips its exact comparisons rather than trust an unknown state.
bool process_has_memory_limits() {
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return true;
    }
    return false;
}

TEST(MemoryRoom, EachSourceOfAMadeUpTree) {
    // The table expects exact numbers, and a finite limit of this process could make the answer
    // smaller than what the tree gives.
    if (process_has_memory_limits()) GTEST_SKIP() << "this process has an address-space or data limit";
    using Files = std::vector<std::pair<std::string, std::string>>;
    const std::string v2 = "/sys/fs/cgroup";
    const std::string v1 = "/sys/fs/cgroup/memory";
    struct Case {
        const char* what;
        Files files;
        std::uint64_t room;
    };
    // 1000 kB counts as 1000 * 1024 = 1024000 bytes. In the nested case /a leaves 300000 - 100000
    // = 200000, less than the root's 900000, so the tightest ancestor decides. Use above the limit
    // gives 0, not a wrapped unsigned difference, and a limit without a readable use counts whole,
    // as with 4096.
    const std::vector<Case> cases = {
        {"nothing readable", {}, kNoMemoryLimit},
        {"available memory", {{"/proc/meminfo", "MemTotal: 9000 kB\nMemAvailable:    1000 kB\n"}}, 1024000},
        {"available memory missing", {{"/proc/meminfo", "MemTotal: 9000 kB\n"}}, kNoMemoryLimit},
        {"version 2, limit less use",
         {{"/proc/self/cgroup", "0::/a\n"},
          {v2 + "/a/memory.max", "5000000\n"},
          {v2 + "/a/memory.current", "1000\n"}},
         4999000},
        {"version 2, max means none",
         {{"/proc/self/cgroup", "0::/a\n"},
          {v2 + "/a/memory.max", "max\n"},
          {v2 + "/a/memory.current", "1000\n"}},
         kNoMemoryLimit},
        {"version 2, a group above limits",
         {{"/proc/self/cgroup", "0::/a/b\n"},
          {v2 + "/a/b/memory.max", "max\n"},
          {v2 + "/a/memory.max", "300000\n"},
          {v2 + "/a/memory.current", "100000\n"},
          {v2 + "/memory.max", "900000\n"}},
         200000},
        {"version 2, the namespace's root",
         {{"/proc/self/cgroup", "0::/\n"}, {v2 + "/memory.max", "4096\n"}},
         4096},
        {"version 2, use above the limit",
         {{"/proc/self/cgroup", "0::/a\n"},
          {v2 + "/a/memory.max", "100\n"},
          {v2 + "/a/memory.current", "200\n"}},
         0},
        {"version 1 memory controller",
         {{"/proc/self/cgroup", "5:cpu:/x\n4:memory:/x\n0::/\n"},
          {v1 + "/x/memory.limit_in_bytes", "8000000\n"},
          {v1 + "/x/memory.usage_in_bytes", "3000000\n"},
          {v1 + "/memory.limit_in_bytes", "9223372036854771712\n"}},
         5000000},
        {"the least of all",
         {{"/proc/meminfo", "MemAvailable: 2 kB\n"},
          {"/proc/self/cgroup", "0::/a\n"},
          {v2 + "/a/memory.max", "5000000\n"}},
         2048},
        {"garbage",
         {{"/proc/meminfo", "MemAvailable: lots\n"}, {"/proc/self/cgroup", "nonsense"}},
         kNoMemoryLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, so that files of an earlier case cannot lend it a limit.
        test::ScratchDir dir;
        for (const auto& [name, text] : c.files) {
            // The names begin with a slash, so they are appended as text; the path operator /
            // would drop the scratch directory and lead to the real /proc.
            const std::filesystem::path path = dir.path() + name;
            std::filesystem::create_directories(path.parent_path());
            // The temporary stream closes at the end of this statement, so the text is in the file
            // before memory_room reads it.
            std::ofstream(path) << text;
        }
        EXPECT_EQ(memory_room(dir.path()), c.room);
    }
}

TEST(MemoryRoom, ResourceLimitsTurnTheAnswer) {
    if (memory_room() < 1024 * kMiB) GTEST_SKIP() << "this machine has less than 1 GiB to spare";
    EXPECT_TRUE(memory_fits(256 * kMiB));
    for (const auto& [resource, field] : {std::pair{RLIMIT_AS, "VmSize"}, std::pair{RLIMIT_DATA, "VmData"}}) {
        SCOPED_TRACE(field);
        // The limit is set in a child so that it ends with the child and does not bind the tests
        // that follow.
        const int status = test::in_child([resource = resource, field = field] {
            // Present use plus 128 MiB: 8 KiB more must fit and 256 MiB must not, however large
            // the child already is.
            const rlimit limit{test::status_bytes(field) + 128 * kMiB, RLIM_INFINITY};
            if (setrlimit(resource, &limit) != 0) return 10;
            if (!memory_fits(8 * 1024)) return 11;
            if (memory_fits(256 * kMiB)) return 12;
            // At most, not exactly, because the child may have grown since its size was read. The
            // codes 10 to 13 tell which step failed.
            return memory_room() <= 128 * kMiB ? 0 : 13;
        });
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
}  // namespace lyn
