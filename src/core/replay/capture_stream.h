// A logic-analyser capture read as a stream of time-ordered level changes of named channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A channel's level at a change. `Unknown` is VCD's `x` (the replay keeps the previous level);
// `Released` is `z` or a CSV/analyser "no drive" (high on I²C lines, which have pull-ups).
enum class Level : uint8_t { Low = 0, High = 1, Unknown = 2, Released = 3 };

// The capture's unit of time as an exact ratio of seconds: a VCD timescale of 1 ps is 1/10^12, a
// sigrok session at 24 MHz is 1/24,000,000. Times are whole numbers of this unit, never resampled.
struct TimeUnit {
    uint64_t numerator = 1;
    uint64_t denominator = 1'000'000'000; // seconds = ticks * numerator / denominator
    bool operator==(const TimeUnit &) const = default;
};

struct CaptureChannel {
    std::string name; // a VCD variable's dotted path (one bit of a vector as "name[i]"), a sigrok
        // probe's name, a CSV column's heading
};

// What a reader knows once the header is read (before any change).
struct CaptureHeader {
    std::string format; // "VCD", "sigrok session", "CSV" — for the summary
    std::string writer; // the program that wrote it when the file says so ("" when it does not)
    TimeUnit unit;
    bool sampled = false; // `unit` is one sample at a rate (a session, a CSV of samples), not a timescale
    std::vector<CaptureChannel> channels;
    bool idleGapsShortened = false; // one of the bench's own recordings (its header says so)
};

// A channel's first level is a change at the first time the capture gives it (a VCD's $dumpvars,
// a session's first sample, a CSV's first row); before that its level is not known.
struct LevelChange {
    int64_t time = 0; // in `CaptureHeader::unit`; may be negative (a CSV trigger at 0)
    uint32_t channel = 0; // index into CaptureHeader::channels
    Level level = Level::Low;
    bool operator==(const LevelChange &) const = default;
};

// What stopped a reader: the reason in plain words and where in the input (a 1-based line for
// text formats, else a byte offset; 0 when neither applies).
struct CaptureProblem {
    std::string reason;
    uint64_t line = 0;
    uint64_t byteOffset = 0;
    // The capture's times are samples at a rate it does not name: opened again with a rate
    // (CaptureOptions::sampleRateHz), it can be read.
    bool needsSampleRate = false;
};

// One reader per format. Memory is bounded whatever the input's size: readers work in fixed-size
// blocks and never hold the whole capture.
class CaptureReader
{
public:
    virtual ~CaptureReader() = default;
    virtual const CaptureHeader &header() const = 0;
    // Fills `out` with the next changes in time order (equal times in the order the capture gives
    // them); returns how many. It returns as soon as it has any (what a pipe has brought so far),
    // waiting for more only while it has none. 0 means the end of the capture, a problem (see
    // `problem`) or the caller's stop flag (see `stopped`).
    virtual size_t read(std::span<LevelChange> out) = 0;
    virtual const std::optional<CaptureProblem> &problem() const = 0;
    // The caller's stop flag was seen set while waiting for input (a signal interrupts that wait).
    virtual bool stopped() const = 0;
    // The latest time the capture has reached so far, in `unit`: a VCD's last timestamp even when
    // no change follows it, a session's last sample. Its end once read() has returned 0.
    virtual int64_t lastTime() const = 0;
    // Counts kept while reading, for the summary.
    virtual uint64_t unknownCount() const = 0; // `x` values seen
    virtual uint64_t releasedCount() const = 0; // `z` values seen
};
