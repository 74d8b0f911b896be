/*
 * Holds the fixed texts for the information options and for a refused first word, and writes them
 * straight to a file descriptor. main asks command_info before it sets up the console, and an
 * answer ends the program with the status of print_command_info. refuses_first_word asks it again,
 * so that an option is not refused as an unknown word.
 */
#include "menu/command_info.h"

#include <cerrno>
#include <string>
#include <unistd.h>

#include "version.h"

namespace lyn {
namespace {

// This text repeats facts kept elsewhere and has to change with them: the keywords in
// names_keyword, the digits and F1 in run_program, the strength options in asks_for_strength and
// status 2 in kNoKeywordStatus. It ends with its own line end, since print_command_info adds none.
constexpr std::string_view kUsage =
    "Usage: lyndravel [-s]                        show the menu\n"
    "       lyndravel [-s] KOD                    encipher a typed message into KODET.TXT\n"
    "       lyndravel [-s] DEKOD                  show the message in KODET.TXT\n"
    "       lyndravel [-s] KODFIL [key [file]]    encipher a file into KODET.TXT\n"
    "       lyndravel [-s] DEKODFIL [key [file]]  decipher KODET.TXT into a file\n"
    "       lyndravel --help | -h                 show this text\n"
    "       lyndravel --version | -V              show the version\n"
    "\n"
    "Enciphers a message typed at the keyboard, or any file, with a key into\n"
    "KODET.TXT, a block of plain text to copy into any text channel, and back.\n"
    "Keywords may be typed in any case. A key or file left out is asked for at\n"
    "a prompt, where the key is not shown; Enter alone there cancels. Input\n"
    "that ends without a line end gives what was typed as the answer.\n"
    "\n"
    "The old cipher, the default, keeps a message from a casual reader only.\n"
    "-s or --strong, anywhere among the arguments, enciphers sealed instead: a\n"
    "key derived from yours with Argon2id (about a second and 256 MiB) and\n"
    "authenticated encryption, in a block of its own form that mends a damaged\n"
    "line in every 16, so that a wrong key or a change it cannot mend is named\n"
    "and nothing is written. A sealing key typed at a terminal is asked for\n"
    "twice. Earlier versions find no message in a sealed block. Reading one\n"
    "needs no -s: a KODET.TXT in which anything looks sealed is never read\n"
    "with the old cipher. What -s adds there is the refusal of a file that\n"
    "holds no sealed block. Menu key 8 switches it.\n"
    "A key that is exactly -s or --strong must be typed at the prompt or piped.\n"
    "A key is its bytes, cut at 255: typed with Danish letters on a terminal of\n"
    "another character set, it does not open.\n"
    "\n"
    "The menu (press the digit):\n"
    "  1  encipher a typed message, ended by a backslash (\\); Backspace erases\n"
    "  2  show the message in KODET.TXT\n"
    "  3  encipher a file\n"
    "  4  decipher KODET.TXT into a file\n"
    "  5  convert NEWFILE.$$$ to a data file\n"
    "  6  convert a data file to NEWFILE.$$$ and KODET.TXT\n"
    "  7  quit\n"
    "  8  sealed enciphering on or off\n"
    "  F1 show the author line\n"
    "\n"
    "Files, all in the current directory:\n"
    "  KODET.TXT    the enciphered block of text\n"
    "  NEWFILE.$$$  the intermediate file, one number per line\n"
    "  data files and deciphered files, under the names you give\n"
    "\n"
    "Exit status: 0 when the operation ran to its end (with the old cipher, a\n"
    "wrong key included); 1 when a file could not be read or written, a block\n"
    "made from a file was given to DEKOD, a damaged block could not be\n"
    "repaired, a sealed block did not open (a wrong key, damage, a newer\n"
    "version, too little memory, or a block not sealed while -s is on), the\n"
    "operation was cancelled, the two typings of a sealing key differed, or\n"
    "keyboard input ended too early; 2 when the first argument is no keyword\n"
    "or option and standard input is no terminal (a script), before anything\n"
    "is written. The menu exits with 0.\n"
    "\n"
    "Full documentation: man lyndravel\n";

}  // namespace

// Strength options are already taken out of the words, so "-s --help" arrives here as "--help",
// and "-s" alone arrives as an empty word, which matches nothing and lets the menu start.
std::optional<std::string_view> command_info(std::string_view first_argument) {
    // Static because the caller gets only a view: a plain local string would be gone before main
    // printed it. It is built on the first call and kept until the program ends.
    static const std::string version = std::string(kTitle) + "\n";
    if (first_argument == "--help" || first_argument == "-h") return kUsage;
    if (first_argument == "--version" || first_argument == "-V") return version;
    return std::nullopt;
}

std::string_view no_keyword_line() {
    // The two literals join with nothing between them, hence the blank that opens the second. The
    // keywords listed are those of names_keyword.
    return "lyndravel: the first argument is no keyword (KOD, DEKOD, KODFIL, DEKODFIL);"
           " see lyndravel --help\n";
}

// write may take only part of the text, as a pipe can, so the loop drops what was taken and offers
// the rest: if 1000 of 3000 bytes go out, the next call gets 2000. An empty text returns 0 without
// a call.
int print_command_info(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        // Interrupted by a signal before anything was written: the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (n <= 0) return 1;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace lyn
