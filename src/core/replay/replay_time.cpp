// Tick arithmetic kept exact where it can be, and the time texts of the replay's output.
#include "core/replay/replay_time.h"

#include "core/replay/reader_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace
{
// A tick count times a unit's numerator and a power of ten can pass 64 bits, so those products are
// formed in 128. The type is a compiler extension, and __extension__ keeps pedantic builds from
// warning about it.
__extension__ using Int128 = __int128;
constexpr uint64_t NsPerSecond = 1'000'000'000;

struct Suffix {
    std::string_view text;
    double seconds;
};
// Searched in order, and "s" must stay last: the other suffixes end in s too, so "12.5ms" would
// otherwise lose only its s and leave "12.5m", which is no number. The micro sign is spelled as
// its two UTF-8 bytes.
constexpr Suffix Suffixes[] = {{"ms", 1e-3}, {"us", 1e-6}, {"\xc2\xb5s", 1e-6}, {"ns", 1e-9}, {"ps", 1e-12}, {"s", 1}};

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}
} // namespace

TickClock::TickClock(TimeUnit unit) : m_unit(unit)
{
    if (!unit.denominator)
        unit.denominator = 1;
    // ns = ticks * numerator * 10^9 / denominator, the fraction reduced in two steps so that
    // neither part overflows for any unit a reader gives (down to 1 fs, up to 100 s a tick).
    uint64_t num = unit.numerator, den = unit.denominator;
    // For 24 MHz the unit is 1/24000000: the first step finds nothing to cancel, the second
    // divides 10^9 and 24000000 by 8000000, leaving ns = ticks * 125 / 3.
    uint64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    uint64_t giga = NsPerSecond;
    g = std::gcd(giga, den);
    giga /= g;
    den /= g;
    m_multiply = num * giga;
    m_divide = den ? den : 1;
}

int64_t TickClock::ns(int64_t ticks) const
{
    // A unit of exactly 1 ns needs no arithmetic.
    if (m_divide == 1 && m_multiply == 1)
        return ticks;
    // Most times fit 64 bits once multiplied; a division of 128 bits costs several times more.
    if (ticks >= 0 && uint64_t(ticks) <= uint64_t(std::numeric_limits<int64_t>::max()) / m_multiply)
        return int64_t(uint64_t(ticks) * m_multiply / m_divide);
    // A signed 64-bit count times an unsigned 64-bit factor stays below 2^127, so this product
    // cannot overflow.
    const Int128 value = Int128(ticks) * m_multiply;
    // Integer division drops the fraction towards zero, which for a negative time is upwards. With
    // 125/3, tick -1 gives -41 here and -42 after the correction below.
    Int128 result = value / Int128(m_divide);
    if (value < 0 && result * Int128(m_divide) != value)
        --result; // rounded down, also before the capture's zero
    // Clamped in 128 bits before narrowing, so a time beyond the range stays at its end instead of
    // wrapping to the other sign.
    constexpr Int128 Max = std::numeric_limits<int64_t>::max(), Min = std::numeric_limits<int64_t>::min();
    return int64_t(result > Max ? Max : result < Min ? Min : result);
}

double unitSeconds(const TimeUnit &unit)
{
    // A zero denominator gives 0 seconds, which secondsToTicks tests for before it divides.
    return unit.denominator ? double(unit.numerator) / double(unit.denominator) : 0;
}

std::string timeText(int64_t ticks, const TimeUnit &unit)
{
    // Decimals of a millisecond that one tick needs, at most nine (1 fs ticks show as ps).
    const double tickMs = unitSeconds(unit) * 1e3;
    int decimals = 0;
    // A 1 us tick is 0.001 ms and needs 3 decimals; at 24 MHz it is about 0.0000417 ms and needs
    // 5. The bound lies just under 1 so that floating-point error does not add a decimal.
    while (decimals < 9 && tickMs * std::pow(10.0, decimals) < 0.9999)
        ++decimals;
    // Three powers of ten turn seconds into milliseconds and the rest keep the decimals as an
    // integer. At 24 MHz, 1000 ticks become 1000 * 10^8 / 24000000, rounded to 4167, shown as
    // "0.04167 ms".
    Int128 scale = 1;
    for (int i = 0; i < decimals + 3; ++i)
        scale *= 10;
    const Int128 numerator = Int128(ticks) * unit.numerator * scale;
    const Int128 den = unit.denominator ? unit.denominator : 1;
    // Rounded to the nearest last decimal, halves away from zero.
    Int128 value = (numerator >= 0 ? numerator + den / 2 : numerator - den / 2) / den;
    // The sign is read after rounding, so a small negative time that rounds to zero shows no
    // minus.
    const bool negative = value < 0;
    if (negative)
        value = -value;
    Int128 decimalScale = 1;
    for (int i = 0; i < decimals; ++i)
        decimalScale *= 10;
    const auto whole = uint64_t(value / decimalScale);
    auto fraction = uint64_t(value % decimalScale);
    std::string text = negative ? "-" : "";
    text += std::to_string(whole);
    if (decimals) {
        std::string digits = std::to_string(fraction);
        // The fraction lost its leading zeros as a number and gets them back here: 4167 with 5
        // decimals is "04167". It is below 10^decimals, so the padding length cannot go negative.
        text += '.' + std::string(size_t(decimals) - digits.size(), '0') + digits;
    }
    return text + " ms";
}

