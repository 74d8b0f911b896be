// The walk of a name against the kernel's own lookup, in a tree of folders,
// files and links that all belong to the running user, so that every link
// may be followed: for any name made of the tree's parts, ".", "..", empty
// parts and slashes, relative or absolute, the walk reaches the object the
// kernel reaches (the same device and inode) or fails as the kernel fails,
// links past the fortieth included; a missing last part is reported in the
// folder the kernel finds for it, and only when it is the name's own.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "files/path_walk.h"
#include "support/fuzz_support.h"

using namespace lyn;
using namespace lyn::fuzz;

namespace {

std::string g_tree;  // the tree's absolute name

void make_link(const std::string& target, const std::string& name) {
    check(symlink(target.c_str(), name.c_str()) == 0, "cannot make the link", name);
}

// a/ a/b/ f a/g, and links: up -> .., loop <-> loop2, abs -> <tree>/a,
// dangling -> missing, slash -> a/, tofile -> f, self -> ., a/back -> ../f,
// and deep, a chain of 20 links that ends at ".": deep/deep is 40 links,
// deep/deep/deep one too many.
void build_tree() {
    char here[PATH_MAX];
    check(getcwd(here, sizeof here) != nullptr, "getcwd");
    g_tree = std::string(here) + "/tree";
    check(mkdir("tree", 0700) == 0 && chdir("tree") == 0, "cannot make the tree");
    check(mkdir("a", 0700) == 0 && mkdir("a/b", 0700) == 0, "cannot make the folders");
    write_file("f", "f");
    write_file("a/g", "g");
    make_link("..", "up");
    make_link("loop2", "loop");
    make_link("loop", "loop2");
    make_link(g_tree + "/a", "abs");
    make_link("missing", "dangling");
    make_link("a/", "slash");
    make_link("f", "tofile");
    make_link(".", "self");
    make_link("../f", "a/back");
    for (int i = 0; i < 20; ++i)
        make_link(i + 1 < 20 ? "deep" + std::to_string(i + 1) : ".",
                  i == 0 ? "deep" : "deep" + std::to_string(i));
}

constexpr std::string_view kParts[] = {
    "a",      "b",    "f",       "g",    ".",    "..",    "",       "up", "loop", "abs", "dangling", "slash",
    "tofile", "self", "missing", "deep", "back", "loop2", "deep19", "a/", "/",    "..",  "a",        "deep"};

// A name from the input: each byte picks a part, the first byte's low bit
// makes it absolute (in the tree).
std::string name_of(const std::uint8_t* data, std::size_t size) {
    std::string name = size > 0 && (data[0] & 1) != 0 ? g_tree + "/" : "";
    for (std::size_t i = 1; i < size && i < 64; ++i) {
        if (i > 1) name += '/';
        name += kParts[data[i] % std::size(kParts)];
    }
    return name;
}

bool same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_private_dir(argc, argv);
    build_tree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = name_of(data, size);
    const int kernel = ::open(name.c_str(), O_PATH | O_CLOEXEC);
    const int kernel_error = kernel < 0 ? errno : 0;
    Found found;
    const int error = walk(name, found);
    if (kernel >= 0) {
        struct stat st {};
        check(fstat(kernel, &st) == 0, "fstat");
        close(kernel);
        check(error == 0, "the walk failed where the kernel did not", name);
        check(same(st, found.st), "the walk reached another object", name);
        struct stat in_folder {};
        check(fstatat(found.directory.get(), found.base.c_str(), &in_folder, AT_SYMLINK_NOFOLLOW) == 0 &&
                  same(in_folder, found.st),
              "the object is not where the walk says it stands", name);
        return 0;
    }
    check(error == kernel_error, "the walk failed otherwise than the kernel", name);
    if (found.directory.get() >= 0) {
        check(error == ENOENT, "a place to make a file after another failure", name);
        const std::size_t slash = name.rfind('/');
        check(name.substr(slash == std::string::npos ? 0 : slash + 1) == found.base,
              "a place to make a file that is not the name's own last part", name);
        const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
        const int kernel_folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat a {};
        struct stat b {};
        check(kernel_folder >= 0 && fstat(kernel_folder, &a) == 0 && fstat(found.directory.get(), &b) == 0 &&
                  same(a, b),
              "a missing last part placed in another folder", name);
        close(kernel_folder);
    }
    return 0;
}
