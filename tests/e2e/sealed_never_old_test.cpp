// A sealed armour is opened or named, never deciphered with the old
// cipher: sealed armours of both forms, made by the program (the older form
// rebuilt from the same stream), damaged in their head, their first and
// their last data line, decoded by DEKODFIL over an existing file and by
// DEKOD, with and without -s; and old armours beside sealed ones.
#include <sstream>

#include "e2e/harness.h"
#include "support/operation_fixture.h"

namespace lyn::e2e {
namespace {

constexpr Millis kSealedRun(120000);
const std::string kKey = "rigtig-noegle";
const std::string kMessage = "Moedes ved broen kl. 7, kom alene.\nMedbring kortet.\n";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The two forms of one sealed message, as the program writes the newer one
// and earlier versions wrote the older (its stream's nibble pairs in groups).
struct Armours {
    std::string records;
    std::string groups;
};

const Armours& armours() {
    static const Armours made = [] {
        WorkDir maker;
        maker.write("brev.txt", kMessage);
        PtySession p(launch_in(maker, {"-s", "KODFIL", kKey, "brev.txt"}));
        EXPECT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
        const std::string intermediate = maker.read("NEWFILE.$$$");
        return Armours{maker.read("KODET.TXT"),
                       armour("ID0", test::data_lines(test::values_of(intermediate)))};
    }();
    return made;
}

enum class Form { records, groups };
enum class Damage { head, first_data_line, last_data_line };
enum class Decoder { dekodfil, dekod };

struct Case {
    Form form;
    Damage damage;
    Decoder decoder;
    bool strong;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.form == Form::records ? "Records" : "Groups")
        << (c.damage == Damage::head              ? "DamagedInTheHead"
            : c.damage == Damage::first_data_line ? "DamagedInTheFirstDataLine"
                                                  : "DamagedInTheLastDataLine")
        << (c.decoder == Decoder::dekodfil ? "ByDekodfil" : "ByDekod") << (c.strong ? "Strong" : "");
}

// The armour with its damage. Records: the opening word is the head (the
// armour is then no armour), one character of a data line is changed
// (mended). Groups: the first group leaves the pair pattern (unsound), a
// group of the first line is lost (unsound), a value of the last line is
// changed into another of its place (sound, and the stream fails).
std::string damaged(const Case& c) {
    std::vector<std::string> lines = lines_of(c.form == Form::records ? armours().records : armours().groups);
    constexpr std::size_t kOpening = 5;  // from 0: line 6
    std::size_t last = kOpening + 1;
    if (c.form == Form::records) {
        // The last data line stands before the run's repair line and the
        // closing record.
        while (last + 3 < lines.size() && lines[last + 3] != "Kodet besked slut!") ++last;
        std::string& line = c.damage == Damage::head              ? lines[kOpening]
                            : c.damage == Damage::first_data_line ? lines[kOpening + 1]
                                                                  : lines[last];
        char& ch = line.at(c.damage == Damage::head ? 2 : line.size() / 2);
        ch = ch == 'Q' ? 'R' : 'Q';
        return joined(lines);
    }
    while (lines[last + 1].find("----") != 0) ++last;
    switch (c.damage) {
    case Damage::head: lines[kOpening + 1].replace(0, 4, "999 "); break;
    case Damage::first_data_line: lines[kOpening + 1].erase(8, 4); break;
    case Damage::last_data_line: {
        // A second value of a pair, 65 to 80, into another.
        std::string& line = lines[last];
        const std::size_t at = line.size() - 4;
        line.replace(at, 4, line.substr(at, 2) == "66" ? "67  " : "66  ");
        break;
    }
    }
    return joined(lines);
}

class NeverOld : public ::testing::TestWithParam<Case> {};

TEST_P(NeverOld, MendedOrNamed) {
    const Case& c = GetParam();
    const bool mended = c.form == Form::records && c.damage != Damage::head;
    WorkDir dir;
    dir.write("KODET.TXT", damaged(c));
    dir.write("out.txt", "the earlier file\n");
    std::vector<std::string> args;
    if (c.strong) args.push_back("-s");
    if (c.decoder == Decoder::dekodfil) {
        args.insert(args.end(), {"DEKODFIL", kKey, "out.txt"});
    } else {
        args.push_back("DEKOD");
    }
    PtySession p(launch_in(dir, args));
    if (c.decoder == Decoder::dekod) {
        // A key is asked for only when there is something to open.
        p.wait_until([&] { return p.screen().contains("Idtast Kode: ") || p.screen().contains("!!"); },
                     kSealedRun);
        if (p.screen().contains("Idtast Kode: ")) p.send(kKey + "\r");
    }
    if (mended) {
        if (c.decoder == Decoder::dekod) {
            ASSERT_TRUE(p.wait_screen("Dekodning f\xC3\xA6rdig. Tryk en tast", kSealedRun)) << p.describe();
            EXPECT_TRUE(p.screen().contains("Medbring kortet.")) << p.describe();
            p.send(" ");
        }
        ASSERT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
        if (c.decoder == Decoder::dekodfil) {
            EXPECT_EQ(dir.read("out.txt"), kMessage);
        }
        return;
    }
    ASSERT_TRUE(p.wait_screen("!!", kSealedRun)) << p.describe();
    const bool named = p.screen().contains("Ingen kodet besked i KODET.TXT!!") ||
                       p.screen().contains("KODET.TXT er beskadiget!!") ||
                       p.screen().contains("Forkert kode, eller KODET.TXT er beskadiget!!");
    EXPECT_TRUE(named) << p.describe();
    p.send("x");
    EXPECT_EQ(p.wait_exit(kSealedRun), exited(1)) << p.describe();
    EXPECT_EQ(dir.read("out.txt"), "the earlier file\n") << "nothing written";
    if (c.decoder == Decoder::dekod) {
        EXPECT_FALSE(p.screen().contains("Dekoder")) << "nothing shown" << p.describe();
    }
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Form form : {Form::records, Form::groups})
        for (const Damage damage : {Damage::head, Damage::first_data_line, Damage::last_data_line})
            for (const Decoder decoder : {Decoder::dekodfil, Decoder::dekod})
                for (const bool strong : {false, true}) cases.push_back({form, damage, decoder, strong});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, NeverOld, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// An old-cipher armour above or below a sealed one: the right key opens the
// sealed one; a wrong key is named and writes nothing, whichever stands
// first; the old armour is read only when cut out into a file of its own.
TEST(NeverOldBeside, AnOldArmourAboveOrBelowASealedOne) {
    WorkDir maker;
    maker.write("gammel.bin", "old cipher words");
    {
        PtySession p(launch_in(maker, {"KODFIL", kKey, "gammel.bin"}));
        ASSERT_EQ(p.wait_exit(), exited(0)) << p.describe();
    }
    const std::string old = maker.read("KODET.TXT");
    for (const bool old_first : {true, false}) {
        const std::string file = old_first ? old + armours().records : armours().records + old;
        for (const std::string& key : {kKey, std::string("forkert-noegle")}) {
            WorkDir dir;
            dir.write("KODET.TXT", file);
            dir.write("out.txt", "the earlier file\n");
            PtySession p(launch_in(dir, {"DEKODFIL", key, "out.txt"}));
            if (key == kKey) {
                EXPECT_EQ(p.wait_exit(kSealedRun), exited(0)) << p.describe();
                EXPECT_EQ(dir.read("out.txt"), kMessage) << old_first;
                continue;
            }
            ASSERT_TRUE(p.wait_screen("Forkert kode, eller KODET.TXT er beskadiget!!", kSealedRun))
                << old_first << p.describe();
            p.send("x");
            EXPECT_EQ(p.wait_exit(kSealedRun), exited(1)) << p.describe();
            EXPECT_EQ(dir.read("out.txt"), "the earlier file\n") << old_first;
        }
    }
    // Cut out, the old armour reads with the old cipher.
    WorkDir alone;
    alone.write("KODET.TXT", old);
    PtySession p(launch_in(alone, {"DEKODFIL", kKey, "out.bin"}));
    EXPECT_EQ(p.wait_exit(), exited(0)) << p.describe();
    EXPECT_EQ(alone.read("out.bin"), "old cipher words");
}

}  // namespace
}  // namespace lyn::e2e
