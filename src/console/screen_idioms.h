// The screen idioms every operation shares: the progress spinner beside a
// status label, the prompt, the keyboard line read and the key wait.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/outcome.h"
#include "files/input_file.h"
#include "files/secret_text.h"

namespace lyn {

// Draws one spinner mark at `column` of the row above the cursor (the status
// label's row) and brings the cursor back below it.
void WORKING(Console& console, std::uint8_t column, std::uint8_t phase);

// The spinner of one run of an operation: a mark every 1001 ticks, at a
// fixed column of the status label's row. For an input file of 1 MiB or
// more, the marks come with how far the step has come through it, " 42%"
// in the four columns from column + 2, redrawn when the number changes and
// never past 99 % before the step ends.
struct Spinner {
    static constexpr std::uint64_t kProgressFrom = 1024 * 1024;

    std::int16_t ticks = 0;
    std::uint8_t phase = 0;
    std::uint8_t column = 1;
    const InputFile* input = nullptr;  // the file whose progress is shown
    int shown = -1;                    // the percentage on the screen

    // Shows the progress through `file` from now on, if it is large enough.
    void follow(const InputFile& file) { input = file.size() >= kProgressFrom ? &file : nullptr; }

    void advance(Console& console) {
        ++ticks;
        if (ticks > 1000) draw_due(console);
    }
    // The same for a hot loop, which counts in a local of its own and puts
    // it back into `ticks` when it is done: a local stays in a register,
    // where a member would go to memory with every byte the loop writes.
    void advance(Console& console, std::int16_t& counted) {
        if (++counted > 1000) {
            draw_due(console);
            counted = 0;
        }
    }
    // `n` ticks at once, with the marks that fall due among them, as n
    // calls of advance(console, counted) would.
    void advance(Console& console, std::int16_t& counted, std::uint64_t n) {
        while (n > 0) {
            const std::uint64_t quiet = counted >= 1000 ? 0 : static_cast<std::uint64_t>(1000 - counted);
            if (n <= quiet) {
                counted = static_cast<std::int16_t>(counted + n);
                return;
            }
            counted = 1000;
            n -= quiet;
            advance(console, counted);
            --n;
        }
    }
    // The mark that is due: the ticks start again, the phase advances.
    void draw_due(Console& console) noexcept;
    // The step is done: its progress shows 100 %.
    void finish(Console& console);
};

// Writes a status label and a line end.
void status_label(Console& console, Wording label);

enum class LineForm { shown, hidden };

// One line typed at the keyboard, at most 255 bytes kept, in memory for
// secrets (it may be a key). The erase key removes the last character;
// Escape and special keys are ignored; Enter ends the line and writes a
// line end. Keyboard input that ends ends the line too, with what was
// typed; empty when nothing was (or all of it was erased).
std::optional<SecretText> read_keyboard_line(Console& console, LineForm form);

// The prompt idiom: an optional line end, the prompt text, then a line read.
std::optional<SecretText> prompt(Console& console, Wording text, LineForm form, bool line_end_first);

// A prompt for a value that must not be empty: fills `value` and returns
// nothing, or returns how the operation stops (Enter alone cancels it).
// A key is asked for into a SecretText, a name into a string.
std::optional<Outcome> ask_value(Console& console, SecretText& value, Wording text, LineForm form,
                                 bool line_end_first);
std::optional<Outcome> ask_value(Console& console, std::string& value, Wording text, LineForm form,
                                 bool line_end_first);

// A new sealed key typed a second time, so that a slip of the finger
// nobody sees cannot make a block that never opens: at a terminal,
// "Gentag kode : " on the row below the first prompt, hidden and edited as
// the first was. Nothing when both are the same or the keys come from no
// terminal (a pipe gives the key once); otherwise how the operation stops:
// after "Koderne er ikke ens!!" and a key wait (Enter alone is an empty
// second key, which differs), or when keyboard input ended.
std::optional<Outcome> confirm_key(Console& console, const SecretText& key);

// The key-wait idiom: one key, both bytes of a special key. Empty when
// keyboard input ended.
std::optional<unsigned char> wait_for_key(Console& console);

// After a failure line: one key wait, and the operation has failed.
Outcome fail_after_key(Console& console);

}  // namespace lyn
