/*
 * Moves the process into a throwaway directory, gives the targets whole-file helpers and an
 * aborting failure report, and reads numbers and lines a second, simpler way. enter_private_dir
 * has to come before the file helpers, because they resolve bare names against the current
 * directory. ReferenceReader walks its data with one position that only moves forward, and
 * read_number hands each token to reference_number.
 */
#include "support/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace lyn::fuzz {
namespace {

// Stays empty until the move has succeeded, so it also tells a second enter_private_dir call to
// return at once.
std::string private_dir;

// Runs as an exit handler, which std::abort skips: after fail() the directory and the files of the
// failing run stay behind.
void remove_private_dir() {
    if (private_dir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(private_dir, ignored);
}

// Flags of libFuzzer whose value is a path.
constexpr std::string_view kPathFlags[] = {
    "-artifact_prefix=", "-exact_artifact_path=", "-dict=",
    "-features_dir=",    "-merge_control_file=",  "-exit_on_src_pos=",
};

std::string absolute(const std::string& cwd, std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    return cwd + "/" + std::string(path);
}

}  // namespace

void enter_private_dir(int* argc, char*** argv) {
    if (!private_dir.empty()) return;
    const std::string cwd = std::filesystem::current_path().string();

    // Static, because argv points into these strings for the rest of the run.
    static std::vector<std::string> args;
    bool has_artifact_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i == 0 || arg.empty()) {
            args.push_back(arg);
            continue;
        }
        if (arg.front() != '-') {
            args.push_back(absolute(cwd, arg));
            continue;
        }
        for (std::string_view flag : kPathFlags) {
            if (arg.compare(0, flag.size(), flag) == 0) {
                arg = std::string(flag) + absolute(cwd, std::string_view(arg).substr(flag.size()));
                if (flag == "-artifact_prefix=") has_artifact_prefix = true;
            }
        }
        args.push_back(arg);
    }
    // Crash files would otherwise land in the private directory.
    if (!has_artifact_prefix) args.push_back("-artifact_prefix=" + cwd + "/");
    // Filled only once args is complete: another push_back could move the strings and leave these
    // pointers dangling. The closing null is not counted in argc.
    static std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();

    // Memory first: every run replaces files, which on a disk file system
    // waits for the disk.
    const char* tmp = std::getenv("TMPDIR");
    std::string templ;
    for (std::string base :
         {std::string("/dev/shm"), std::string(tmp != nullptr ? tmp : ""), std::string("/tmp")}) {
        if (base.empty()) continue;
        templ = base + "/lyndravel-fuzz-XXXXXX";
        // mkdtemp writes the chosen name over the X's in templ. A failed base clears it, so an
        // empty templ after the loop means that no base worked.
        if (mkdtemp(templ.data()) != nullptr) break;
        templ.clear();
    }
    if (templ.empty() || chdir(templ.c_str()) != 0) {
        std::perror("lyndravel fuzz: private directory");
        std::exit(2);
    }
    private_dir = templ;
    std::atexit(remove_private_dir);
}

void write_file(const char* name, std::string_view content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // Closing first flushes the buffer, so a write that fails late still shows in the stream's
    // state.
    check(static_cast<bool>(out), "cannot write fixture file", name);
}

std::string read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    check(static_cast<bool>(in), "cannot read result file", name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const char* name) { return access(name, F_OK) == 0; }

void remove_file(const char* name) { unlink(name); }

void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "\nPROPERTY FAILED: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) {
        std::fprintf(stderr, "detail (%zu bytes): ", detail.size());
        for (unsigned char c : detail.substr(0, 400)) {
            if (c >= 32 && c < 127 && c != '\\') {
                std::fputc(c, stderr);
            } else {
                std::fprintf(stderr, "\\x%02x", c);
            }
        }
        std::fputc('\n', stderr);
    }
    std::abort();
}

// value is 0 whenever the result is false, which read_number relies on. "$1F" gives 31, "%101"
// gives 5, and "+$" fails for want of a digit.
bool reference_number(std::string_view text, std::uint64_t& value, bool signed_text) {
    value = 0;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || (signed_text && text[i] == '-'))) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        i += 2;
    } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        base = 16;
        i += 1;
    } else if (!rest.empty() && rest[0] == '%') {
        base = 2;
        i += 1;
    } else if (!rest.empty() && rest[0] == '&') {
        base = 8;
        i += 1;
    }
    if (i == text.size()) return false;  // no digit at all
    // Wider than the result so that overflow can be seen: v is at most UINT64_MAX before each
    // step, so v * 16 + 15 still fits.
    unsigned __int128 v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // 99 is above every base, so one test refuses both a non-digit and a digit too large for
        // the base, such as 8 after "&".
        unsigned d = 99;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        if (d >= base) return false;
        v = v * base + d;
        if (v > UINT64_MAX) return false;
    }
    value = static_cast<std::uint64_t>(v);
    if (negative) value = 0 - value;
    return true;
}

void ReferenceReader::skip_line() {
    while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    if (pos_ >= data_.size()) return;
    const bool cr = data_[pos_] == '\r';
    ++pos_;
    if (cr && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
}

std::string ReferenceReader::read_line(std::size_t bound) {
    std::string line;
    while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') {
        // Characters past the bound are dropped but still consumed: with bound 3, "abcdef" gives
        // "abc" and the next read starts on the following line.
        if (line.size() < bound) line += data_[pos_];
        ++pos_;
    }
    skip_line();
    return line;
}

// Line ends count as blanks here, so empty lines before a number are passed over. "12 34", then
// "56" on the next line, reads as 12 and 56.
std::uint64_t ReferenceReader::read_number() {
    while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) <= 32) ++pos_;
    if (pos_ >= data_.size()) return 0;
    const std::size_t start = pos_;
    while (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) > 32) ++pos_;
    std::uint64_t value = 0;
    reference_number(data_.substr(start, pos_ - start), value);
    skip_line();
    return value;
}

unsigned char ReferenceReader::read_char() {
    // The position stays put, so further calls give 26 again; at_end() tells this from a stored
    // byte 26.
    if (pos_ >= data_.size()) return 26;
    return static_cast<unsigned char>(data_[pos_++]);
}

}  // namespace lyn::fuzz
