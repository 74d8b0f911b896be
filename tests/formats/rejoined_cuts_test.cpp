/*
 * Checks how RejoinedCuts puts back together values that a line wrap cut in two, by feeding it
 * characters as a line reader would and comparing the values it hands on. Values come in pairs:
 * the first is 1 more than a multiple of 16, modulo 256, and the second lies from 65 to 80. At a
 * cut, the place in the pair and the values that follow decide between one value and two. The cuts
 * object carries its state from line to line, so finish must come last to release what still
 * waits.
 */
#include "formats/rejoined_cuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lyn {
namespace {

// The sink: RejoinedCuts hands each settled value to add, in reading order.
struct Values {
    std::vector<unsigned> values;
    void add(unsigned v) { values.push_back(v); }
};

// The reading of data lines made of digits and blanks.
std::vector<unsigned> rejoined(const std::vector<std::string>& lines) {
    Values sink;
    RejoinedCuts cuts;
    for (const std::string& line : lines) {
        bool body = false;
        bool last_digit = false;
        for (const char c : line) {
            last_digit = c >= '0' && c <= '9';
            if (last_digit) {
                // The second argument marks the first digit of a line, the only one that can
                // continue a value cut on an earlier line.
                cuts.digit(static_cast<unsigned>(c - '0'), !body);
                body = true;
            } else {
                cuts.other(sink);
            }
        }
        // Only a line that ends in a digit can have cut a value, so last_digit is passed on; a
        // trailing blank makes it false.
        if (body) cuts.line_end(last_digit, sink);  // a line without a body is skipped
    }
    cuts.finish(sink);
    return sink.values;
}

using V = std::vector<unsigned>;

TEST(RejoinedCuts, JoinsWhatTheWrapCut) {
    struct Case {
        std::vector<std::string> lines;
        V values;
        const char* what;
    };
    // For 1 and 77 with nothing but 70 after them, apart gives five values and leaves a pair half
    // filled, while together gives 17 65 177 70, so 177 wins. Without the 70, apart gives the even
    // count.
    const Case cases[] = {
        {{"17 65 3", "3 70"}, {17, 65, 33, 70}, "3 cannot stand first in a pair, 33 can"},
        {{"17 65 24", "1 70"}, {17, 65, 241, 70}, "24 cannot, 241 can"},
        {{"17 65 6", "5"}, {17, 65, 65}, "a second value cut"},
        {{"17 65", "17 70"}, {17, 65, 17, 70}, "6517 is above 255"},
        {{"17 65 3 ", "3 70"}, {17, 65, 3, 3, 70}, "a line ending in a blank is no cut"},
        {{"17 65 3", "  ", "", "  3 70"}, {17, 65, 33, 70}, "lines without a body between are skipped"},
        {{"17 65 0", "65 70"}, {17, 65, 65, 70}, "0 and 65 together are 065"},
        {{"1", "7", "65"}, {17, 65}, "a cut after a cut"},
        // 1 then 77 keep the pattern, and so does 177.
        {{"17 65 1", "77 70 33 66 49 67 81 68 97 69"},
         {17, 65, 177, 70, 33, 66, 49, 67, 81, 68, 97, 69},
         "the next 8 values keep the pattern only together"},
        {{"17 65 1", "77 17 66 33 67 49 68 81 69"},
         {17, 65, 1, 77, 17, 66, 33, 67, 49, 68, 81, 69},
         "the next 8 values keep the pattern only apart"},
        {{"17 65 1", "77 65 65 65 65 65 65 65 65"},
         {17, 65, 1, 77, 65, 65, 65, 65, 65, 65, 65, 65},
         "both ways keep it: apart"},
        {{"17 65 1", "77 70"}, {17, 65, 177, 70}, "the data end sooner: an even count together"},
        {{"17 65 1", "77"}, {17, 65, 1, 77}, "the data end sooner: an even count apart"},
        {{"17 65 1", "77 70 33 66", "49 67 81 68 97 69"},
         {17, 65, 177, 70, 33, 66, 49, 67, 81, 68, 97, 69},
         "the deciding values span lines"},
        {{"300 6", "5"}, {300, 65}, "a place counts what was handed on, wrong or not"},
    };
    for (const Case& c : cases) EXPECT_EQ(rejoined(c.lines), c.values) << c.what;
}

// Cut after cut in a long reading, as a hard wrap leaves them, every one
// waiting for the values that decide it: nothing is lost or held back.
TEST(RejoinedCuts, ManyWaitingCuts) {
    std::vector<std::string> lines;
    V expected;
    // Each round yields 12 values, an even number, so every round begins on the first value of a
    // pair. The 8 values after a cut reach into the next round's lines.
    for (int i = 0; i < 1000; ++i) {
        lines.push_back("17 65 33 66 49 67 81 68 1");
        lines.push_back("77 70 97 69");
        expected.insert(expected.end(), {17, 65, 33, 66, 49, 67, 81, 68, 177, 70, 97, 69});
    }
    EXPECT_EQ(rejoined(lines), expected);
}

}  // namespace
}  // namespace lyn
