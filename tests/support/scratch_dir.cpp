/*
 * Gives a test its own working directory by changing the current directory of the whole process,
 * and changes it back at the end. Relative names in the file helpers therefore resolve inside it.
 * The helpers report no failure: a file that cannot be opened reads as an empty string.
 */
#include "support/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace lyn::test {

ScratchDir::ScratchDir() {
    previous_ = std::filesystem::current_path().string();
    // mkdtemp fills in the X's in place, so it needs a writable string, which then holds the path.
    std::string templ = (std::filesystem::temp_directory_path() / "lyndravel-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The directory is left before it is removed, and errors go to ec because a destructor must
    // not throw.
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write_file(const std::string& name, std::string_view content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ScratchDir::read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::exists(const std::string& name) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a missing target counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

std::string ScratchDir::listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives the names in no set order.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += n + "\n";
    return out;
}

}  // namespace lyn::test
