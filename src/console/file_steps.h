// The steps around the files of one stage of an operation (open, report,
// commit, abandon), written once so that every failure is handled alike:
// the failure shows its one line ("<name> Blev ikke Fundet!!" for a file to
// read, "<name> kunne ikke skrives!!" for a file to write), and the files
// the stage was writing keep their earlier content, with no temporary left.
// Files that an earlier, finished stage committed stay as it wrote them;
// the caller runs no later stage after a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "files/input_file.h"
#include "files/output_file.h"

namespace lyn {

class FileStep {
public:
    explicit FileStep(Console& console) : console_(console) {}

    // Opens a file to read; false, after its line, when it cannot be.
    [[nodiscard]] bool open(InputFile& file, const std::string& name);
    // Reads what an earlier stage of the operation wrote and committed, from
    // the file it committed, not anew by name; false, after the file's line,
    // when it cannot be read back.
    [[nodiscard]] bool open_written(InputFile& file, OutputFile& written);
    // Reads an input of an earlier step again from its start.
    [[nodiscard]] bool reopen(InputFile& file);
    // Creates a file to write; false, after its line, when it cannot be.
    // Made from a file without sealing, it is given that file's `source`
    // access, so that it lets no one read it who may not read that file.
    [[nodiscard]] bool create(OutputFile& file, const std::string& name,
                              const std::optional<SourceAccess>& source = std::nullopt);

    // True when every file opened was read without error; otherwise the
    // first such file's line is shown (what was made from it is partial).
    // The files stay open.
    [[nodiscard]] bool inputs_read();
    // Ends the stage: the inputs are checked as inputs_read does, then the
    // files created are committed in order. After a failure the files not
    // yet committed are abandoned.
    [[nodiscard]] bool finish();

private:
    static constexpr std::size_t kMost = 2;
    Console& console_;
    InputFile* inputs_[kMost] = {};
    OutputFile* outputs_[kMost] = {};
    std::size_t input_count_ = 0;
    std::size_t output_count_ = 0;

    void abandon_outputs();
    bool track(InputFile& file, bool opened);
};

// The failure lines, each with its line end.
void report_not_found(Console& console, const std::string& name);
void report_unwritable(Console& console, const std::string& name);
// A file read whole whose content cannot be right; with `line` (from 1),
// the line from which it could not be mended.
void report_damaged(Console& console, const std::string& name, std::uint64_t line = 0);

}  // namespace lyn
