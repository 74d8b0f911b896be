// A fresh empty directory that becomes the current directory for one test
// and is removed with everything in it afterwards. The operations work on
// fixed names in the current directory, so each test gets its own.
#pragma once

#include <string>
#include <string_view>

namespace lyn::test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

    // Whole-file helpers for fixtures; paths are relative to the directory.
    static void write_file(const std::string& name, std::string_view content);
    static std::string read_file(const std::string& name);
    static bool exists(const std::string& name);
    // Names in the directory other than "." and "..", sorted.
    std::string listing() const;

private:
    std::string path_;
    std::string previous_;
};

}  // namespace lyn::test
