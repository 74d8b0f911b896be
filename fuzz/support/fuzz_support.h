// Shared pieces of the fuzz targets: a private working directory (the
// operations use fixed file names in the current directory), whole-file
// helpers, a failure report that stops the run, and a plain reference
// reader of the text-file and number rules to compare the file layer with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyn::fuzz {

// Makes a private temporary directory the current directory, once; it is
// removed at exit. Relative paths on the command line (corpus directories,
// -artifact_prefix= and the like) are made absolute first, so they still
// name what the user meant.
void enter_private_dir(int* argc, char*** argv);

void write_file(const char* name, std::string_view content);
std::string read_file(const char* name);
bool exists(const char* name);
void remove_file(const char* name);

// Prints what went wrong and aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});
inline void check(bool ok, std::string_view what, std::string_view detail = {}) {
    if (!ok) fail(what, detail);
}

// A number text as a file reader accepts it: an optional plus sign, an
// optional base prefix ("$", "x", "X", "0x", "0X" hexadecimal, "%" binary,
// "&" octal), one or more digits of that base, a value within 64 bits.
// With `signed_text` a minus sign is allowed as well and the value comes
// back negated modulo 2^64.
bool reference_number(std::string_view text, std::uint64_t& value, bool signed_text = false);

// The text-file rules on bytes held in memory, written as plainly as
// possible: lines end at LF, CR LF or a lone CR; a number skips bytes of 32
// or less, takes the bytes above 32 and then the rest of its line; the end
// of the data gives an empty line, the number 0 and the character 26.
class ReferenceReader {
public:
    explicit ReferenceReader(std::string_view data) : data_(data) {}

    bool at_end() const { return pos_ >= data_.size(); }
    std::size_t position() const { return pos_; }
    void skip_line();
    std::string read_line(std::size_t bound);
    std::uint64_t read_number();
    unsigned char read_char();

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

}  // namespace lyn::fuzz
