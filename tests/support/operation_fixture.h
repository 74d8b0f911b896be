// Shared ground for the in-process tests of the cipher and the text forms:
// a scratch directory and an in-memory console per test,
// and builders for the files the operations pass along, written here from
// the file formats rather than by the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/armour_text.h"
#include "support/memory_console.h"
#include "support/scratch_dir.h"
#include "support/stages.h"

namespace lyn::test {

inline constexpr const char* kNew = "NEWFILE.$$$";
inline constexpr const char* kArmour = "KODET.TXT";

class OperationTest : public ::testing::Test {
protected:
    ScratchDir dir;
    MemoryConsole console;

    static void write(const std::string& name, std::string_view content) {
        ScratchDir::write_file(name, content);
    }
    static std::string read(const std::string& name) { return ScratchDir::read_file(name); }
    static bool exists(const std::string& name) { return ScratchDir::exists(name); }
};

// "MARKER\nv1\nv2\n...": an intermediate file.
inline std::string intermediate(std::string_view marker, const std::vector<unsigned>& values) {
    std::string out(marker);
    out += '\n';
    for (unsigned v : values) out += std::to_string(v) + '\n';
    return out;
}

// The values of an intermediate file (every line after the first).
inline std::vector<unsigned> values_of(const std::string& file) {
    std::vector<unsigned> values;
    std::size_t pos = file.find('\n');
    while (pos != std::string::npos && pos + 1 < file.size()) {
        const std::size_t next = file.find('\n', pos + 1);
        values.push_back(static_cast<unsigned>(std::stoul(file.substr(pos + 1, next - pos - 1))));
        pos = next;
    }
    return values;
}

inline std::string marker_of(const std::string& file) { return file.substr(0, file.find('\n')); }

// The stored pair of each byte: the key repeats from its first character,
// the high part (unshifted) plus 65 wrapping at 256, the low nibble plus 65.
inline std::vector<unsigned> enciphered(std::string_view plain, std::string_view key) {
    std::vector<unsigned> values;
    for (std::size_t n = 0; n < plain.size(); ++n) {
        const unsigned b =
            static_cast<unsigned char>(plain[n]) ^ static_cast<unsigned char>(key[n % key.size()]);
        values.push_back(((b & 0xF0) + 65) % 256);
        values.push_back((b & 0x0F) + 65);
    }
    return values;
}

// The data lines of an armour: groups of four characters, twenty a line,
// and the empty line when the last line is full.
inline std::string data_lines(const std::vector<unsigned>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string g = std::to_string(values[i]);
        g.resize(4, ' ');
        out += g;
        if (i % 20 == 19) out += '\n';
    }
    out += '\n';
    return out;
}

inline std::string armour_of(std::string_view tag, const std::vector<unsigned>& values) {
    return armour_text(tag, data_lines(values));
}

inline std::string all_bytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

}  // namespace lyn::test
