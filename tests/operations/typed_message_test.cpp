// The store of a typed message: what goes in comes back less what was taken
// back, across the window's start, the blocks written out and the store's
// own memory, and its memory stays flat however long the message grows.
#include "operations/typed_message.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"

namespace lyn {
namespace {

constexpr std::size_t kBlock = TypedMessage::kBlock;

char byte_at(std::uint64_t i) { return static_cast<char>(i % 251 == 0 ? 10 : 'a' + (i * 7 + i / 13) % 26); }

std::string read_all(TypedMessage& message, std::uint64_t from = 0) {
    std::string out;
    EXPECT_TRUE(message.read_from(from, [&](std::string_view piece) { out.append(piece); }));
    return out;
}

// Takes back `n` bytes as the erase key does, at most a character at a time.
void take_back(TypedMessage& message, std::string& model, std::size_t n) {
    while (n > 0) {
        const std::size_t step = n < 3 ? n : 3;
        const std::string_view tail = message.tail(TypedMessage::kLongestCharacter);
        ASSERT_EQ(tail, std::string_view(model).substr(model.size() - tail.size()));
        message.drop(step);
        model.resize(model.size() - step);
        n -= step;
    }
}

TEST(TypedMessage, GivesBackWhatWasTypedLessWhatWasTakenBack) {
    test::ScratchDir dir;
    TypedMessage message(AT_FDCWD);
    std::string model;
    EXPECT_TRUE(message.tail(4).empty());
    const auto type = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = byte_at(model.size() * 3 + i);
            ASSERT_TRUE(message.append(std::string_view(&c, 1)));
            model += c;
        }
    };
    // Across the window's start, then back and forth around a block's edge
    // (each crossing writes a block out or brings it back).
    type(2 * kBlock + 10);
    take_back(message, model, kBlock + 20);
    for (int i = 0; i < 5; ++i) {
        type(30);
        take_back(message, model, 40);
    }
    EXPECT_EQ(message.size(), model.size());
    EXPECT_TRUE(read_all(message) == model);

    // Past the store's own MiB into its file, and back across both.
    type(PrivateStore::kInMemory + 5 * kBlock);
    take_back(message, model, 4 * kBlock + 7);
    type(kBlock / 2);
    take_back(message, model, 3 * kBlock);
    EXPECT_EQ(message.size(), model.size());
    EXPECT_TRUE(read_all(message) == model);
    EXPECT_TRUE(read_all(message, kBlock + 5) == model.substr(kBlock + 5));
    EXPECT_TRUE(read_all(message, model.size() - 3) == model.substr(model.size() - 3));

    // Where a line starts: in the window, in a block written out, or at 0.
    for (const std::uint64_t end :
         {model.size(), model.size() - kBlock - 1, std::size_t{250}, std::size_t{0}}) {
        const std::size_t lf = end == 0 ? std::string::npos : model.rfind('\n', end - 1);
        EXPECT_EQ(message.line_start(end), lf == std::string::npos ? 0 : lf + 1) << end;
    }

    // Everything taken back: the message is empty and takes bytes again.
    take_back(message, model, model.size());
    EXPECT_TRUE(message.empty());
    EXPECT_TRUE(message.tail(4).empty());
    type(5);
    EXPECT_EQ(read_all(message), model);
    EXPECT_EQ(message.error(), 0);
}

TEST(TypedMessage, NoLineEndMeansTheLineStartsTheMessage) {
    test::ScratchDir dir;
    TypedMessage message(AT_FDCWD);
    const std::string line(3 * kBlock + 17, 'x');
    ASSERT_TRUE(message.append(line));
    EXPECT_EQ(message.line_start(message.size()), 0u);
    ASSERT_TRUE(message.append("\nab"));
    EXPECT_EQ(message.line_start(message.size()), line.size() + 1);
    EXPECT_EQ(message.line_start(line.size()), 0u);
}

TEST(TypedMessage, AFailureToWriteOutIsKept) {
    TypedMessage message(-1);  // no directory to write blocks into
    const std::string piece(4096, 'x');
    bool kept = true;
    while (kept && message.size() < 2 * PrivateStore::kInMemory) kept = message.append(piece);
    EXPECT_FALSE(kept);
    EXPECT_NE(message.error(), 0);
    EXPECT_FALSE(message.append("y"));
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(TypedMessage, MemoryStaysFlat) {
    test::ScratchDir dir;
    TypedMessage message(AT_FDCWD);
    constexpr std::uint64_t kSize = std::uint64_t{48} << 20;
    std::string piece(4096, '\0');
    ASSERT_TRUE(message.append("start"));
    const long before = resident_kib();
    ASSERT_GT(before, 0);
    for (std::uint64_t at = 0; at < kSize; at += piece.size()) {
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = byte_at(at + i);
        ASSERT_TRUE(message.append(piece));
    }
    // Taking back across a few blocks and reading the whole back through
    // costs no more.
    for (int i = 0; i < 3 * static_cast<int>(kBlock); ++i) {
        ASSERT_EQ(message.tail(1).size(), 1u);
        message.drop(1);
    }
    std::uint64_t at = 0;
    bool same = true;
    ASSERT_TRUE(message.read_from(5, [&](std::string_view p) {
        for (const char c : p) same = same && c == byte_at(at++);
    }));
    EXPECT_TRUE(same);
    EXPECT_EQ(at, kSize - 3 * kBlock);
    // The store's MiB, the window and a block or two (a few times that
    // under the sanitizers, whose shadow memory follows what is touched):
    // far less than the message of 48 MiB.
    EXPECT_LT(resident_kib() - before, static_cast<long>(kSize / 1024 / 3));
}

}  // namespace
}  // namespace lyn
