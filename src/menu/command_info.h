// What the program answers without starting, as any Linux command does:
// the usage text for --help and -h, the version line for --version and -V,
// and the line for a first word that is no keyword from a script.
// The console is never started for them, so the terminal is left alone
// whatever standard input and output are.
#pragma once

#include <optional>
#include <string_view>

namespace lyn {

// The text asked for by `first_argument` exactly as typed (no upper-casing:
// "-H" and "--HELP" are no such request), or nothing when the program is to
// start as usual.
std::optional<std::string_view> command_info(std::string_view first_argument);

// The line on standard error for a first word that is no keyword from a
// script. It does not repeat the word, which may be a key typed in the
// wrong place.
std::string_view no_keyword_line();
// The exit status of that refusal: the arguments were not understood.
inline constexpr int kNoKeywordStatus = 2;

// Writes `text` whole to `fd`; the exit status: 0, or 1 when writing failed.
int print_command_info(int fd, std::string_view text);

}  // namespace lyn
