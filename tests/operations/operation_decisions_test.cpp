// How the six operations stop: Enter alone at a prompt, keyboard input
// that ends early, files that cannot be written, and outside bytes that
// must not drive the terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "operations/data_file.h"
#include "operations/file_codec.h"
#include "operations/message.h"
#include "support/operation_fixture.h"

namespace lyn {
namespace {

using test::armour_of;
using test::enciphered;
using test::intermediate;

using Run = std::function<Outcome(Console&)>;

struct Op {
    const char* name;
    Run run;
    bool reads_armour_first;  // a decoder: NEWFILE.$$$ is rewritten before its prompts
};

const std::vector<unsigned> kArmourValues = {97, 74};

class DecisionsTest : public test::OperationTest {
protected:
    // The files every case starts from.
    void lay_out() {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        write(test::kNew, "earlier\n");
        write(test::kArmour, armour_of("ID0", kArmourValues));
        write("in.txt", "input");
    }
    // The files are as they were, except the reader's intermediate file.
    void expect_untouched(const Op& op) {
        EXPECT_EQ(read(test::kNew), op.reads_armour_first ? intermediate("TXT", kArmourValues) : "earlier\n")
            << op.name;
        EXPECT_EQ(read(test::kArmour), armour_of("ID0", kArmourValues)) << op.name;
        EXPECT_EQ(read("in.txt"), "input") << op.name;
        EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\nin.txt\n") << op.name;
    }
};

Op lyndravel() {
    return {"LYNDRAVEL", [](Console& c) { return LYNDRAVEL(c); }, false};
}
Op delyndravel() {
    return {"DELYNDRAVEL", [](Console& c) { return DELYNDRAVEL(c); }, true};
}
Op kodfil(const char* key, const char* name) {
    return {"KODFIL", [=](Console& c) { return KODFIL(c, key, name); }, false};
}
Op dekodfil(const char* key, const char* name) {
    return {"DEKODFIL", [=](Console& c) { return DEKODFIL(c, key, name); }, true};
}
Op makedata() {
    return {"MAKEDATA", [](Console& c) { return MAKEDATA(c); }, false};
}
Op convdata() {
    return {"CONVDATA", [](Console& c) { return CONVDATA(c); }, false};
}

TEST_F(DecisionsTest, EnterAloneAtAPromptCancels) {
    struct Case {
        Op op;
        std::string typed;  // up to and including the Enter that cancels
    };
    const Case cases[] = {
        {lyndravel(), "\r"},         {delyndravel(), "\r"},
        {kodfil("", ""), "\r"},      {kodfil("", "in.txt"), "\r"},
        {kodfil("k", ""), "\r"},     {kodfil("", ""), "k\r\r"},
        {dekodfil("", "out"), "\r"}, {dekodfil("k", ""), "\r"},
        {dekodfil("", ""), "k\r\r"}, {makedata(), "\r"},
        {convdata(), "\r"},          {kodfil("k", ""), "ab\b\b\r"},  // erased back to nothing
    };
    for (const Case& c : cases) {
        lay_out();
        MemoryConsole screen;
        screen.type(c.typed + "Z");
        EXPECT_EQ(c.op.run(screen), Outcome::cancelled) << c.op.name << " " << c.typed;
        EXPECT_EQ(screen.keys_left(), 1u) << c.op.name << ": nothing more is read";
        expect_untouched(c.op);
    }
}

// Input that ends at a prompt with nothing typed (or all of it erased),
// or inside a message.
TEST_F(DecisionsTest, InputEndingEarlyAbandonsTheOperation) {
    struct Case {
        Op op;
        std::string typed;  // all the keyboard gives
    };
    const Case cases[] = {
        {lyndravel(), ""},
        {lyndravel(), "ke\b\b"},
        {lyndravel(), "ke"},  // a key, then no message at all
        {lyndravel(), "k\r"},
        {delyndravel(), "\x1b"},  // Escape is nothing typed
        {kodfil("", ""), ""},
        {kodfil("", ""), "k\r"},
        {kodfil("k", ""), std::string("\0", 1)},  // a special key cut short
        {dekodfil("", ""), "k\r"},
        {dekodfil("", "out"), ""},
        {makedata(), ""},
        {convdata(), ""},
    };
    for (const Case& c : cases) {
        lay_out();
        MemoryConsole screen;
        screen.type(c.typed);
        EXPECT_EQ(c.op.run(screen), Outcome::input_ended) << c.op.name << " " << c.typed;
        expect_untouched(c.op);
    }
}

// Input that ends after an answer was typed, without its line end: what
// was typed is the answer, at every prompt.
TEST_F(DecisionsTest, AnAnswerEndedByTheEndOfInputIsTaken) {
    const std::string armour = armour_of("ID0", enciphered("Hej", "k"));
    struct Case {
        Op op;
        std::string typed;
        const char* file;      // what the answers made
        std::string expected;  // its content
    };
    const Case cases[] = {
        {kodfil("", "in.txt"), "k", test::kNew, intermediate("TXT", enciphered("input", "k"))},
        {kodfil("", ""), "k\rin.txt", test::kNew, intermediate("TXT", enciphered("input", "k"))},
        {kodfil("k", ""), std::string("in.txt\0", 7), test::kNew,
         intermediate("TXT", enciphered("input", "k"))},
        {dekodfil("", "out"), "k", "out", "Hej"},
        {dekodfil("", ""), "k\rout", "out", "Hej"},
        {makedata(), "d.bin", "d.bin", ""},  // "earlier" holds no values
        {convdata(), "in.txt", test::kNew, intermediate("DAT", {'i', 'n', 'p', 'u', 't'})},
    };
    for (const Case& c : cases) {
        lay_out();
        write(test::kArmour, armour);
        MemoryConsole screen;
        screen.type(c.typed);
        EXPECT_EQ(c.op.run(screen), Outcome::done) << c.op.name << " " << c.typed << "\n"
                                                   << screen.transcript();
        EXPECT_EQ(read(c.file), c.expected) << c.op.name << " " << c.typed;
    }
    // The message decoder shows what the key gives; the encoder goes on to
    // the message with the key.
    lay_out();
    write(test::kArmour, armour);
    MemoryConsole decoded;
    decoded.type("k");
    EXPECT_EQ(DELYNDRAVEL(decoded), Outcome::done);
    EXPECT_NE(decoded.transcript().find("Idtast Kode: \nDekoder   \nHej\n"), std::string::npos)
        << decoded.transcript();
    MemoryConsole typed;
    typed.type("k");
    EXPECT_EQ(LYNDRAVEL(typed), Outcome::input_ended);  // the message has no end
    EXPECT_EQ(typed.transcript().rfind("Indtast Kode : \nIndtast beskeden", 0), 0u) << typed.transcript();
}

TEST_F(DecisionsTest, TargetThatCannotBeWritten) {
    struct Case {
        Op op;
        const char* directory;  // stands where the operation writes
        std::string typed;
        const char* message;
    };
    const Case cases[] = {
        {lyndravel(), "NEWFILE.$$$", "k\r", "NEWFILE.$$$ kunne ikke skrives!!"},
        {lyndravel(), "KODET.TXT", "k\rab\\", "KODET.TXT kunne ikke skrives!!"},
        {kodfil("k", "in.txt"), "NEWFILE.$$$", "", "NEWFILE.$$$ kunne ikke skrives!!"},
        {kodfil("k", "in.txt"), "KODET.TXT", "", "KODET.TXT kunne ikke skrives!!"},
        {delyndravel(), "NEWFILE.$$$", "", "NEWFILE.$$$ kunne ikke skrives!!"},
        {dekodfil("k", "out"), "NEWFILE.$$$", "", "NEWFILE.$$$ kunne ikke skrives!!"},
        {dekodfil("k", "out"), "out", "", "out kunne ikke skrives!!"},
        {makedata(), "d.bin", "d.bin\r", "d.bin kunne ikke skrives!!"},
        {convdata(), "NEWFILE.$$$", "in.txt\r", "NEWFILE.$$$ kunne ikke skrives!!"},
        {convdata(), "KODET.TXT", "in.txt\r", "KODET.TXT kunne ikke skrives!!"},
    };
    for (const Case& c : cases) {
        lay_out();
        std::filesystem::remove(c.directory);
        std::filesystem::create_directory(c.directory);
        MemoryConsole screen;
        screen.type(c.typed + "xy");
        EXPECT_EQ(c.op.run(screen), Outcome::failed) << c.op.name << " " << c.directory;
        EXPECT_NE(screen.transcript().find(std::string(c.message) + "\n"), std::string::npos)
            << c.op.name << " " << c.directory << "\n"
            << screen.transcript();
        EXPECT_EQ(screen.keys_left(), 1u) << c.op.name << ": exactly one key wait";
        EXPECT_EQ(screen.transcript().find("f\x91rdig"), std::string::npos) << c.op.name;
        EXPECT_TRUE(std::filesystem::is_directory(c.directory)) << c.op.name;
        EXPECT_EQ(read("in.txt"), "input");
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".lyndravel", 0), std::string::npos)
                << "temporary file left: " << entry.path();
    }
}

