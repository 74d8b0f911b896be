// What text channels do to any text on its way, line by line: quoting,
// wrapping, blanks changed, line ends changed. Shared by the damage that
// the old armour's and the sealed armour's readers repair.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lyn::test {

using Lines = std::vector<std::string>;

// Lines ended by LF (the last one too, or none at all).
Lines split(const std::string& text);
std::string join(const Lines& lines, std::string_view eol = "\n");

// The lines after the first line for which `opens` holds, up to the next
// for which `closes` holds (or the end), replaced by what `f` makes of them.
std::string lines_between(const std::string& text, const std::function<bool(const std::string&)>& opens,
                          const std::function<bool(const std::string&)>& closes,
                          const std::function<Lines(Lines)>& f);
// Every line changed by `f`.
std::string each_line(const std::string& text, const std::function<std::string(const std::string&)>& f);
std::string quote(const std::string& text, const std::string& mark);
// Runs of blanks replaced by `by`.
std::string collapse(const std::string& text, const std::string& by);
// Lines longer than `width` cut after every `width` characters, blanks
// kept, as a terminal or a hard-wrapping mail program does.
std::string hard_wrap(const std::string& text, std::size_t width);
// Lines longer than `width` broken at their last blank that leaves at most
// `width` characters, the blanks at the break left out.
std::string wrap_at_blanks(const std::string& text, std::size_t width);
std::string strip_trailing_blanks(const std::string& line);
// A hard wrap, then the trailing blanks of every line stripped.
std::string hard_wrap_stripped(const std::string& text, std::size_t width);
// Every blank replaced by `by`; with `alternate`, only the first, third ...
// of each run, as HTML gives a run of blanks.
std::string replace_blanks(const std::string& text, const std::string& by, bool alternate = false);
// `mark` inserted after every four bytes of every line, where a web page
// offers a line break inside long words.
std::string every_four(const std::string& text, const std::string& mark);

inline constexpr const char* kNoBreakSpace = "\xC2\xA0";
inline constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace lyn::test
