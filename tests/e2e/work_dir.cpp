/*
 * Gives each test a private directory tree and removes it at the end. The root holds the harness's
 * own files, and the "work" directory inside it is where the program runs, so snapshot() and
 * temporaries() see only what lies in the latter. Names passed in and handed out are relative to
 * that directory, which lets a name from snapshot() go straight back into read(). Setup and
 * fixture writing throw on failure, while the destructor works through error codes and cannot
 * throw from them.
 */
#include "e2e/work_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "support/armour_text.h"

namespace fs = std::filesystem;

namespace lyn::e2e {

WorkDir::WorkDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lyndravel-e2e-XXXXXX";
    // mkdtemp replaces the X characters in the string itself, so pattern holds the real name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // Reachable by an unprivileged user, for the tests that drop to one.
    ::chmod(root_.c_str(), 0711);
    work_ = root_ + "/work";
    if (mkdir(work_.c_str(), 0755) != 0) throw std::runtime_error("mkdir failed");
}

WorkDir::~WorkDir() {
    std::error_code ec;
    // Directories a test made read-only must be writable again to empty them.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator enters a directory only on the next increment, so the permissions added
        // here are in force before its content is listed.
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

void WorkDir::write(std::string_view name, std::string_view content) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write fixture " + std::string(name));
}

std::string WorkDir::read(std::string_view name) const {
    // Opened at the end so that tellg() gives the size. A file that cannot be opened reads as an
    // empty string, the same as an empty file; exists() tells them apart.
    std::ifstream in(file(name), std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string content(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
}

bool WorkDir::exists(std::string_view name) const { return fs::exists(file(name)); }

// The mode is set by a separate chmod because the process umask would take bits away from the one
// used at creation.
void WorkDir::make_dir(std::string_view name, unsigned mode) const {
    fs::create_directory(file(name));
    ::chmod(file(name).c_str(), mode);
}

void WorkDir::chmod(std::string_view name, unsigned mode) const { ::chmod(file(name).c_str(), mode); }

void WorkDir::give_to(std::pair<uid_t, gid_t> user) const {
    if (::chown(work_.c_str(), user.first, user.second) != 0) throw std::runtime_error("chown failed");
    // lchown changes a symbolic link itself and leaves the file it points to alone.
    for (const auto& entry : fs::recursive_directory_iterator(work_))
        if (::lchown(entry.path().c_str(), user.first, user.second) != 0)
            throw std::runtime_error("chown failed");
}

std::map<std::string, std::string> WorkDir::snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(work_)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), work_).string();
        files[name] = read(name);
    }
    return files;
}

std::vector<std::string> WorkDir::temporaries() const {
    std::vector<std::string> found;
    std::error_code ec;
    // An error ends the walk without throwing, and the names found so far are returned.
    for (auto it = fs::recursive_directory_iterator(work_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().starts_with(".lyndravel-"))
            found.push_back(fs::relative(it->path(), work_).string());
    }
    return found;
}

std::string random_bytes(std::size_t n, unsigned seed) {
    // splitmix64: fast enough for tens of megabytes in a sanitizer build.
    std::uint64_t state = seed;
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t v = (state += 0x9e3779b97f4a7c15ULL);
        v = (v ^ (v >> 30)) * 0xbf58476d1ce4e5b9ULL;
        v = (v ^ (v >> 27)) * 0x94d049bb133111ebULL;
        v ^= v >> 31;
        // Bytes are taken from the low end of v, so the result does not depend on the machine's
        // byte order. The last block may be partial: with n = 10 the second round writes only
        // out[8] and out[9].
        for (std::size_t k = 0; k < 8 && i + k < n; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
    }
    return out;
}

std::string armour(std::string_view tag, std::string_view body, bool closing) {
    return test::armour_text(tag, body, closing);
}

}  // namespace lyn::e2e
