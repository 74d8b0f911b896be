// Start-up: the menu screen, the menu keys, F1 and the author lines, the
// command-line keywords and the exit status, with a test double for the
// six operations.
#include "menu/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_console.h"
#include "support/menu_screen.h"

namespace lyn {
namespace {

// Records each call as "name" or "name(key,file)" and returns `result`. A
// call may also leave a mark on the screen, to show where it started.
class RecordingOperations final : public Operations {
public:
    explicit RecordingOperations(MemoryConsole& console) : console_(console) {}

    std::vector<std::string> calls;
    Outcome result = Outcome::done;

    // Sealed enciphering shows as "s:" before the call.
    Outcome lyndravel(bool sealed) override { return record(strong(sealed) + "lyndravel"); }
    Outcome delyndravel(bool sealed) override { return record(strong(sealed) + "delyndravel"); }
    Outcome kodfil(bool sealed, std::string_view key, const std::string& name) override {
        return record(strong(sealed) + "kodfil(" + std::string(key) + "," + name + ")");
    }
    Outcome dekodfil(bool sealed, std::string_view key, const std::string& name) override {
        return record(strong(sealed) + "dekodfil(" + std::string(key) + "," + name + ")");
    }
    Outcome makedata() override { return record("makedata"); }
    Outcome convdata() override { return record("convdata"); }

private:
    MemoryConsole& console_;
    static std::string strong(bool sealed) { return sealed ? "s:" : ""; }
    Outcome record(std::string call) {
        calls.push_back(std::move(call));
        console_.write("op\n");
        return result;
    }
};

using Calls = std::vector<std::string>;

void expect_menu(const MemoryConsole& console, bool strong = false) {
    for (int r = 1; r <= 13; ++r) EXPECT_EQ(console.row(r), test::menu_row(r, false, strong)) << "row " << r;
    EXPECT_EQ(console.cursor_column(), 1);
    EXPECT_EQ(console.screen().row(), 13);
}

struct Result {
    int status;
    Calls calls;
    int clears;
};

Result run_with(MemoryConsole& console, const std::string& keys, const std::vector<std::string>& args = {},
                Outcome result = Outcome::done) {
    RecordingOperations operations(console);
    operations.result = result;
    console.type(keys);
    const std::vector<std::string_view> words(args.begin(), args.end());
    const int status = run_program(console, operations, CommandLine::of(words));
    int clears = 0;
    for (std::size_t at = console.transcript().find("<clear>"); at != std::string::npos;
         at = console.transcript().find("<clear>", at + 1))
        ++clears;
    return {status, operations.calls, clears};
}

TEST(Menu, ScreenRowByRow) {
    MemoryConsole console;
    console.write("junk on the screen\nmore\n");
    const Result run = run_with(console, "");
    EXPECT_EQ(run.status, 0);  // end of input at the menu
    EXPECT_EQ(run.clears, 1);
    expect_menu(console);
    for (int r = 14; r <= 25; ++r) EXPECT_EQ(console.row(r), "");
}

TEST(Menu, KeysRunTheirOperations) {
    struct Case {
        std::string keys;
        Calls calls;
    };
    const Case cases[] = {
        {"17", {"lyndravel"}},
        {"27", {"delyndravel"}},
        {"37", {"kodfil(,)"}},
        {"47", {"dekodfil(,)"}},
        {"57", {"makedata"}},
        {"67", {"convdata"}},
        {"7", {}},
        {"7123", {}},  // nothing after 7 is read
        {"1234567", {"lyndravel", "delyndravel", "kodfil(,)", "dekodfil(,)", "makedata", "convdata"}},
        // 8 switches sealed enciphering on and off for the cipher operations.
        {"81234567",
         {"s:lyndravel", "s:delyndravel", "s:kodfil(,)", "s:dekodfil(,)", "makedata", "convdata"}},
        {"88817", {"s:lyndravel"}},
        {std::string("\0"
                     "1"
                     "\0"
                     "7",
                     4),
         {"lyndravel"}},  // special keys with digit codes
        {std::string("\x03"
                     "8"
                     "0"
                     "\r"
                     "\x1b"
                     "\0H"
                     "\xB1"
                     "7",
                     9),
         {}},  // non-menu keys
    };
    for (const Case& c : cases) {
        MemoryConsole console;
        const Result run = run_with(console, c.keys);
        EXPECT_EQ(run.status, 0) << c.keys;
        EXPECT_EQ(run.calls, c.calls) << c.keys;
        EXPECT_EQ(console.keys_left(), c.keys == "7123" ? 3u : 0u) << c.keys;
    }
}

TEST(Menu, RedrawnAfterEachOperationAndEachOtherKey) {
    MemoryConsole console;
    const Result run = run_with(console, std::string("1\x03x5", 4));
    EXPECT_EQ(run.calls, (Calls{"lyndravel", "makedata"}));
    // One menu per pass: first, after 1, after Ctrl-C, after x, after 5.
    EXPECT_EQ(run.clears, 5);
    expect_menu(console);
}

TEST(Menu, OperationOutcomes) {
    // A failed or cancelled operation goes back to the menu.
    for (Outcome o : {Outcome::failed, Outcome::cancelled}) {
        MemoryConsole console;
        const Result run = run_with(console, "127", {}, o);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.calls, (Calls{"lyndravel", "delyndravel"}));
    }
    // Input ending inside an operation ends the program with 1.
    MemoryConsole console;
    const Result run = run_with(console, "12", {}, Outcome::input_ended);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.calls, (Calls{"lyndravel"}));
    EXPECT_EQ(console.keys_left(), 1u);
}

