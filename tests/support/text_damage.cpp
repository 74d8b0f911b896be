#include "support/text_damage.h"

#include <algorithm>

namespace lyn::test {

Lines split(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string join(const Lines& lines, std::string_view eol) {
    std::string text;
    for (const std::string& line : lines) text += line + std::string(eol);
    return text;
}

std::string lines_between(const std::string& text, const std::function<bool(const std::string&)>& opens,
                          const std::function<bool(const std::string&)>& closes,
                          const std::function<Lines(Lines)>& f) {
    const Lines lines = split(text);
    std::size_t open = 0;
    while (open < lines.size() && !opens(lines[open])) ++open;
    std::size_t close = std::min(open + 1, lines.size());
    while (close < lines.size() && !closes(lines[close])) ++close;
    const auto at = [&](std::size_t i) { return lines.begin() + static_cast<std::ptrdiff_t>(i); };
    Lines out(lines.begin(), at(std::min(open + 1, lines.size())));
    const Lines changed = f(Lines(at(std::min(open + 1, lines.size())), at(close)));
    out.insert(out.end(), changed.begin(), changed.end());
    out.insert(out.end(), at(close), lines.end());
    return join(out);
}

// Every line changed by `f`.
std::string each_line(const std::string& text, const std::function<std::string(const std::string&)>& f) {
    Lines lines = split(text);
    for (std::string& line : lines) line = f(line);
    return join(lines);
}

std::string quote(const std::string& text, const std::string& mark) {
    return each_line(text, [&](const std::string& line) { return mark + line; });
}

// Runs of blanks replaced by `by`.
std::string collapse(const std::string& text, const std::string& by) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            out += text[i];
        } else if (i == 0 || text[i - 1] != ' ') {
            out += by;
        }
    }
    return out;
}

// Lines longer than `width` cut after every `width` characters, blanks
// kept, as a terminal or a hard-wrapping mail program does.
std::string hard_wrap(const std::string& text, std::size_t width) {
    Lines out;
    for (const std::string& line : split(text)) {
        std::size_t start = 0;
        do {
            out.push_back(line.substr(start, width));
            start += width;
        } while (start < line.size());
    }
    return join(out);
}

// Lines longer than `width` broken at their last blank that leaves at most
// `width` characters, the blanks at the break left out.
std::string wrap_at_blanks(const std::string& text, std::size_t width) {
    Lines out;
    for (std::string rest : split(text)) {
        while (rest.size() > width) {
            std::size_t cut = rest.rfind(' ', width);
            if (cut == std::string::npos || cut == 0) break;
            std::size_t piece = cut;
            while (piece > 0 && rest[piece - 1] == ' ') --piece;
            std::size_t next = cut;
            while (next < rest.size() && rest[next] == ' ') ++next;
            out.push_back(rest.substr(0, piece));
            rest = rest.substr(next);
        }
        out.push_back(rest);
    }
    return join(out);
}

std::string strip_trailing_blanks(const std::string& line) {
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

// A hard wrap, then the trailing blanks of every line stripped.
std::string hard_wrap_stripped(const std::string& text, std::size_t width) {
    return each_line(hard_wrap(text, width), strip_trailing_blanks);
}

// Every blank replaced by `by`; with `alternate`, only the first, third ...
// of each run, as HTML gives a run of blanks.
std::string replace_blanks(const std::string& text, const std::string& by, bool alternate) {
    std::string out;
    bool odd = false;
    for (const char c : text) {
        if (c != ' ') {
            out += c;
            odd = false;
            continue;
        }
        odd = !odd;
        out += !alternate || odd ? by : " ";
    }
    return out;
}

// `mark` inserted after every four bytes of every line, where a web page
// offers a line break inside long words.
std::string every_four(const std::string& text, const std::string& mark) {
    return each_line(text, [&](const std::string& line) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); i += 4) out += line.substr(i, 4) + mark;
        return out;
    });
}

}  // namespace lyn::test
