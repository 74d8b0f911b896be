// Where the values of a reading go when it is read again: the intermediate
// file, or whatever a caller wants to try them with. Values come in
// batches, so that a sink costs one call per batch, not per value.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "files/output_file.h"
#include "formats/intermediate_file.h"

namespace lyn {

class ValueSink {
public:
    virtual void take(std::span<const unsigned> values) = 0;
    // Bytes of a stream (a sealed armour's records), each to be taken as
    // the two values of its nibble pair; sinks that want the bytes
    // themselves, or their pair lines, take them without the values.
    virtual void take_stream(std::string_view bytes) {
        unsigned values[2 * 128];
        while (!bytes.empty()) {
            const std::string_view run = bytes.substr(0, 128);
            std::size_t n = 0;
            for (const char b : run) {
                const NibblePair pair = split_nibbles(static_cast<std::uint8_t>(b));
                values[n++] = pair.NIB1;
                values[n++] = pair.NIB2;
            }
            take(std::span<const unsigned>(values, n));
            bytes.remove_prefix(run.size());
        }
    }
    // True once the sink has all it wants: a reading read for it stops at
    // the next line's end (a few more values may still come).
    virtual bool enough() const { return false; }

protected:
    ~ValueSink() = default;
};

// Values handed on one at a time, gathered into batches for a sink.
class ValueBatch {
public:
    explicit ValueBatch(ValueSink& sink) : sink_(sink) {}
    ~ValueBatch() { flush(); }
    ValueBatch(const ValueBatch&) = delete;
    ValueBatch& operator=(const ValueBatch&) = delete;

    void add(unsigned v) {
        held_[count_++] = v;
        if (count_ == kBatch) flush();
    }
    void flush() {
        if (count_ != 0) sink_.take(std::span<const unsigned>(held_, count_));
        count_ = 0;
    }

private:
    static constexpr std::size_t kBatch = 256;
    ValueSink& sink_;
    unsigned held_[kBatch];
    std::size_t count_ = 0;
};

// Values as the intermediate file's value lines.
class ValueLines final : public ValueSink {
public:
    explicit ValueLines(OutputFile& out) : out_(out) {}
    void take(std::span<const unsigned> values) override {
        for (const unsigned v : values) write_value_line(out_, v);
    }
    void take_stream(std::string_view bytes) override { write_stored_bytes(out_, bytes); }

private:
    OutputFile& out_;
};

}  // namespace lyn
