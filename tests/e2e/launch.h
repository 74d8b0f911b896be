// How the real program starts for the end-to-end tests and the start-up
// benchmark: in a directory of its own with its stderr beside it, and the
// menu's last line, whose arrival shows the program is ready for keys.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/work_dir.h"

namespace lyn::e2e {

inline constexpr std::string_view kMenuPrompt = " Tryk tallet for at bruge menupunkt";
// The menu's last line as it reaches the terminal, with the empty row after it.
inline constexpr std::string_view kMenuEnd = " Tryk tallet for at bruge menupunkt\r\n\r\n";
// With keys from a pipe the program leaves the terminal's settings alone,
// so the terminal adds its own CR to each CR LF.
inline constexpr std::string_view kMenuEndCooked = " Tryk tallet for at bruge menupunkt\r\r\n\r\r\n";

inline Launch launch_in(const WorkDir& dir, std::vector<std::string> args = {}) {
    Launch launch;
    launch.args = std::move(args);
    launch.directory = dir.path();
    launch.stderr_path = dir.side_file("stderr.txt");
    return launch;
}

}  // namespace lyn::e2e