// Files may grow to `limit` bytes while it lives; a write past it fails
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*old_handler_)(int);
};

TEST_F(DecisionsTest, AFailedWriteKeepsTheEarlierFile) {
    write(test::kNew, "earlier\n");
    write(test::kArmour, "earlier armour\n");
    write("big.bin", std::string(200 * 1024, 'x'));  // about 800 KiB of values
    console.type("big.bin\rxy");
    {
        FileSizeLimit limit(300 * 1024);
        EXPECT_EQ(CONVDATA(console), Outcome::failed);
    }
    EXPECT_EQ(console.row(3).substr(0, 12), "Forbereder: ");
    EXPECT_EQ(console.row(4), "NEWFILE.$$$ kunne ikke skrives!!");
    EXPECT_EQ(console.keys_left(), 1u);
    EXPECT_EQ(read(test::kNew), "earlier\n");
    EXPECT_EQ(read(test::kArmour), "earlier armour\n");
    EXPECT_EQ(dir.listing(), "KODET.TXT\nNEWFILE.$$$\nbig.bin\n");

    // A device is written in place; its failure is found at the latest at close.
    write(test::kArmour, armour_of("ID0", enciphered("abc", "k")));
    MemoryConsole screen;
    screen.type("xy");
    EXPECT_EQ(DEKODFIL(screen, "k", "/dev/full"), Outcome::failed);
    EXPECT_EQ(screen.row(4), "/dev/full kunne ikke skrives!!");
    EXPECT_EQ(screen.keys_left(), 1u);
}

