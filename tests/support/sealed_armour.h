// The sealed armour for tests: its record lines and a whole KODET.TXT made
// by the record writer around a stream, and read back as the survey of an
// armour file drives the reader: from the line after the first opening
// word, the lines split as the file layer splits them (LF, CR LF, a lone
// CR), each handed over in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/armour_records.h"
#include "formats/record_reader.h"

namespace lyn::test {

// The record lines of `stream`, each with its line end.
std::string sealed_records(std::string_view stream);
// The whole armour: header, opening word with the tag of a message (`text`)
// or a file, the record lines, the trailer.
std::string sealed_armour(std::string_view stream, bool text = false);

struct SealedRead {
    bool opening = false;  // an opening word was found
    int tag = 0;
    RecordReader::Result result = RecordReader::Result::reading;
    std::uint64_t line = 0;  // the line named when damaged
    bool recognised = false;
    std::string stream;  // every byte pulled
    std::uint64_t size = 0;
    std::size_t most_ready = 0;  // the most bytes one pull gave

    bool sound() const { return result == RecordReader::Result::sound; }
    bool damaged_at(std::uint64_t n) const { return result == RecordReader::Result::damaged && line == n; }
};
// Reads the first sealed armour in `text`; each line in pieces of `piece`
// bytes (0: whole), stream bytes pulled after every piece and line.
SealedRead read_sealed(std::string_view text, std::size_t piece = 0);

// A stream of `size` bytes that differ from line to line.
std::string pattern_stream(std::size_t size, unsigned seed = 1);

}  // namespace lyn::test
