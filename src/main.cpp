// Lyndravel: enciphers messages and files into a block of plain text and
// back. main sets up the process and hands over to the menu or a keyword.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/terminal_console.h"
#include "files/numbers.h"
#include "files/process_guard.h"
#include "menu/command_info.h"
#include "menu/startup.h"
#include "operations/program_operations.h"

int main(int argc, char** argv) {
    lyn::guard::keep_out_of_core_dumps();

    const lyn::CommandLine line = lyn::CommandLine::of(std::vector<std::string_view>(argv + 1, argv + argc));
    // A key given on the command line is blanked out of the process's
    // argument list at once, wherever it stands, so other users see it as
    // briefly as possible.
    if (line.key_word + 1 < static_cast<std::size_t>(argc)) {
        char* key = argv[line.key_word + 1];
        std::memset(key, 'x', std::strlen(key));
    }

    // --help and --version are answered before anything else, so that the
    // terminal is never touched for them; "-s" beside them changes nothing.
    if (const auto info = lyn::command_info(line.keyword))
        return lyn::print_command_info(STDOUT_FILENO, *info);
    // A word that is no keyword, from a script: refused before the terminal
    // is touched, rather than a menu that nobody answers.
    if (lyn::refuses_first_word(line, isatty(STDIN_FILENO) == 1)) {
        (void)lyn::print_command_info(STDERR_FILENO, lyn::no_keyword_line());
        return lyn::kNoKeywordStatus;
    }

    std::setlocale(LC_CTYPE, "");
    const lyn::Charset charset = lyn::charset_named(nl_langinfo(CODESET));

    lyn::guard::install_signal_handlers();
    int status = 0;
    {
        lyn::TerminalConsole console(STDIN_FILENO, STDOUT_FILENO, charset,
                                     lyn::takes_escape_sequences(std::getenv("TERM")));
        lyn::ProgramOperations operations(console);
        status = lyn::run_program(console, operations, line);
    }
    return status;
}
