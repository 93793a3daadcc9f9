// Value Change Dump output one sample at a time: header, time compression, value changes.
#pragma once

#include "core/capture/logic_trace.h"
#include "core/protocol/wire_levels.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Vcd
{
// Longest idle stretch kept in a file, in microseconds (the file's time unit).
inline constexpr int64_t MaxGapUs = 10'000;
} // namespace Vcd

// Six 1-bit wires in one scope: SPI_CLK, SPI_CS, SPI_DIN, I2C_SCL, I2C_SDA (wire levels, not port
// bits) and BLINK; time unit 1 us. Each write sits at its time since `startNs`, but at least one
// unit after the one before, so a burst faster than 1 us still shows every edge; idle gaps longer
// than 10 ms are cut to 10 ms and a comment says so. Time 0 holds the idle levels.
class VcdStream
{
public:
    VcdStream(std::ostream &out, int64_t startNs, const LineMasks &masks = {});
    // The declarations and the levels at time 0; `comment` (if any) goes in the header.
    void header(bool blinkHigh, const std::string &comment = {});
    void sample(const TraceSample &s);
    void comment(const std::string &text);
    // The closing time line, one unit after the last write.
    void end();

private:
    std::ostream &m_out;
    int64_t m_startNs;
    WireTable m_table;
    uint8_t m_levels = 0;
    int64_t m_shortenedUs = 0; // idle time cut out so far
    int64_t m_lastUs = 0;
};
