// Value Change Dump text one sample at a time: header, time compression, value changes.
#pragma once

#include "core/capture/logic_trace.h"
#include "core/protocol/wire_levels.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vcd
{
// Longest idle stretch kept in a file, in microseconds (the file's time unit).
inline constexpr int64_t MaxGapUs = 10'000;
} // namespace Vcd

// Six 1-bit wires in one scope: SPI_CLK, SPI_CS, SPI_DIN, I2C_SCL, I2C_SDA (wire levels, not port
// bits) and BLINK; time unit 1 us. Each sample sits at its time since the recording began, but at
// least one unit after the one before, so a burst faster than 1 us still shows every edge; idle
// gaps longer than 10 ms are cut to 10 ms. Logic-analyser readers stop at anything but timestamps
// and value changes once the definitions end (libsigrok silently drops the rest of the file at a
// $comment there), so everything the file says about itself is in the header: a note on the
// shortened gaps and a fixed-width summary line that is written over once the counts are known.
// The value-change text goes into the caller's buffer, without allocating.
class VcdStream
{
public:
    // The most text begin(), sample() or end() put in the buffer at once.
    static constexpr size_t MaxChunkBytes = 64;
    // The least text begin() or sample() puts there when it puts any: a time line and one change.
    static constexpr size_t MinChunkBytes = 6;
    // The summary line's width, the same before and after it is filled in.
    static constexpr size_t SummaryWidth = 150;

    explicit VcdStream(const LineMasks &masks = {});

    // Everything up to and including $enddefinitions; the summary line says the recording did not
    // finish until summary() replaces it. For a recording to a pipe (`streamed`), which cannot be
    // written over, it says there is none.
    static std::string header(bool streamed = false);
    // Where the summary line starts in header().
    static size_t summaryOffset();
    // The filled-in summary line, exactly SummaryWidth characters.
    std::string summary(uint64_t writes, uint64_t lost) const;

    // Time 0: the levels of `portValue` and BLINK. Returns the bytes put at `out`.
    size_t begin(uint8_t portValue, bool blink, char *out);
    size_t sample(const TraceSample &s, char *out);
    // The closing time line, one unit after the last sample.
    size_t end(char *out) const;

    uint64_t gapsShortened() const { return m_gaps; }
    int64_t shortenedUs() const { return m_shortenedUs; }
    // The time of the last sample in the file, in microseconds.
    int64_t lastUs() const { return m_lastUs; }

private:
    WireTable m_table;
    uint8_t m_levels = 0;
    int64_t m_shortenedUs = 0; // idle time cut out so far
    int64_t m_lastUs = 0;
    uint64_t m_gaps = 0;
};
