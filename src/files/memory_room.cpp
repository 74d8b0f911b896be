#include "files/memory_room.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

#include "files/unique_fd.h"

namespace lyn {
namespace {

// The text of a small system file, or nothing when it cannot be read.
std::optional<std::string> read_small(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > (std::size_t{1} << 20)) return std::nullopt;  // no system file of ours is so long
    }
}

// The decimal number at the start of `text`, after blanks.
std::optional<std::uint64_t> leading_number(std::string_view text) {
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() + start) return std::nullopt;
    return value;
}

// The value of a "Name:   1234 kB" line, in bytes.
std::optional<std::uint64_t> kib_field(const std::optional<std::string>& text, std::string_view name) {
    if (!text) return std::nullopt;
    std::string_view rest(*text);
    for (;;) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            const auto kib = leading_number(line.substr(name.size() + 1));
            if (!kib || *kib > kNoMemoryLimit / 1024) return std::nullopt;
            return *kib * 1024;
        }
        if (line.size() == rest.size()) return std::nullopt;
        rest.remove_prefix(line.size() + 1);
    }
}

std::uint64_t less(std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; }

// What a resource limit leaves, given what the status file says is in use.
std::uint64_t rlimit_room(int resource, const std::optional<std::string>& status, std::string_view field) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoMemoryLimit;
    return less(limit.rlim_cur, kib_field(status, field).value_or(0));
}

// What a control group and every group above it leave: each group's limit
// file less its usage file. A limit of "max", or one that cannot be read,
// sets none.
std::uint64_t group_room(const std::string& mount, std::string_view path, const char* limit_name,
                         const char* usage_name) {
    std::uint64_t room = kNoMemoryLimit;
    for (;;) {
        const std::string dir = mount + std::string(path) + "/";
        const auto limit_text = read_small(dir + limit_name);
        if (const auto limit = limit_text ? leading_number(*limit_text) : std::nullopt) {
            const auto usage_text = read_small(dir + usage_name);
            const auto used = usage_text ? leading_number(*usage_text) : std::nullopt;
            room = std::min(room, less(*limit, used.value_or(0)));
        }
        const auto slash = path.rfind('/');
        if (path.empty() || slash == std::string_view::npos) return room;
        path = path.substr(0, slash);
    }
}

// The control groups this process is in, version 2 and version 1's memory
// controller, as /proc/self/cgroup names them ("ID:controllers:path").
std::uint64_t cgroup_room(const std::string& root) {
    const auto groups = read_small(root + "/proc/self/cgroup");
    if (!groups) return kNoMemoryLimit;
    std::uint64_t room = kNoMemoryLimit;
    std::string_view rest(*groups);
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        const auto first = line.find(':');
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string_view path = line.substr(second + 1);
        if (!path.empty() && path.back() == '/') path.remove_suffix(1);
        if (line.substr(0, first) == "0" && controllers.empty()) {
            room = std::min(room, group_room(root + "/sys/fs/cgroup", path, "memory.max", "memory.current"));
        } else if (("," + std::string(controllers) + ",").find(",memory,") != std::string::npos) {
            room = std::min(room, group_room(root + "/sys/fs/cgroup/memory", path, "memory.limit_in_bytes",
                                             "memory.usage_in_bytes"));
        }
    }
    return room;
}

}  // namespace

std::uint64_t memory_room(const std::string& root) {
    const auto status = read_small(root + "/proc/self/status");
    std::uint64_t room =
        std::min(rlimit_room(RLIMIT_AS, status, "VmSize"), rlimit_room(RLIMIT_DATA, status, "VmData"));
    room = std::min(room, cgroup_room(root));
    if (const auto available = kib_field(read_small(root + "/proc/meminfo"), "MemAvailable"))
        room = std::min(room, *available);
    return room;
}

bool memory_fits(std::uint64_t bytes) {
    const std::uint64_t room = memory_room();
    return room == kNoMemoryLimit || (bytes <= room && room - bytes >= kMemoryMargin);
}

}  // namespace lyn
