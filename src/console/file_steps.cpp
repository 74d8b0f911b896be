/*
 * Carries one stage's files from opening to commit. Files that open or are created are remembered
 * by pointer, and finish() checks the inputs for read errors before it closes the outputs in
 * creation order. A failure prints one line, and one found in inputs_read() or finish() also
 * abandons the outputs. The step does not own the files, so they must outlive its use of them.
 */
#include "console/file_steps.h"

#include "console/safe_text.h"

namespace lyn {
namespace {

// Whether a file created or opened again is one the step holds already.
template <class File>
bool tracked(File* const* files, std::size_t count, const File* file) {
    for (std::size_t i = 0; i < count; ++i)
        if (files[i] == file) return true;
    return false;
}

}  // namespace

void report_not_found(Console& console, const std::string& name) {
    write_outside(console, name);
    console.say_line(" Blev ikke Fundet!!");
}

void report_unwritable(Console& console, const std::string& name) {
    write_outside(console, name);
    console.say_line(" kunne ikke skrives!!");
}

void report_damaged(Console& console, const std::string& name, std::uint64_t line) {
    write_outside(console, name);
    if (line == 0) {
        console.say_line(" er beskadiget!!");
        return;
    }
    const std::string text = " er beskadiget i linje " + std::to_string(line) + "!!";
    console.say_line(Wording(std::string_view(text)));
}

bool FileStep::open(InputFile& file, const std::string& name) { return track(file, file.open(name)); }

bool FileStep::open_written(InputFile& file, OutputFile& written) {
    return track(file, file.adopt(written.take_written(), written.name()));
}

bool FileStep::reopen(InputFile& file) { return track(file, file.rewind()); }

bool FileStep::track(InputFile& file, bool opened) {
    if (!opened) {
        report_not_found(console_, file.name());
        return false;
    }
    // A file rewound by reopen() is already listed, so it takes no second of the kMost places.
    if (!tracked(inputs_, input_count_, &file) && input_count_ < kMost) inputs_[input_count_++] = &file;
    return true;
}

bool FileStep::create(OutputFile& file, const std::string& name, const std::optional<SourceAccess>& source) {
    if (!file.create(name, source)) {
        report_unwritable(console_, name);
        return false;
    }
    if (!tracked(outputs_, output_count_, &file) && output_count_ < kMost) outputs_[output_count_++] = &file;
    return true;
}

bool FileStep::inputs_read() {
    for (std::size_t i = 0; i < input_count_; ++i) {
        // An error met while reading shows the same line as a failed open.
        if (inputs_[i]->error() != 0) {
            report_not_found(console_, inputs_[i]->name());
            abandon_outputs();
            return false;
        }
    }
    return true;
}

bool FileStep::finish() {
    // Inputs come first, because closing commits an output, and one made from a partial read must
    // not replace earlier content.
    if (!inputs_read()) return false;
    for (std::size_t i = 0; i < output_count_; ++i) {
        if (!outputs_[i]->close()) {
            report_unwritable(console_, outputs_[i]->name());
            // If the second of two outputs fails, the first is already committed, yet abandon() is
            // called on both.
            abandon_outputs();
            return false;
        }
    }
    return true;
}

void FileStep::abandon_outputs() {
    for (std::size_t i = 0; i < output_count_; ++i) outputs_[i]->abandon();
}

}  // namespace lyn
