// The tolerant reading that re-joins cuts: the digit runs of the data
// lines, one value each, except where a hard wrap cut a group in two. A
// cut can only stand where a data line ends in a digit (its trailing
// blanks counted) and the next data line with a body begins with one; the
// last run of the one and the first run of the other are then one value
// when, taken apart, either is above 255 or breaks the pair pattern at its
// place, and, taken together, the value is 0 to 255 and keeps it. Where
// both ways keep the pattern at the cut, the next 8 values decide: the way
// under which they all keep it; when the data end sooner, the way that
// leaves an even count; when neither decides, the runs stay apart. A
// value's place is its position in this reading so far, and the values
// that decide are taken as digit runs.
//
// Streaming: a value waits only while a cut may follow it or a cut before
// it waits for the values that decide it, so at most ten are held.
#pragma once

#include <algorithm>
#include <cstdint>

#include "formats/sound_values.h"

namespace lyn {

class RejoinedCuts {
public:
    static constexpr unsigned kDeciding = 8;  // values after a cut that decide it
    static constexpr unsigned kMost = 9999;   // values are kept up to this

    // A digit of the data lines; `line_start` for the first digit of a
    // data line's body.
    void digit(unsigned d, bool line_start) {
        if (!in_run_) {
            run_ = Run{0, 0, line_start && cut_may_follow_};
            if (line_start) cut_may_follow_ = false;
            in_run_ = true;
        }
        run_.value = static_cast<std::uint16_t>(std::min<unsigned>(run_.value * 10u + d, kMost));
        run_.digits = static_cast<std::uint8_t>(std::min<unsigned>(run_.digits + 1u, 9));
    }
    // Any other glyph of a data line: ends a run.
    template <class Sink>
    void other(Sink& sink) {
        if (!in_run_) return;
        in_run_ = false;
        push(run_, sink);
    }
    // The end of a data line with a body, which ends in a digit or not.
    // (A data line without one is skipped: nothing to tell.)
    template <class Sink>
    void line_end(bool ends_in_digit, Sink& sink) {
        cut_may_follow_ = ends_in_digit;  // before the line's last run is handed on
        other(sink);
        drain(false, sink);
    }
    // The end of the data lines.
    template <class Sink>
    void finish(Sink& sink) {
        other(sink);
        cut_may_follow_ = false;
        drain(true, sink);
    }

    // Whether a run of whole values may be handed on as they are: nothing
    // waits and no cut can come before them.
    bool idle() const { return size_ == 0 && !in_run_ && !cut_may_follow_; }
    // `n` values, their place in pairs as `fit` says, handed on at once
    // (only when idle).
    template <class Sink>
    void add(PairFit fit, unsigned n, Sink& sink) {
        sink.add(fit, n);
        place_ += n;
    }

private:
    struct Run {
        std::uint16_t value = 0;
        std::uint8_t digits = 0;
        bool cut_before = false;  // a cut may stand between it and the run before
    };
    static constexpr unsigned kHeld = 16;  // a power of two above 2 + kDeciding

    Run held_[kHeld] = {};
    unsigned first_ = 0;  // index of the oldest run held
    unsigned size_ = 0;
    std::uint64_t place_ = 0;  // values handed on so far
    Run run_;
    bool in_run_ = false;
    bool cut_may_follow_ = false;  // the last data line ended in a digit

    Run& at(unsigned i) { return held_[(first_ + i) % kHeld]; }

    template <class Sink>
    void push(Run run, Sink& sink) {
        at(size_++) = run;
        drain(false, sink);
    }

    template <class Sink>
    void pop(Sink& sink) {
        sink.add(at(0).value);
        ++place_;
        first_ = (first_ + 1) % kHeld;
        --size_;
    }

    static Run joined(Run a, Run b) {
        unsigned scale = 1;
        for (unsigned i = 0; i < b.digits && scale <= kMost; ++i) scale *= 10;
        const unsigned long long value = a.value == 0 ? b.value : 1ULL * a.value * scale + b.value;
        return Run{static_cast<std::uint16_t>(std::min<unsigned long long>(value, kMost)),
                   static_cast<std::uint8_t>(std::min<unsigned>(a.digits + b.digits, 9u)), a.cut_before};
    }

    enum class Way { apart, together, undecided };

    // The way at the cut between the first two runs held.
    Way decide(bool at_end) {
        const Run a = at(0);
        const Run b = at(1);
        const Run ab = joined(a, b);
        const bool apart = keeps_pattern(a.value, place_) && keeps_pattern(b.value, place_ + 1);
        const bool together = keeps_pattern(ab.value, place_);
        if (!together) return Way::apart;
        if (!apart) return Way::together;
        const unsigned after = size_ - 2;
        if (after < kDeciding) {
            if (!at_end) return Way::undecided;
            return (place_ + 2 + after) % 2 == 0 ? Way::apart : Way::together;  // the even count
        }
        bool apart_keeps = true;
        bool together_keeps = true;
        for (unsigned i = 0; i < kDeciding; ++i) {
            const unsigned v = at(2 + i).value;
            apart_keeps = apart_keeps && keeps_pattern(v, place_ + 2 + i);
            together_keeps = together_keeps && keeps_pattern(v, place_ + 1 + i);
        }
        return together_keeps && !apart_keeps ? Way::together : Way::apart;
    }

    // Hands on every run whose fate is known.
    template <class Sink>
    void drain(bool at_end, Sink& sink) {
        while (size_ > 0) {
            if (size_ == 1) {
                // The run that follows, begun or still to come, may stand
                // after a cut.
                const bool cut_next = in_run_ ? run_.cut_before : cut_may_follow_;
                if (!at_end && cut_next) return;
                pop(sink);
                continue;
            }
            if (!at(1).cut_before) {
                pop(sink);
                continue;
            }
            const Way way = decide(at_end);
            if (way == Way::undecided) return;
            if (way == Way::apart) {
                at(1).cut_before = false;
                pop(sink);
                continue;
            }
            const Run ab = joined(at(0), at(1));
            first_ = (first_ + 1) % kHeld;
            --size_;
            at(0) = ab;
        }
    }
};

}  // namespace lyn
