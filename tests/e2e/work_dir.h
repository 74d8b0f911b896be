// A fresh directory per test for the program to run in, with whole-file
// helpers for fixtures and the checks every fault test makes: which files
// changed and whether a temporary file was left behind.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace lyn::e2e {

class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    // The directory the program runs in.
    const std::string& path() const { return work_; }
    // A place outside it for the harness's own files (the child's stderr).
    std::string side_file(std::string_view name) const { return root_ + "/" + std::string(name); }
    std::string file(std::string_view name) const { return work_ + "/" + std::string(name); }

    void write(std::string_view name, std::string_view content) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    void make_dir(std::string_view name, unsigned mode = 0755) const;
    void chmod(std::string_view name, unsigned mode) const;
    // Hands the working directory (recursively) to another user.
    void give_to(std::pair<uid_t, gid_t> user) const;

    // Every plain file under the directory with its content.
    std::map<std::string, std::string> snapshot() const;
    // The program's temporaries (.lyndravel-XXXXXX) anywhere below.
    std::vector<std::string> temporaries() const;

private:
    std::string root_;
    std::string work_;
};

// Pseudo-random bytes, the same for the same seed.
std::string random_bytes(std::size_t n, unsigned seed);

// An armoured text with the given type tag around `body` (data lines, each
// with its line end); `closing` false leaves out the closing rule.
std::string armour(std::string_view tag, std::string_view body, bool closing = true);

}  // namespace lyn::e2e
