#include "support/armour_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "support/fuzz_support.h"

namespace lyn::fuzz {
namespace {

const std::string kClosing(64, '-');

bool digit(char c) { return c >= '0' && c <= '9'; }

// Every line of the file, whole: lines end at LF, CR LF or a lone CR.
std::vector<std::string> whole_lines(std::string_view data) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '\n' && data[i] != '\r') {
            line += data[i];
            continue;
        }
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The whole line that starts at `pos`.
std::string_view whole_line_at(std::string_view data, std::size_t pos) {
    const std::size_t end = data.find_first_of("\r\n", pos);
    return data.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// A line without its leading '>', blanks and tabs and its trailing blanks and tabs.
std::string body(const std::string& line) {
    const std::size_t start = line.find_first_not_of("> \t");
    if (start == std::string::npos) return {};
    return line.substr(start, line.find_last_not_of(" \t") + 1 - start);
}

bool shaped_like_opening(const std::string& b) {
    return b.size() == 64 && b.compare(0, 61, std::string(61, '-')) == 0 && b.compare(61, 2, "ID") == 0;
}

std::string marker_of_tag(std::string_view tag) { return tag == "ID0" ? "TXT" : "DAT"; }

ArmourReading literal_reading(std::string_view armour, bool& untaken) {
    ArmourReading e;
    ReferenceReader r(armour);
    std::string line;
    do {
        line = r.read_line(255);
        e.found = line.starts_with("---");
    } while (!e.found && !r.at_end());
    if (!e.found) return e;
    std::string tag = line.substr(0, line.find_last_not_of(" \t") + 1);
    e.marker = marker_of_tag(tag.substr(tag.size() - 3));
    bool finished = false;
    do {
        std::size_t pos = r.position();
        line = r.read_line(255);
        if (line == kClosing) {
            finished = true;
        } else if (line.empty()) {
            pos = r.position();
            line = r.read_line(255);
            finished = line == kClosing;
        }
        if (finished) break;
        std::size_t taken = 0;
        for (std::size_t start = 0; start + 1 < line.size() && taken < 20; start += 4, ++taken) {
            unsigned value = 0;
            for (std::size_t i = start; i < line.size() && i < start + 4; ++i)
                if (digit(line[i])) value = value * 10 + unsigned(line[i] - '0');
            e.values.push_back(value);
        }
        const std::string_view whole = whole_line_at(armour, pos);
        for (std::size_t i = 80; i < whole.size(); ++i) untaken = untaken || digit(whole[i]);
        if (line.size() <= 80 && line.size() % 4 == 1 && digit(line.back())) untaken = true;
    } while (!r.at_end());
    return e;
}

}  // namespace

bool sound(const std::vector<unsigned>& values) {
    if (values.size() < 2 || values.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < values.size(); i += 2) {
        const unsigned v1 = values[i];
        const unsigned v2 = values[i + 1];
        if (v1 > 255 || v2 > 255) return false;
        if ((v1 + 256 - 65) % 256 % 16 != 0 || (v2 + 256 - 65) % 256 >= 16) return false;
    }
    return true;
}

ArmourModel model_armour(std::string_view armour) {
    ArmourModel m;
    bool untaken = false;
    m.literal = literal_reading(armour, untaken);
    m.literal_kept = m.literal.found && sound(m.literal.values) && !untaken;

    const std::vector<std::string> lines = whole_lines(armour);
    std::size_t opening = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with("---")) {
            if (shaped_like_opening(body(lines[i]))) opening = i;
            break;
        }
    }
    if (opening == lines.size()) {
        for (std::size_t i = 0; i < lines.size() && opening == lines.size(); ++i)
            if (shaped_like_opening(body(lines[i]))) opening = i;
    }
    if (opening < lines.size()) {
        const std::string marker = marker_of_tag(body(lines[opening]).substr(61));
        m.runs = {true, marker, {}};
        m.columns = {true, marker, {}};
        std::string joined;
        for (std::size_t i = opening + 1; i < lines.size(); ++i) {
            const std::string b = body(lines[i]);
            if (b.find_first_not_of("0123456789 \t") != std::string::npos) break;
            std::uint64_t run = 0;
            bool in_run = false;
            for (const char c : lines[i] + " ") {
                if (digit(c)) {
                    run = std::min<std::uint64_t>(run * 10 + unsigned(c - '0'), 1000000);
                    in_run = true;
                } else if (in_run) {
                    m.runs.values.push_back(static_cast<unsigned>(run));
                    run = 0;
                    in_run = false;
                }
            }
            if (!b.empty()) joined += lines[i];
        }
        for (std::size_t start = 0; start < joined.size(); start += 4) {
            const std::string group = joined.substr(start, 4);
            unsigned value = 0;
            bool any = false;
            for (const char c : group) {
                if (!digit(c)) continue;
                value = value * 10 + unsigned(c - '0');
                any = true;
            }
            if (group.size() == 4 || any) m.columns.values.push_back(value);
        }
    }

    m.chosen = m.literal;
    if (!m.literal_kept) {
        for (const ArmourReading* r : {&m.runs, &m.columns}) {
            if (r->found && sound(r->values)) {
                m.chosen = *r;
                m.tolerant_chosen = true;
                break;
            }
        }
    }
    return m;
}

std::string intermediate_text(const ArmourReading& reading) {
    std::string text = reading.marker + "\n";
    for (const unsigned v : reading.values) text += std::to_string(v) + "\n";
    return text;
}

}  // namespace lyn::fuzz
