// The sealed armour's records written from a stream's bytes as they come
// (armour_records.h): a data line for every 40 bytes, the repair line after
// each run of 16 data lines, and at the end the last, shorter data line,
// the last run's repair line and the closing record. Each record is handed
// on as one line of text with its line end; nothing grows with the stream.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formats/armour_records.h"

namespace lyn {

class RecordWriter {
public:
    // `most_lines`: the data lines the armour may hold (tests make it small).
    explicit RecordWriter(std::uint64_t most_lines = records::kMostLines) : most_lines_(most_lines) {}

    // Takes one byte of the stream; `emit(std::string_view)` gets each
    // record that is complete. False, with the byte not taken, when it
    // would begin a data line past the limit.
    template <class Emit>
    bool put(unsigned char byte, Emit&& emit) {
        if (fill_ == 0 && lines_ == most_lines_) return false;
        line_[fill_++] = byte;
        if (fill_ == records::kLineBytes) write_line(emit);
        return true;
    }

    // Takes bytes of the stream, as put does one by one; returns how many
    // it took: fewer only at the limit.
    template <class Emit>
    std::size_t put(std::string_view bytes, Emit&& emit) {
        std::size_t taken = 0;
        while (taken < bytes.size()) {
            if (fill_ == 0 && lines_ == most_lines_) break;
            const std::size_t n = std::min(records::kLineBytes - fill_, bytes.size() - taken);
            std::memcpy(line_.data() + fill_, bytes.data() + taken, n);
            fill_ += n;
            taken += n;
            if (fill_ == records::kLineBytes) write_line(emit);
        }
        return taken;
    }

    // The end of the stream: the last data line, the last run's repair
    // line and the closing record.
    template <class Emit>
    void finish(Emit&& emit) {
        if (fill_ > 0) write_line(emit);
        if (run_lines_ > 0) write_repair(emit);
        std::array<unsigned char, records::kClosingBytes> closing{};
        for (std::size_t i = 0; i < records::kCountBytes; ++i)
            closing[i] = static_cast<unsigned char>(lines_ >> (8 * (records::kCountBytes - 1 - i)));
        closing[records::kCountBytes] = static_cast<unsigned char>(last_size_);
        emit_record(records::kClosingSlot, closing.data(), closing.size(), emit);
    }

    std::uint64_t lines() const { return lines_; }

private:
    std::uint64_t most_lines_;
    std::uint64_t lines_ = 0;  // data lines written
    std::size_t fill_ = 0;     // bytes of the line being filled
    std::size_t last_size_ = 0;
    std::uint64_t run_lines_ = 0;  // data lines of the run so far
    std::size_t repair_size_ = 0;
    std::array<unsigned char, records::kLineBytes> line_{};
    std::array<unsigned char, records::kLineBytes> repair_{};
    std::array<char, records::kMostChars + 1> text_{};

    template <class Emit>
    void emit_record(std::uint64_t slot, const unsigned char* payload, std::size_t size, Emit& emit) {
        const std::size_t chars = encode_record(slot, payload, size, text_.data());
        text_[chars] = '\n';
        emit(std::string_view(text_.data(), chars + 1));
    }

    template <class Emit>
    void write_line(Emit& emit) {
        const std::uint64_t slot = lines_ / records::kRunLines * records::kRunSlots + run_lines_;
        emit_record(slot, line_.data(), fill_, emit);
        if (fill_ == records::kLineBytes) {
            for (std::size_t i = 0; i < records::kLineBytes; i += 8) {
                std::uint64_t a;
                std::uint64_t b;
                std::memcpy(&a, repair_.data() + i, 8);
                std::memcpy(&b, line_.data() + i, 8);
                a ^= b;
                std::memcpy(repair_.data() + i, &a, 8);
            }
        } else {
            for (std::size_t i = 0; i < fill_; ++i) repair_[i] ^= line_[i];
        }
        repair_size_ = std::max(repair_size_, fill_);
        last_size_ = fill_;
        fill_ = 0;
        ++lines_;
        if (++run_lines_ == records::kRunLines) write_repair(emit);
    }

    template <class Emit>
    void write_repair(Emit& emit) {
        const std::uint64_t run = (lines_ - 1) / records::kRunLines;
        emit_record(run * records::kRunSlots + records::kRunLines, repair_.data(), repair_size_, emit);
        repair_.fill(0);
        repair_size_ = 0;
        run_lines_ = 0;
    }
};

}  // namespace lyn
