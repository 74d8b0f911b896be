#include "formats/intermediate_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace lyn {
namespace {

// The rule the scanners shortcut: 1 to 4 decimal digits, then an LF.
bool reference_plain(const std::string& text, std::size_t at, unsigned& value, std::size_t& length) {
    std::size_t n = 0;
    value = 0;
    while (at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9' && n < 5) {
        value = value * 10 + static_cast<unsigned>(text[at + n] - '0');
        ++n;
    }
    length = n + 1;
    return n >= 1 && n <= 4 && at + n < text.size() && text[at + n] == '\n';
}

TEST(ValueLines, SingleLines) {
    struct Case {
        const char* text;
        unsigned taken;
        unsigned value;
    };
    const Case cases[] = {
        {"0\n", 2, 0},     {"7\n", 2, 7},     {"65\n", 3, 65}, {"241\n", 4, 241}, {"9999\n", 5, 9999},
        {"0065\n", 5, 65}, {"12345\n", 0, 0}, {"\n", 0, 0},    {"65\r\n", 0, 0},  {" 65\n", 0, 0},
        {"+5\n", 0, 0},    {"6a\n", 0, 0},    {"/\n", 0, 0},   {":\n", 0, 0},     {"\xB5\n", 0, 0},
        {"9\xFA\n", 0, 0}, {"65", 0, 0},
    };
    for (const Case& c : cases) {
        char buffer[16] = {};
        std::memcpy(buffer, c.text, std::strlen(c.text));
        unsigned value = 12345;
        EXPECT_EQ(scan_value_line(buffer, value), c.taken) << c.text;
        if (c.taken != 0) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Random runs of plain lines with every other form mixed in, long enough to
// cross many 64-byte windows: both scanners stop exactly where the rule
// says and take every line before it as the rule reads it.
TEST(ValueLines, ScannersAgreeWithTheRule) {
    const std::vector<std::string> plain = {"97\n", "65\n", "1\n", "241\n", "80\n", "0\n", "9999\n", "255\n"};
    const std::vector<std::string> other = {"0065\n", "\n", "12345\n", "97\r\n", " 1\n", "x\n", "\xB5\n"};
    std::mt19937 random(7);
    std::size_t grouped = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int lines = static_cast<int>(random() % 200);
        for (int i = 0; i < lines; ++i) {
            const bool odd = random() % 50 == 0;
            const auto& forms = odd ? other : plain;
            text += forms[random() % forms.size()];
        }
        const std::size_t size = text.size();
        text += std::string(80, 'z');               // readable bytes past the end
        const char* last = text.data() + size + 8;  // every line has 8 bytes from its start

        // Reference: the plain lines in front, and where each begins.
        std::vector<unsigned> values;
        std::vector<std::size_t> starts;
        std::size_t at = 0;
        unsigned value = 0;
        std::size_t length = 0;
        while (at < size && reference_plain(text, at, value, length)) {
            values.push_back(value);
            starts.push_back(at);
            at += length;
        }

        std::vector<unsigned> seen;
        const char* stop = scan_plain_lines(text.data(), last, [&](unsigned v, const char* start) {
            EXPECT_EQ(static_cast<std::size_t>(start - text.data()), starts[seen.size()]);
            seen.push_back(v);
            return true;
        });
        EXPECT_EQ(seen, values);
        EXPECT_EQ(static_cast<std::size_t>(stop - text.data()), at);

        // Groups: the digits padded with blanks, for the lines in front that
        // have no leading zero; never a line the rule does not take.
        std::size_t taken = 0;
        std::vector<std::string> groups;
        const char* group_stop = scan_plain_groups(text.data(), last, 1u << 20, taken, [&](std::uint32_t g) {
            char out[4];
            store4(out, g);
            groups.emplace_back(out, 4);
        });
        ASSERT_EQ(groups.size(), taken);
        grouped += taken;
        ASSERT_LE(taken, values.size());
        for (std::size_t i = 0; i < taken; ++i) {
            std::string expected = std::to_string(values[i]);
            expected.resize(4, ' ');
            EXPECT_EQ(groups[i], expected);
            EXPECT_FALSE(text[starts[i]] == '0' && text[starts[i] + 1] != '\n') << "a leading zero";
        }
        EXPECT_EQ(static_cast<std::size_t>(group_stop - text.data()),
                  taken < starts.size() ? starts[taken] : at);
    }
    EXPECT_GT(grouped, 10000u);  // the window path did run
}

}  // namespace
}  // namespace lyn