TEST(Menu, SealedEncipheringSwitchedByKeyEightAndByTheCommandLine) {
    MemoryConsole switched;
    run_with(switched, "8");
    expect_menu(switched, /*strong=*/true);  // drawn again, row 10 changed only
    MemoryConsole again;
    run_with(again, "88");
    expect_menu(again);
    MemoryConsole started;
    EXPECT_EQ(run_with(started, "", {"-s"}).calls, Calls{});
    expect_menu(started, /*strong=*/true);

    // The key's place among the words, for blanking it out of the process.
    const auto key_word = [](std::vector<std::string_view> words) { return CommandLine::of(words).key_word; };
    EXPECT_EQ(key_word({"KODFIL", "key", "f"}), 1u);
    EXPECT_EQ(key_word({"-s", "KODFIL", "key", "f"}), 2u);
    EXPECT_EQ(key_word({"KODFIL", "-s", "key", "f"}), 2u);
    EXPECT_EQ(key_word({"KODFIL", "key", "--strong", "f"}), 1u);
    EXPECT_EQ(key_word({"-s", "KODFIL", "--strong", "-s", "--"}), 4u);
    EXPECT_EQ(key_word({"-s", "KOD"}), 2u);  // none: the number of words
    EXPECT_EQ(key_word({"KOD", "-s"}), 2u);
    EXPECT_EQ(key_word({}), 0u);
}

TEST(Menu, F1ShowsTheAuthorLinesOverTheMenu) {
    MemoryConsole console;
    RecordingOperations operations(console);
    console.type(std::string("\0;", 2));  // F1, then input ends at the wait
    EXPECT_EQ(run_program(console, operations, CommandLine{}), 0);
    EXPECT_EQ(console.row(1), "Lyndravel 8.0U");
    EXPECT_EQ(console.row(2), "Lavet af Pirvaneth");
    for (int r = 3; r <= 13; ++r) EXPECT_EQ(console.row(r), test::menu_row(r)) << r;
    EXPECT_EQ(console.cursor_column(), 1);
    EXPECT_EQ(console.cursor_row(), 4);
    EXPECT_TRUE(operations.calls.empty());
}

TEST(Menu, TheKeyAfterF1IsAMenuKey) {
    struct Case {
        const char* what;
        std::string keys;
        Calls calls;
        int clears;
        bool credit_left;  // the credit line still on row 2 at the end
    };
    const Case cases[] = {
        {"F1 then 7 ends", std::string("\0;7", 3), {}, 1, true},
        {"F1 then 1 runs the encoder at once", std::string("\0;1", 3), {"lyndravel"}, 2, false},
        {"F1 then F1 redraws without the lines", std::string("\0;\0;", 4), {}, 2, false},
        {"F1 then another key redraws", std::string("\0;x", 3), {}, 2, false},
        {"F1 then a special digit key",
         std::string("\0;\0"
                     "3",
                     4),
         {"kodfil(,)"},
         2,
         false},
        {"F1 twice over", std::string("\0;\0;\0;4", 7), {"dekodfil(,)"}, 3, false},
    };
    for (const Case& c : cases) {
        MemoryConsole console;
        const Result run = run_with(console, c.keys);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.calls, c.calls) << c.what;
        EXPECT_EQ(run.clears, c.clears) << c.what;
        EXPECT_EQ(console.row(2) == "Lavet af Pirvaneth", c.credit_left) << c.what;
        EXPECT_EQ(console.keys_left(), 0u) << c.what;
    }
}

