#include "operations/message_entry.h"

namespace lyn {
namespace {

// The shown form of one key: a character held back and a line end at most.
constexpr std::size_t kShownRoom = 64;

}  // namespace

MessageEntry::MessageEntry(Console& console, int directory)
    : console_(console), message_(directory), echo_(console.utf8()) {
    shown_.reserve(kShownRoom);
}

MessageEntry::~MessageEntry() { wipe_string(shown_); }

bool MessageEntry::type(unsigned char key) {
    const char enter[] = {13, 10};
    const char plain = static_cast<char>(key);
    if (!message_.append(key == 13 ? std::string_view(enter, 2) : std::string_view(&plain, 1))) return false;
    shown_.clear();
    echo_.put(key, shown_);
    if (key == 13) echo_.put(10, shown_);
    show(shown_);
    return true;
}

bool MessageEntry::erase() {
    if (message_.empty()) return true;
    const std::string_view tail = message_.tail(TypedMessage::kLongestCharacter);
    if (tail.empty()) return false;
    if (tail.back() == 10) {  // a line end, with Enter's 13 before it
        message_.drop(tail.size() >= 2 && tail[tail.size() - 2] == 13 ? 2 : 1);
        back_over_line_end();
        return message_.error() == 0;
    }
    const SafeText::Erased erased = echo_.erase_last(tail);
    std::uint64_t cells = 0;
    if (erased.shown) {
        // The character's shown form alone: it began after a line end or a
        // whole character, so it was shown so.
        SafeText alone(console_.utf8());
        shown_.clear();
        for (const char c : tail.substr(tail.size() - erased.bytes))
            alone.put(static_cast<unsigned char>(c), shown_);
        alone.finish(shown_);
        cells = SafeText::cells(shown_, console_.utf8());
        shown_.clear();
    }
    message_.drop(erased.bytes);
    rub_out(cells);
    return true;
}

void MessageEntry::finish() {
    shown_.clear();
    echo_.finish(shown_);
    show(shown_);
}

void MessageEntry::show(std::string_view shown) {
    for (std::size_t end = shown.find_first_of("\r\n"); end != std::string_view::npos;
         end = shown.find_first_of("\r\n")) {
        show_characters(shown.substr(0, end));
        // A line end from column 1 below full rows would leave a row empty:
        // it goes from the last column of the row above, as after writing.
        if (below_) console_.move_to_row_above(console_.columns());
        below_ = false;
        console_.write(shown.substr(end, 1));
        if (shown[end] == '\n') {
            line_before_ = cells_;
            cells_ = 0;
        }
        shown.remove_prefix(end + 1);
    }
    show_characters(shown);
}

void MessageEntry::show_characters(std::string_view shown) {
    if (shown.empty()) return;
    console_.write(shown);
    if (const std::size_t n = SafeText::cells(shown, console_.utf8()); n > 0) {
        cells_ += n;
        below_ = false;
    }
}

void MessageEntry::rub_out(std::uint64_t cells) {
    for (; cells > 0; --cells) {
        if (!console_.has_screen() || cells_ == 0) {
            console_.write("\b \b");  // back, blank, back
            continue;
        }
        const int columns = console_.columns();
        if (cells_ % static_cast<std::uint64_t>(columns) == 0) {
            // The cell to blank is the last of a full row: the cursor waits
            // on it, or stands below it.
            if (below_) {
                console_.move_to_row_above(columns);
            } else {
                console_.move_to_column(columns);
            }
            console_.write(" ");
            console_.move_to_column(columns);
        } else {
            console_.write("\b \b");
        }
        --cells_;
        below_ = cells_ > 0 && cells_ % static_cast<std::uint64_t>(columns) == 0;
    }
}

void MessageEntry::back_over_line_end() {
    if (!console_.has_screen()) {  // no cursor to bring back
        line_before_.reset();
        cells_ = 0;
        return;
    }
    std::uint64_t cells = 0;
    if (line_before_) {
        cells = *line_before_;
    } else {
        ShownCells shown(console_.utf8());
        const std::uint64_t end = message_.size();
        (void)message_.read_from(message_.line_start(end), [&](std::string_view piece) { shown.add(piece); });
        cells = shown.finish();
    }
    line_before_.reset();
    cells_ = cells;
    const auto columns = static_cast<std::uint64_t>(console_.columns());
    // A line that fills whole rows ends with the cursor below its last row,
    // where the line end left it.
    below_ = cells > 0 && cells % columns == 0;
    if (!below_) console_.move_to_row_above(static_cast<int>(cells % columns) + 1);
}

}  // namespace lyn
