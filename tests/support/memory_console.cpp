/*
 * Plays a terminal in memory: written bytes go both to a screen model, which holds the cells, and
 * to a transcript, which holds the stream. Clears and cursor moves change the model directly and
 * leave a readable mark in the transcript. Typed keys wait in a queue and are read in the order
 * they were given.
 */
#include "support/memory_console.h"

namespace lyn {

MemoryConsole::MemoryConsole(int columns, int rows, bool utf8, bool screen)
    : model_(columns, rows, utf8, true), screen_(screen), charset_(utf8 ? Charset::utf8 : Charset::other) {}

void MemoryConsole::use_charset(Charset charset) {
    charset_ = charset;
    // Only the model is replaced, at the size of the old one; the transcript and the queued keys
    // carry on.
    model_ = ScreenModel(model_.columns(), model_.rows(), charset == Charset::utf8, true);
}

void MemoryConsole::write(std::string_view bytes) {
    model_.feed(bytes);
    transcript_.append(bytes);
}

void MemoryConsole::clear_screen() {
    // Without a screen the request changes no cell and leaves no mark in the transcript.
    if (!screen_) return;
    // As on the real terminal: every cell blank and the cursor at the top left.
    model_.clear();
    model_.move(1, 1);
    transcript_ += "<clear>";
}

void MemoryConsole::move_cursor(int column, int row) {
    if (!screen_) return;
    model_.move(column, row);
    transcript_ += "<move " + std::to_string(column) + "," + std::to_string(row) + ">";
}

void MemoryConsole::move_to_row_above(int column) {
    if (!screen_) return;
    model_.move(column, model_.row() - 1);
    transcript_ += "<up " + std::to_string(column) + ">";
}

void MemoryConsole::move_to_column(int column) {
    if (!screen_) return;
    model_.move(column, model_.row());
    transcript_ += "<column " + std::to_string(column) + ">";
}

std::optional<unsigned char> MemoryConsole::read_key() {
    if (keys_.empty()) return std::nullopt;
    const unsigned char k = keys_.front();
    keys_.pop_front();
    return k;
}

void MemoryConsole::type(std::string_view keys) {
    for (char k : keys) keys_.push_back(static_cast<unsigned char>(k));
}

}  // namespace lyn