TEST(CommandLine, KeywordMatching) {
    struct Case {
        std::vector<std::string> args;
        Calls calls;  // empty: the menu is shown
    };
    const Case cases[] = {
        {{"KOD"}, {"lyndravel"}},
        {{"kod"}, {"lyndravel"}},
        {{"Kod", "ignored", "ignored"}, {"lyndravel"}},
        {{"dekod"}, {"delyndravel"}},
        {{"KODFIL", "key", "file.bin"}, {"kodfil(key,file.bin)"}},
        {{"kodFil", "key"}, {"kodfil(key,)"}},
        {{"kodfil"}, {"kodfil(,)"}},
        {{"DEKODFIL", "k", "out"}, {"dekodfil(k,out)"}},
        {{"dekodfil", "", "out"}, {"dekodfil(,out)"}},
        {{"DEKODFIL", "k", "out", "fourth"}, {"dekodfil(k,out)"}},
        // "-s" or "--strong", exactly so, wherever it stands: the other
        // words keep their order.
        {{"-s", "KODFIL", "key", "file.bin"}, {"s:kodfil(key,file.bin)"}},
        {{"--strong", "dekod"}, {"s:delyndravel"}},
        {{"-s", "DEKODFIL", "k", "out", "fifth"}, {"s:dekodfil(k,out)"}},
        {{"DEKODFIL", "-s", "k", "out"}, {"s:dekodfil(k,out)"}},
        {{"DEKODFIL", "k", "--strong", "out"}, {"s:dekodfil(k,out)"}},
        {{"DEKODFIL", "k", "out", "-s"}, {"s:dekodfil(k,out)"}},
        {{"-s", "KODFIL", "-s", "", "f"}, {"s:kodfil(,f)"}},
        {{"KOD", "-s"}, {"s:lyndravel"}},
        {{"-S", "KOD"}, {}},
        {{"--STRONG", "KOD"}, {}},
        // Every other word keeps its meaning: a key may begin with "-".
        {{"KODFIL", "--", "f"}, {"kodfil(--,f)"}},
        {{"KODFIL", "-k", "-f"}, {"kodfil(-k,-f)"}},
        {{"KODFIL", "-S", "f"}, {"kodfil(-S,f)"}},
        {{"DEKODFIL", "--help", "-V"}, {"dekodfil(--help,-V)"}},
        {{" KOD"}, {}},
        {{"KOD."}, {}},
        {{"KOD "}, {}},
        {{"KO"}, {}},
        {{"K\xD8"
          "D"},
         {}},
        {{"kod\xE6"}, {}},
        {{""}, {}},
        {{}, {}},
        {{"7"}, {}},
    };
    for (const Case& c : cases) {
        MemoryConsole console;
        console.write("shell prompt\n");
        const Result run = run_with(console, "", c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(run.calls, c.calls) << what;
        if (c.calls.empty()) {
            expect_menu(console);
        } else {
            // No clear: the operation starts where the cursor stood.
            EXPECT_EQ(run.clears, 0) << what;
            EXPECT_EQ(console.row(1), "shell prompt") << what;
            EXPECT_EQ(console.row(2), "op") << what;
        }
    }
}

// A first word that is no keyword, from a script, is refused before the
// console starts; at a terminal it opens the menu, and so does no first
// word (or an empty one) from anywhere.
TEST(CommandLine, UnknownFirstWordFromAScriptIsRefused) {
    struct Case {
        std::vector<std::string_view> words;
        bool refused_from_pipe;
    };
    const Case cases[] = {
        {{"DEKODFLI", "k", "out"}, true},
        {{"-s", "DEKODFLI", "k"}, true},
        {{"hemmelig", "KODFIL"}, true},  // a key typed in the wrong place
        {{"7"}, true},
        {{"-H"}, true},
        {{"--"}, true},
        {{" KOD"}, true},
        {{}, false},
        {{""}, false},
        {{"", "k"}, false},
        {{"-s"}, false},
        {{"--strong", "-s"}, false},
        {{"kodfil", "k", "f"}, false},
        {{"DEKOD"}, false},
        {{"KODFIL", "-x"}, false},
        {{"--help"}, false},
        {{"-s", "-V"}, false},
    };
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::of(c.words);
        const std::string what = c.words.empty() ? "(none)" : std::string(c.words[0]);
        EXPECT_EQ(refuses_first_word(line, /*keys_from_terminal=*/false), c.refused_from_pipe) << what;
        EXPECT_FALSE(refuses_first_word(line, /*keys_from_terminal=*/true)) << what;
    }
}

TEST(CommandLine, ArgumentsCutTo255Bytes) {
    MemoryConsole console;
    const std::string key(300, 'k');
    const std::string name(256, 'n');
    const Result run = run_with(console, "", {"KODFIL", key, name});
    EXPECT_EQ(run.calls, (Calls{"kodfil(" + key.substr(0, 255) + "," + name.substr(0, 255) + ")"}));
    // A keyword with 255 bytes of padding is no keyword.
    MemoryConsole console2;
    const Result padded = run_with(console2, "", {"KOD" + std::string(300, ' ')});
    EXPECT_TRUE(padded.calls.empty());
}

TEST(CommandLine, ExitStatusFollowsTheOutcome) {
    const std::pair<Outcome, int> cases[] = {
        {Outcome::done, 0}, {Outcome::failed, 1}, {Outcome::cancelled, 1}, {Outcome::input_ended, 1}};
    for (const auto& [outcome, status] : cases) {
        for (const char* keyword : {"KOD", "DEKOD", "KODFIL", "DEKODFIL"}) {
            MemoryConsole console;
            const Result run = run_with(console, "7", {keyword}, outcome);
            EXPECT_EQ(run.status, status) << keyword;
            EXPECT_EQ(run.calls.size(), 1u) << keyword;
            // The program ends after the one operation: the menu is never read.
            EXPECT_EQ(console.keys_left(), 1u) << keyword;
        }
    }
}

}  // namespace
}  // namespace lyn
