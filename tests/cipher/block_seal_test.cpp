// The blocks a run writes out for itself: they come back only whole,
// unchanged, under their own number and with the run's own key, and what
// is written out shows nothing of the plain text.
#include "cipher/block_seal.h"

#include <gtest/gtest.h>

#include <string>

namespace lyn {
namespace {

// Checks that a block opens only with the number it was sealed under and by the BlockSeal object
// that sealed it. The helper sizes a buffer as the plain text plus kOverhead and lets seal fill
// it. The tests pass that buffer to open, which reports success as a bool and writes the plain
// text through a bare pointer, so the caller must provide the room first.
std::string sealed_block(BlockSeal& seal, std::uint64_t number, const std::string& plain) {
    std::string sealed(plain.size() + BlockSeal::kOverhead, '\0');
    seal.seal(number, plain, sealed.data());
    return sealed;
}

TEST(BlockSeal, OpensWhatItSealedUnderTheSameNumberOnly) {
    const std::string plain = "Vi ses i morgen klokken 10 ved broen. " + std::string(4000, 'x');
    BlockSeal seal;
    const std::string sealed = sealed_block(seal, 7, plain);
    EXPECT_EQ(sealed.find("Vi ses"), std::string::npos);
    EXPECT_NE(sealed_block(seal, 7, plain), sealed) << "each block has a header of its own";

    std::string opened(plain.size(), '\0');
    ASSERT_TRUE(seal.open(7, sealed, opened.data()));
    EXPECT_EQ(opened, plain);

    const std::string untouched(plain.size(), '\0');
    struct Case {
        const char* what;
        std::uint64_t number;
        std::string bytes;
    };
    std::string changed_header = sealed;
    changed_header[3] ^= 1;
    std::string changed_text = sealed;
    changed_text[100] ^= 0x40;
    std::string changed_end = sealed;
    changed_end.back() ^= 1;
    // The three edited copies each differ from the good block in a single bit, and the last case
    // is one byte shorter than a block without text.
    const Case cases[] = {
        {"another number", 8, sealed},
        {"a changed header", 7, changed_header},
        {"a changed byte", 7, changed_text},
        {"a changed authenticator", 7, changed_end},
        {"cut short", 7, sealed.substr(0, sealed.size() - 1)},
        {"shorter than the overhead", 7, sealed.substr(0, BlockSeal::kOverhead - 1)},
    };
    // The output buffer starts as zero bytes, so comparing it with `untouched` shows that a
    // refused block leaves no text behind.
    for (const Case& c : cases) {
        std::string out(plain.size(), '\0');
        EXPECT_FALSE(seal.open(c.number, c.bytes, out.data())) << c.what;
        EXPECT_EQ(out, untouched) << c.what;
    }
    // The number and bytes are the ones that opened above, so only the second object's key can
    // cause the refusal.
    BlockSeal another_run;
    std::string out(plain.size(), '\0');
    EXPECT_FALSE(another_run.open(7, sealed, out.data()));
}

TEST(BlockSeal, AnEmptyBlockIsABlockToo) {
    BlockSeal seal;
    const std::string sealed = sealed_block(seal, 0, "");
    EXPECT_EQ(sealed.size(), BlockSeal::kOverhead);
    char none = 0;
    EXPECT_TRUE(seal.open(0, sealed, &none));
}

}  // namespace
}  // namespace lyn