const std::string kHostile = std::string(
    "A\x1b[2JB\x1b]0;t\x07"
    "C\x9b"
    "2J\x7f"
    "D\x01");

TEST_F(DecisionsTest, DecipheredBytesCannotDriveTheTerminal) {
    struct Case {
        bool utf8;
        std::string plain;
        std::string row1;
        std::string row2;  // when the message has a second row
    };
    const Case cases[] = {
        {false, kHostile + "ab\bc\r\nd", "A?[2JB?]0;t?C?2J?D?ac", "d"},
        {false, "\xC3\xA9\xA0\xFF", "\xC3\xA9\xA0\xFF", ""},
        {true,
         kHostile + "\xC2\x9B"
                    "x\xC3\xA9\xE2\x82\xAC",
         "A?[2JB?]0;t?C?2J?D???x\xC3\xA9\xE2\x82\xAC", ""},
        {true,
         "\xA0\xFF"
         "a\xC3",
         "??a?", ""},
    };
    for (const Case& c : cases) {
        write(test::kArmour, armour_of("ID0", enciphered(c.plain, "k")));
        MemoryConsole screen(80, 25, c.utf8);
        screen.type("k\rx");
        EXPECT_EQ(DELYNDRAVEL(screen), Outcome::done);
        const std::string& out = screen.transcript();
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.row1;
        EXPECT_EQ(out.find('\x07'), std::string::npos) << c.row1;
        EXPECT_EQ(out.find('\x9b'), std::string::npos) << c.row1;
        EXPECT_EQ(out.find('\x7f'), std::string::npos) << c.row1;
        EXPECT_EQ(screen.row(5), c.row1);
        if (!c.row2.empty()) {
            EXPECT_EQ(screen.row(6), c.row2);
        }
        // The program's own texts are written in the locale's character set.
        EXPECT_NE(out.find(c.utf8 ? "Dekodning færdig. Tryk en tast" : "Dekodning f\x91rdig. Tryk en tast"),
                  std::string::npos);
    }
}

TEST_F(DecisionsTest, EchoAndFileNamesAreShownSafely) {
    console.type("k\r" + kHostile + "\\");
    EXPECT_EQ(LYNDRAVEL(console), Outcome::done);
    EXPECT_EQ(console.row(4), "A?[2JB?]0;t?C?2J?D?Genkoder: ");
    EXPECT_EQ(console.transcript().find('\x1b'), std::string::npos);
    EXPECT_EQ(read(test::kNew), intermediate("TXT", enciphered(kHostile, "k")));  // enciphered as typed

    MemoryConsole named;
    named.type("x");
    EXPECT_EQ(KODFIL(named, "k",
                     "\x1b[2Jn\x9b"
                     "a\x07"),
              Outcome::failed);
    EXPECT_EQ(named.row(2), "?[2Jn?a? Blev ikke Fundet!!");
    EXPECT_EQ(named.transcript().find('\x1b'), std::string::npos);

    MemoryConsole typed;
    typed.type("d\x9b\rx");
    EXPECT_EQ(CONVDATA(typed), Outcome::failed);
    EXPECT_EQ(typed.row(2), "Indtast Fil  : d?");
    EXPECT_EQ(typed.row(3), "d? Blev ikke Fundet!!");
    EXPECT_EQ(typed.transcript().find('\x9b'), std::string::npos);
}

}  // namespace
}  // namespace lyn
