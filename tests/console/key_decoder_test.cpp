// Terminal bytes to key codes: known escape sequences, unknown and broken
// ones, Alt-x, the lone Escape key and the erase key.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lyn {
namespace {

// Feeds terminal bytes one at a time to a KeyDecoder and compares the key codes it appends with an
// expected list. An ordinary key gives one code, while a function or cursor key gives a 0 and then
// its code. The decoder holds an unfinished sequence between calls, so the result depends on how
// the stream ends: with no further call, a timeout or the end of input. The tables reach these
// endings through decode, and the last test calls the decoder directly to go on after a timeout.
enum class End { none, timeout, finish };

// Each call starts with a fresh decoder, so no case inherits a half-read sequence. With End::none
// the bytes still held are absent from the result: a lone ESC gives an empty list.
std::vector<int> decode(const std::string& bytes, End end = End::finish) {
    KeyDecoder decoder;
    KeyDecoder::Keys keys;
    // Where char is signed, 0xC3 would otherwise be the negative value -61.
    for (char c : bytes) decoder.feed(static_cast<unsigned char>(c), keys);
    if (end == End::timeout) decoder.timeout(keys);
    if (end == End::finish) decoder.finish(keys);
    return std::vector<int>(keys.begin(), keys.end());
}

TEST(KeyDecoder, KnownKeysGiveZeroAndTheirCode) {
    struct Case {
        const char* bytes;
        int code;
    };
    const Case cases[] = {
        {"\x1bOP", 59},   {"\x1b[11~", 59},  {"\x1b[[A", 59},  // F1 in its three forms
        {"\x1bOQ", 60},   {"\x1b[12~", 60},  {"\x1b[[B", 60},   {"\x1bOR", 61},   {"\x1b[13~", 61},
        {"\x1b[[C", 61},  {"\x1bOS", 62},    {"\x1b[14~", 62},  {"\x1b[[D", 62},  {"\x1b[15~", 63},
        {"\x1b[[E", 63},  {"\x1b[17~", 64},  {"\x1b[18~", 65},  {"\x1b[19~", 66}, {"\x1b[20~", 67},
        {"\x1b[21~", 68}, {"\x1b[23~", 133}, {"\x1b[24~", 134}, {"\x1b[H", 71},   {"\x1bOH", 71},
        {"\x1b[1~", 71},  {"\x1b[7~", 71},                                        // Home
        {"\x1b[A", 72},   {"\x1bOA", 72},    {"\x1b[5~", 73},                     // Up, PgUp
        {"\x1b[D", 75},   {"\x1bOD", 75},    {"\x1b[C", 77},    {"\x1bOC", 77},   // Left, Right
        {"\x1b[F", 79},   {"\x1bOF", 79},    {"\x1b[4~", 79},   {"\x1b[8~", 79},  // End
        {"\x1b[B", 80},   {"\x1bOB", 80},    {"\x1b[6~", 81},                     // Down, PgDn
        {"\x1b[2~", 82},  {"\x1b[3~", 83},                                        // Insert, Delete
    };
    for (const Case& c : cases) {
        // The message skips the leading ESC, so a failing case does not send a live sequence to
        // the terminal it is printed on.
        EXPECT_EQ(decode(c.bytes), (std::vector<int>{0, c.code})) << c.bytes + 1;
        // Complete without waiting: nothing is held back for a timeout.
        EXPECT_EQ(decode(c.bytes, End::none), (std::vector<int>{0, c.code})) << c.bytes + 1;
    }
}

TEST(KeyDecoder, ByteStreams) {
    struct Case {
        const char* what;
        // A string rather than a pointer, since one case contains a zero byte and needs its length
        // given.
        std::string bytes;
        End end;
        std::vector<int> keys;
    };
    // Literals are split where a hex escape would swallow the next character, as in ESC followed
    // by 7. The byte that breaks a sequence still counts although the sequence is dropped: ESC [ 1
    // CR 2 loses its first three bytes and gives 13 and '2'.
    const Case cases[] = {
        {"plain bytes pass", "17\r\\", End::none, {'1', '7', 13, '\\'}},
        {"both erase bytes give 8", "\x7f\b", End::none, {8, 8}},
        {"control bytes pass", "\x03\x1a\x13\x11\x1c", End::none, {3, 26, 19, 17, 28}},
        {"bytes above 127 pass one by one", "\xC3\xA6\x91\xFF", End::none, {0xC3, 0xA6, 0x91, 0xFF}},
        {"a zero byte passes", std::string("\0a", 2), End::none, {0, 'a'}},
        {"unknown complete sequences give nothing",
         "\x1b[99~\x1b[1;5A\x1bOz\x1b[[Z"
         "a",
         End::finish,
         {'a'}},
        {"overlong sequence gives nothing", "\x1b[1111111111111111~x", End::none, {'x'}},
        {"sequence cut off by the end of input", "a\x1b[1", End::finish, {'a'}},
        {"ESC O cut off by the end of input", "\x1bO", End::finish, {}},
        {"ESC [ [ cut off by the end of input", "\x1b[[", End::finish, {}},
        {"Alt-x", "\x1bx", End::none, {27, 'x'}},
        {"Alt with a digit",
         "\x1b"
         "7",
         End::none,
         {27, '7'}},
        {"ESC then erase", "\x1b\x7f", End::none, {27, 8}},
        {"ESC ESC: the first is Escape", "\x1b\x1b", End::timeout, {27, 27}},
        {"ESC then a sequence", "\x1b\x1bOP", End::none, {27, 0, 59}},
        {"lone ESC on timeout", "\x1b", End::timeout, {27}},
        {"lone ESC at the end of input", "\x1b", End::finish, {27}},
        {"lone ESC waits without either", "\x1b", End::none, {}},
        {"a sequence under way waits on timeout", "\x1b[1", End::timeout, {}},
        {"a control byte breaks a sequence and is a key",
         "\x1b[1\r"
         "2",
         End::none,
         {13, '2'}},
        {"ESC breaks a sequence and starts another", "\x1b[1\x1bOP", End::none, {0, 59}},
        {"erase breaks a sequence", "\x1b[1\x7f", End::none, {8}},
        {"a high byte breaks ESC [ [",
         "\x1b[[\xC3"
         "a",
         End::none,
         {0xC3, 'a'}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, c.end), c.keys) << c.what;
}

TEST(KeyDecoder, TimeoutMidSequenceThenRestCompletesIt) {
    KeyDecoder decoder;
    KeyDecoder::Keys keys;
    decoder.feed(27, keys);
    decoder.feed('[', keys);
    // A timeout turns a lone ESC into the Escape key, but after ESC [ it must emit nothing and
    // keep the state, or the late A would come out as a letter instead of Up.
    decoder.timeout(keys);
    EXPECT_TRUE(keys.empty());
    decoder.feed('A', keys);
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), (std::vector<int>{0, 72}));
    decoder.feed('x', keys);  // nothing left pending
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), (std::vector<int>{0, 72, 'x'}));
}

}  // namespace
}  // namespace lyn
