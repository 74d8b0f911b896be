// Everyday screens through the real program: its texts in the locale's
// character set, the progress beside the spinner of a step through a large
// file, and a window resized in the middle of such a step.
#include <algorithm>
#include <map>
#include <regex>
#include <vector>

#include "e2e/harness.h"

namespace lyn::e2e {
namespace {

// "Hej" enciphered with the key "k", as an armour of a typed message.
std::string hej_armour() { return armour("ID0", "97  68  65  79  65  66  \n"); }

TEST(EverydayScreens, DanishLettersFollowTheLocale) {
    struct Case {
        const char* lang;
        std::string reading;
        std::string done;
    };
    const Case cases[] = {
        {"C.UTF-8", "Indl\xC3\xA6ser kodet fil:", "Dekodning f\xC3\xA6rdig. Tryk en tast"},
        // Where the character set is neither UTF-8 nor ISO-8859-1, these keep
        // the bytes earlier versions wrote.
        {"C", "Indl\xE6ser kodet fil:", "Dekodning f\x91rdig. Tryk en tast"},
    };
    for (const Case& c : cases) {
        WorkDir dir;
        dir.write("KODET.TXT", hej_armour());
        Launch launch = launch_in(dir, {"DEKOD"});
        launch.lang = c.lang;
        PtySession p(launch);
        ASSERT_TRUE(p.wait_screen("Idtast Kode: ")) << c.lang << p.describe();
        p.send("k\r");
        ASSERT_TRUE(p.wait_raw(c.done + "\r\n")) << c.lang << p.describe();
        EXPECT_NE(p.raw().find(c.reading + "\r\n"), std::string::npos) << c.lang;
        EXPECT_TRUE(p.screen().contains("Hej")) << c.lang << p.describe();
        p.send(" ");
        EXPECT_EQ(p.wait_exit(), exited(0)) << c.lang << p.describe();
    }
    // Any other Danish letter is spelled in ASCII there, so that a C locale
    // over a UTF-8 terminal shows no replacement characters.
    {
        WorkDir dir;
        Launch launch = launch_in(dir);
        launch.lang = "C";
        PtySession p(launch);
        E2E_AT_MENU(p);
        EXPECT_EQ(p.row(10), "8. Staerk kryptering: fra") << p.describe();
        EXPECT_EQ(std::count_if(p.raw().begin(), p.raw().end(), [](char c) { return (c & 0x80) != 0; }), 0);
        p.send("7");
        EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    }
    // On a UTF-8 screen the letters show as letters.
    WorkDir dir;
    dir.write("KODET.TXT", hej_armour());
    PtySession p(launch_in(dir, {"DEKOD"}));
    ASSERT_TRUE(p.wait_screen("Idtast Kode: ")) << p.describe();
    p.send("k\r");
    ASSERT_TRUE(p.wait_screen("Dekodning f\xC3\xA6rdig. Tryk en tast")) << p.describe();
    EXPECT_TRUE(p.screen().contains("Indl\xC3\xA6ser kodet fil:")) << p.describe();
}

// Every percentage drawn, in order, by the spinner column it belongs to:
// "ESC [ c G" and then four cells, right-aligned digits and "%".
std::map<int, std::vector<int>> percentages(const std::string& raw) {
    static const std::regex drawn("\x1b\\[([0-9]+)G *([0-9]{1,3})%");
    std::map<int, std::vector<int>> out;
    for (auto it = std::sregex_iterator(raw.begin(), raw.end(), drawn); it != std::sregex_iterator(); ++it)
        out[std::stoi((*it)[1]) - 2].push_back(std::stoi((*it)[2]));
    return out;
}

// Each step's numbers rise, are drawn only when they change, stay below
// 100 until the step ends and end at 100.
void expect_progress(const std::map<int, std::vector<int>>& drawn, int column) {
    const auto it = drawn.find(column);
    ASSERT_NE(it, drawn.end()) << "no progress at column " << column;
    const std::vector<int>& p = it->second;
    ASSERT_GE(p.size(), 2u) << column;
    for (std::size_t i = 1; i < p.size(); ++i) EXPECT_LT(p[i - 1], p[i]) << column;
    EXPECT_EQ(p.back(), 100) << column;
    EXPECT_LE(p[p.size() - 2], 99) << column;
}

TEST(EverydayScreens, StepsThroughLargeFilesShowTheirProgress) {
    WorkDir dir;
    dir.write("big.bin", random_bytes(1024 * 1024, 7));
    {
        PtySession p(launch_in(dir, {"KODFIL", "key", "big.bin"}));
        ASSERT_EQ(p.wait_exit(Millis(120000)), exited(0)) << p.describe();
        const auto drawn = percentages(p.raw());
        expect_progress(drawn, 9);   // "Koder : ", through the 1 MiB input
        expect_progress(drawn, 11);  // "Genkoder: ", through NEWFILE.$$$
        const std::regex label_row("(Koder : |Genkoder: )[-/|\\\\] 100%");
        int rows = 0;
        for (int r = 1; r <= p.screen().rows(); ++r) rows += std::regex_match(p.row(r), label_row) ? 1 : 0;
        EXPECT_EQ(rows, 2) << p.describe();
    }
    {
        PtySession p(launch_in(dir, {"DEKODFIL", "key", "back.bin"}));
        ASSERT_EQ(p.wait_exit(Millis(120000)), exited(0)) << p.describe();
        const auto drawn = percentages(p.raw());
        expect_progress(drawn, 21);  // "Indlæser kodet fil:", through KODET.TXT
        expect_progress(drawn, 11);  // "Dekoder : ", through NEWFILE.$$$
        EXPECT_EQ(dir.read("back.bin"), dir.read("big.bin"));
    }
    // Below 1 MiB, and on a terminal without escape sequences: the spinner
    // alone, as before.
    dir.write("small.bin", random_bytes(1024 * 1024 - 1, 8));
    {
        PtySession p(launch_in(dir, {"KODFIL", "key", "small.bin"}));
        ASSERT_EQ(p.wait_exit(Millis(120000)), exited(0)) << p.describe();
        const auto drawn = percentages(p.raw());
        EXPECT_EQ(drawn.count(9), 0u);
        expect_progress(drawn, 11);  // its NEWFILE.$$$ is over 1 MiB
    }
    {
        Launch dumb = launch_in(dir, {"KODFIL", "key", "big.bin"});
        dumb.term = "dumb";
        PtySession p(dumb);
        ASSERT_EQ(p.wait_exit(Millis(120000)), exited(0)) << p.describe();
        EXPECT_EQ(p.raw().find('%'), std::string::npos);
        EXPECT_EQ(p.raw().find('\x1b'), std::string::npos);
    }
}

// A window made smaller and then larger while the file encoder runs: the
// terminal scrolls rows off the top, then takes them back and moves the
// cursor down. The marks and percentages stay on their labels' rows.
TEST(EverydayScreens, ResizedWindowKeepsTheSpinnerOnItsLabelsRow) {
    WorkDir dir;
    dir.write("big.bin", random_bytes(16 * 1024 * 1024, 9));
    Launch launch = launch_in(dir, {"KODFIL", "key", "big.bin"});
    launch.columns = 80;
    launch.rows = 24;
    std::vector<std::string> earlier;
    for (int i = 1; i <= 18; ++i) {
        earlier.push_back("earlier line " + std::to_string(i));
        launch.earlier_output += earlier.back() + "\r\n";
    }
    PtySession p(launch);
    const auto progress_on = [&](std::string_view label) {
        return p.wait_until([&] {
            for (int r = 1; r <= p.screen().rows(); ++r)
                if (p.row(r).starts_with(label) && p.row(r).find('%') != std::string::npos) return true;
            return false;
        });
    };
    ASSERT_TRUE(progress_on("Koder : ")) << p.describe();
    p.resize(60, 12);
    ASSERT_TRUE(p.wait_raw_count("%", p.count_raw("%") + 2)) << p.describe();
    p.resize(100, 30);
    ASSERT_TRUE(progress_on("Genkoder: ")) << p.describe();
    ASSERT_EQ(p.wait_exit(Millis(120000)), exited(0)) << p.describe();

    // Every row is an earlier line as it was, the prompt-free start line, a
    // label with its mark and progress, or empty.
    const std::regex label_row("(Koder : |Genkoder: )([-/|\\\\]( +[0-9]{1,3}%)?)?");
    for (int r = 1; r <= p.screen().rows(); ++r) {
        const std::string row = p.row(r);
        const bool known = row.empty() || row == "Koder Fil " || std::regex_match(row, label_row) ||
                           std::find(earlier.begin(), earlier.end(), row) != earlier.end();
        EXPECT_TRUE(known) << "row " << r << ": " << row << "\n" << p.describe();
    }
    EXPECT_TRUE(p.screen().contains("Koder : ")) << p.describe();
    EXPECT_TRUE(p.screen().contains("Genkoder: ")) << p.describe();
}

}  // namespace
}  // namespace lyn::e2e