std::string durationText(double seconds)
{
    struct Scale {
        double factor;
        const char *name;
    };
    static constexpr Scale Scales[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}, {1e-12, "ps"}};
    const double magnitude = std::fabs(seconds);
    const Scale *scale = &Scales[4];
    // Largest scale first. The factor 0.9995 moves up a value that would round to 1000 of the
    // smaller unit: 999.6 us reads "1 ms", not "1000 us". Lengths too small for the last scale
    // stay in ps.
    for (const Scale &s : Scales)
        if (magnitude >= s.factor * 0.9995) {
            scale = &s;
            break;
        }
    // Zero reaches no scale's bound and would read "0 ps".
    if (magnitude == 0)
        scale = &Scales[0];
    const double value = seconds / scale->factor;
    char text[48];
    const double shown = std::fabs(value);
    // The limits sit where rounding adds a digit: 9.996 with two decimals would print "10.00", so
    // it takes one decimal from 9.995 on, and none from 99.95.
    const int decimals = shown >= 99.95 ? 0 : shown >= 9.995 ? 1 : 2;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // 3 significant digits, without trailing zeros after the point: "41.7", "1", "2.35".
    if (s.find('.') != std::string::npos) {
        // Done only when there is a point, or "100" would lose its zeros and read "1".
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
    }
    return s + " " + scale->name;
}

std::string unitText(const TimeUnit &unit) { return durationText(unitSeconds(unit)); }

std::string rateText(const TimeUnit &unit)
{
    // The rate is the unit turned over: 1/24000000 of a second gives "24 MHz". A zero numerator,
    // like a rate below 1 Hz, ends as "0 Hz".
    const double hz = unit.numerator ? double(unit.denominator) / double(unit.numerator) : 0;
    const struct {
        double factor;
        const char *name;
    } scales[] = {{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};
    for (const auto &s : scales)
        if (hz >= s.factor) {
            char text[40];
            std::snprintf(text, sizeof text, "%g %s", hz / s.factor, s.name);
            return text;
        }
    return "0 Hz";
}

std::optional<double> parseSeconds(std::string_view text, std::string &error)
{
    const std::string_view given = trimmed(text);
    std::string_view number = given;
    double factor = 0;
    for (const Suffix &s : Suffixes)
        if (number.size() > s.text.size() && number.substr(number.size() - s.text.size()) == s.text) {
            // Trimmed again, since a space may stand between number and unit, as in "3 us".
            number = trimmed(number.substr(0, number.size() - s.text.size()));
            factor = s.seconds;
            break;
        }
    double value = 0;
    const auto [end, failure] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    // from_chars stops at the first character it cannot use, so the end is compared to refuse
    // "12.5x". It also accepts "inf" and "nan", which the finite test turns away; the fixed format
    // takes no exponent.
    if (number.empty() || failure != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
        error = ReaderText::quoted(given) + " is not a time: give a number and a unit, as 12.5ms, 3us or 1.2s";
        return std::nullopt;
    }
    // A factor still at 0 means no suffix matched. Only zero is the same time in all units, so
    // only it may stand bare.
    if (factor == 0) {
        if (value != 0) {
            error = ReaderText::quoted(given) + " needs a unit: s, ms, us, ns or ps (12.5ms)";
            return std::nullopt;
        }
        factor = 1;
    }
    return value * factor;
}

int64_t secondsToTicks(double seconds, const TimeUnit &unit)
{
    const double tick = unitSeconds(unit);
    // Halves round away from zero, and a unit of no length gives 0 ticks instead of a division by
    // zero: 12.5 ms in 1 us ticks is 12500.
    const long double ticks = tick > 0 ? std::round((long double)seconds / (long double)tick) : 0;
    constexpr long double Max = (long double)std::numeric_limits<int64_t>::max();
    // Both limits are tested before the cast, because converting a floating value outside the
    // integer's range is undefined.
    if (ticks >= Max)
        return std::numeric_limits<int64_t>::max();
    if (ticks <= -Max)
        return std::numeric_limits<int64_t>::min();
    return int64_t(ticks);
}

std::optional<int64_t> parseTicks(std::string_view text, const TimeUnit &unit, std::string &error)
{
    // The error text comes from parseSeconds unchanged; clamping a time too large for the range is
    // not an error.
    const std::optional<double> seconds = parseSeconds(text, error);
    if (!seconds)
        return std::nullopt;
    return secondsToTicks(*seconds, unit);
}
