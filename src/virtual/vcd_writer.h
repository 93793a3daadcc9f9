// Writes a logic trace as a Value Change Dump that logic-analyser software opens and decodes.
#pragma once

#include "virtual/logic_trace.h"
#include "virtual/wire_levels.h"

#include <iosfwd>
#include <string>

namespace Vcd {
// Longest idle stretch kept in a file, in microseconds (the file's time unit).
inline constexpr int64_t MaxGapUs = 10'000;
} // namespace Vcd

// Six 1-bit wires in one scope: SPI_CLK, SPI_CS, SPI_DIN, I2C_SCL, I2C_SDA (wire levels, not port
// bits) and BLINK; time unit 1 us. Each write sits at its time since the trace started, but at
// least one unit after the one before, so a burst faster than 1 us still shows every edge; idle
// gaps longer than 10 ms are cut to 10 ms and a comment says so. Time 0 holds the idle levels;
// the file ends with a time line one unit after the last write.
void writeVcd(std::ostream &out, const LogicTrace &trace, const LineMasks &masks = {});

// Writes to a temporary file next to `path` and renames it over `path`, so a failed write never
// leaves a half file. False (and `error` set) on failure.
bool saveVcd(const std::string &path, const LogicTrace &trace, const LineMasks &masks, std::string *error = nullptr);
