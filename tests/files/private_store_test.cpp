// The store that keeps what was checked where only this run can reach it:
// the first MiB in memory, the rest in a file without a name.
#include "files/private_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>

#include "support/scratch_dir.h"

namespace lyn {
namespace {

// i * 7 alone repeats every 256 bytes; the slowly growing i / 251 makes bytes 256 apart differ
// (s[0] is 0, s[256] is 1793 mod 256 = 1), so a block stored at the wrong offset shows up.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

std::string read_back(PrivateStore& store, std::uint64_t from = 0) {
    std::string out;
    EXPECT_TRUE(store.read_all([&](std::string_view piece) { out.append(piece); }, from));
    return out;
}

TEST(PrivateStore, KeepsWhatIsAppendedAcrossTheMemoryBoundaryAndNamesNoFile) {
    test::ScratchDir dir;
    const std::string all = pattern(PrivateStore::kInMemory + 123457);
    // Pieces of 7 and 4093 bytes do not divide 1 MiB, so one append straddles the boundary; a
    // piece of 1 MiB ends exactly on it.
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4093}, std::size_t{1} << 20}) {
        PrivateStore store(AT_FDCWD);
        for (std::size_t at = 0; at < all.size(); at += piece)
            ASSERT_TRUE(store.append(std::string_view(all).substr(at, piece)));
        EXPECT_EQ(store.size(), all.size());
        EXPECT_EQ(read_back(store), all) << piece;
        // Starts three bytes before the boundary, so one read has to join the end of memory to the
        // spill.
        EXPECT_EQ(read_back(store, PrivateStore::kInMemory - 3), all.substr(PrivateStore::kInMemory - 3));
        // Looked at while the store is still alive, so a named file that only its destructor
        // removed would be seen.
        EXPECT_EQ(dir.listing(), "") << "the spilled part has no name";
    }
}

TEST(PrivateStore, CutsBackInMemoryAndInTheSpill) {
    test::ScratchDir dir;
    const std::string all = pattern(PrivateStore::kInMemory + 5000);
    // Nothing kept, a cut inside memory, one exactly at the boundary, one a byte into the spill,
    // and a cut that drops nothing.
    for (const std::uint64_t keep :
         {std::uint64_t{0}, std::uint64_t{17}, std::uint64_t{PrivateStore::kInMemory},
          std::uint64_t{PrivateStore::kInMemory + 1}, std::uint64_t{all.size()}}) {
        PrivateStore store(AT_FDCWD);
        ASSERT_TRUE(store.append(all));
        ASSERT_TRUE(store.cut(keep));
        EXPECT_EQ(store.size(), keep);
        // The new bytes must land at the cut, not at the old end.
        ASSERT_TRUE(store.append("tail"));
        EXPECT_EQ(read_back(store), all.substr(0, keep) + "tail") << keep;
        char last[4] = {};
        ASSERT_TRUE(store.read_at(keep, last, 4));
        EXPECT_EQ(std::string(last, 4), "tail");
    }
}

TEST(PrivateStore, ReadsOutsideItsBytesAreRefused) {
    test::ScratchDir dir;
    PrivateStore store(AT_FDCWD);
    ASSERT_TRUE(store.append("abc"));
    char out[4] = {};
    // Bytes 1 to 3 are asked for but only 0 to 2 exist: one byte too many refuses the whole read.
    EXPECT_FALSE(store.read_at(1, out, 3));
    EXPECT_NE(store.error(), 0);
}

}  // namespace
}  // namespace lyn
