// A capture's time: its ticks as the board's nanoseconds, as text, and times the user types as ticks.
#pragma once

#include "core/replay/capture_stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Ticks of a capture's unit as nanoseconds, exactly where the unit is a whole number of them,
// else rounded down; the fraction is reduced once so a tick costs a multiply and a divide.
class TickClock
{
public:
    explicit TickClock(TimeUnit unit = {});
    int64_t ns(int64_t ticks) const;
    const TimeUnit &unit() const { return m_unit; }

private:
    TimeUnit m_unit;
    uint64_t m_multiply = 1, m_divide = 1; // ns = ticks * m_multiply / m_divide
};

// A time of the capture in milliseconds, with as many decimals as its unit resolves (up to nine):
// "12.500 ms" for a 1 us unit, "0.04167 ms" for a sample at 24 MHz.
std::string timeText(int64_t ticks, const TimeUnit &unit);
// A length of time with a unit that suits it, three significant digits: "41.7 ns", "2.35 s".
std::string durationText(double seconds);
// One tick of the unit as a duration ("1 us", "41.7 ns").
std::string unitText(const TimeUnit &unit);
// The unit as a sample rate: "24 MHz", "1 GHz", "200 kHz" (for a session or a CSV of samples).
std::string rateText(const TimeUnit &unit);
// The unit in seconds.
double unitSeconds(const TimeUnit &unit);

// A time typed by the user: a number with a unit (s, ms, us or µs, ns, ps; "12.5ms", "3 us",
// "-2ms" before a trigger), or 0 alone. As ticks of `unit`, rounded to the nearest; nothing, and `error`, for anything else.
std::optional<int64_t> parseTicks(std::string_view text, const TimeUnit &unit, std::string &error);
// The same as seconds, for options read before any capture is open.
std::optional<double> parseSeconds(std::string_view text, std::string &error);
// Seconds as ticks of `unit`, rounded to the nearest and kept within the 64-bit range.
int64_t secondsToTicks(double seconds, const TimeUnit &unit);
