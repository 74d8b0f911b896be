/*
 * Makes sealed armours from a byte stream and reads them back. The writing side passes the stream
 * byte by byte to the record writer, gathers the records from its callback and sets the fixed
 * texts around them. The reading side skips down to the opening line, then feeds the reader and
 * pulls from it in turn until it is finished or the text ends.
 */
#include "support/sealed_armour.h"

#include <algorithm>

#include "formats/armour.h"
#include "formats/record_writer.h"
#include "formats/sealed_armour.h"
#include "version.h"

namespace lyn::test {

std::string sealed_records(std::string_view stream) {
    std::string text;
    RecordWriter writer;
    const auto emit = [&](std::string_view record) { text += record; };
    for (const char c : stream) writer.put(static_cast<unsigned char>(c), emit);
    writer.finish(emit);
    return text;
}

std::string sealed_armour(std::string_view stream, bool text) {
    std::string armour(kSealedHeader);
    armour += kSealedWord;
    armour += text ? kSealedTextTag : kSealedDataTag;
    armour += '\n';
    armour += sealed_records(stream);
    armour += kArmourTrailerStart;
    armour += kTitle;
    armour += kArmourTrailerMaker;
    armour += kMaker;
    armour += kArmourTrailerEnd;
    return armour;
}

SealedRead read_sealed(std::string_view text, std::size_t piece) {
    SealedRead read;
    // Gets no input itself: the opening line replaces it with a reader that counts from the line
    // after.
    RecordReader reader(1);
    std::uint64_t number = 0;  // of the line being read, from 1
    const auto take = [&](std::string_view bytes) {
        read.stream += bytes;
        read.most_ready = std::max(read.most_ready, bytes.size());
    };
    std::size_t at = 0;
    while (at < text.size() && !reader.finished()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const std::string_view line = text.substr(at, end - at);
        at = end;
        // CR LF counts as one line end: in "a\r\nb" the first line ends at 1 and the next starts
        // at 3.
        if (at < text.size()) at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        ++number;
        if (!read.opening) {
            if (const auto tag = sealed_opening_tag(line)) {
                read.opening = true;
                read.tag = *tag;
                reader = RecordReader(number + 1);
            }
            continue;
        }
        for (std::string_view rest = line; !rest.empty();) {
            std::string_view part = piece == 0 ? rest : rest.substr(0, piece);
            rest.remove_prefix(part.size());
            // feed returns how many bytes it took, so any it left are offered again after a pull.
            while (!part.empty()) {
                part.remove_prefix(reader.feed(part));
                take(reader.pull());
            }
        }
        reader.end_line();
        take(reader.pull());
    }
    if (!read.opening) return read;
    // The reader must hear of the end before the last pull, and the result is asked for after
    // that.
    reader.end();
    take(reader.pull());
    read.result = reader.result();
    read.line = reader.damaged_line();
    read.recognised = reader.recognised();
    read.size = reader.size();
    return read;
}

std::string pattern_stream(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. The same seed gives the same bytes, so a short stream is the beginning of a
        // longer one.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace lyn::test
