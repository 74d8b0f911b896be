#include "console/screen_idioms.h"

#include <algorithm>

#include "console/safe_text.h"
#include "files/numbers.h"
#include "files/secret_memory.h"

namespace lyn {
namespace {

constexpr char kMarks[] = {'/', '|', '\\', '-'};

// The percentage in the four columns from `column`, right-aligned, when
// they are on the screen; false when they are not.
bool write_percent(Console& console, int column, int percent) {
    if (column + 3 > console.columns()) return false;
    char text[4] = {' ', ' ', ' ', '%'};
    for (int i = 2; i >= 0 && (percent > 0 || i == 2); --i, percent /= 10)
        text[i] = static_cast<char>('0' + percent % 10);
    console.move_to_column(column);
    console.write(std::string_view(text, sizeof text));
    return true;
}

}  // namespace

void WORKING(Console& console, std::uint8_t column, std::uint8_t phase) {
    if (!console.has_screen()) return;
    // The label's row is the one above the cursor, found from the cursor.
    console.move_to_row_above(column);
    if (phase >= 1 && phase <= 4) {
        console.write(std::string_view(&kMarks[phase - 1], 1));
        console.write("\n");
    }
    console.flush();
}

void Spinner::draw_due(Console& console) noexcept {
    ticks = 0;
    ++phase;
    if (phase > 4) phase = 1;
    if (input == nullptr || !console.has_screen()) {
        WORKING(console, column, phase);
        return;
    }
    // The mark, and beside it the progress when it changed: one trip to the
    // label's row for both.
    console.move_to_row_above(column);
    console.write(std::string_view(&kMarks[phase - 1], 1));
    const std::uint64_t size = input->size();
    const std::uint64_t taken = input->taken();
    // Never 100 % before the step ends, even for a file that grows.
    const int percent = static_cast<int>(std::min<std::uint64_t>(taken * 100 / size, 99));
    if (percent != shown && write_percent(console, column + 2, percent)) shown = percent;
    console.write("\n");
    console.flush();
}

void Spinner::finish(Console& console) {
    if (input == nullptr || !console.has_screen() || shown == 100) return;
    console.move_to_row_above(column + 2);
    if (write_percent(console, column + 2, 100)) shown = 100;
    console.write("\n");
    console.flush();
}

void status_label(Console& console, Wording label) {
    console.say_line(label);
    console.flush();
}

std::optional<SecretText> read_keyboard_line(Console& console, LineForm form) {
    SecretText line;
    SafeText echo(console.utf8());
    std::string shown;
    for (;;) {
        // Input that ends after something was typed ends the line as Enter
        // would; the next read finds the end.
        const auto key = console.read_key();
        if (!key) {
            if (line.empty()) return std::nullopt;
            break;
        }
        const unsigned char c = *key;
        if (c == 13 || c == 10) break;
        if (c == 0) {  // a special key: drop its code too
            if (console.read_key()) continue;
            if (line.empty()) return std::nullopt;
            break;
        }
        if (c == 27) continue;
        if (c == 8) {
            const SafeText::Erased erased = echo.erase_last(line.view());
            line.keep(line.size() - erased.bytes);
            if (erased.shown && form == LineForm::shown) console.write("\b \b");  // back, blank, back
            continue;
        }
        if (!line.push_back(static_cast<char>(c))) continue;  // past 255 bytes
        if (form == LineForm::shown) {
            shown.clear();
            echo.put(c, shown);
            console.write(shown);
        }
    }
    if (form == LineForm::shown) {
        shown.clear();
        echo.finish(shown);
        console.write(shown);
    }
    console.write("\n");
    return line;
}

std::optional<SecretText> prompt(Console& console, Wording text, LineForm form, bool line_end_first) {
    if (line_end_first) console.write("\n");
    console.say(text);
    return read_keyboard_line(console, form);
}

std::optional<Outcome> ask_value(Console& console, SecretText& value, Wording text, LineForm form,
                                 bool line_end_first) {
    auto line = prompt(console, text, form, line_end_first);
    if (!line) return Outcome::input_ended;
    if (line->empty()) return Outcome::cancelled;
    value = std::move(*line);
    return std::nullopt;
}

std::optional<Outcome> ask_value(Console& console, std::string& value, Wording text, LineForm form,
                                 bool line_end_first) {
    SecretText line;
    if (auto stop = ask_value(console, line, text, form, line_end_first)) return stop;
    value = line.view();
    return std::nullopt;
}

std::optional<Outcome> confirm_key(Console& console, const SecretText& key) {
    if (!console.keys_from_terminal()) return std::nullopt;
    const auto again = prompt(console, "Gentag kode : ", LineForm::hidden, false);
    if (!again) return Outcome::input_ended;
    if (same_secret(again->view(), key.view())) return std::nullopt;
    console.say_line("Koderne er ikke ens!!");
    return fail_after_key(console);
}

Outcome fail_after_key(Console& console) {
    wait_for_key(console);
    return Outcome::failed;
}

std::optional<unsigned char> wait_for_key(Console& console) {
    auto key = console.read_key();
    if (key && *key == 0) key = console.read_key();
    return key;
}

}  // namespace lyn
