// The VCD header, value changes and time compression, sample by sample.
#include "core/capture/vcd_stream.h"

#include <charconv>
#include <cstdio>

namespace
{

// One signal per line of the wiring table, in its order (the level bit order of Wire, then BLINK),
// named as the table names it, with the ids 'a', 'b', ….
constexpr char signalId(int line) { return char('a' + line); }
constexpr uint8_t kBlinkBit = 1 << PortWiring::BlinkLine;

// Its length is also the file offset of the summary line, so the padded line has to follow it
// directly in the header.
constexpr const char *kHeaderStart = "$version kld-testbench virtual board $end\n"
                                     "$comment\n"
                                     "Wire levels of the bench lines (I2C lines high when released), 1 us per unit.\n"
                                     "Idle gaps longer than 10 ms are shortened to 10 ms, so times after such a gap "
                                     "are earlier than they were.\n";
constexpr const char *kUnfinished = "Summary: not written - the recording did not finish (program ended or disk "
                                    "failed before Stop).";
constexpr const char *kStreamed = "Summary: none - recorded to a pipe, which cannot be written over; the recording "
                                  "program's exit status says whether it finished.";

// Cuts a longer line as well as filling a shorter one with spaces: the summary written over the
// placeholder at the end covers exactly the same bytes and leaves the "$end" after it intact.
std::string padded(std::string line)
{
    line.resize(VcdStream::SummaryWidth, ' ');
    return line;
}

size_t putTime(char *out, int64_t us)
{
    // '#' appears in no other output of sample(); the recorder counts these marks to find how many
    // chunks a partial disk write took whole.
    out[0] = '#';
    char *end = std::to_chars(out + 1, out + 24, us).ptr;
    *end++ = '\n';
    return size_t(end - out);
}

// Three bytes per line written, no terminator. With `all` set, `before` is ignored and each line
// gets a value.
size_t putChanges(char *out, uint8_t before, uint8_t now, bool all)
{
    size_t n = 0;
    for (int i = 0; i < PortWiring::LineCount; ++i) {
        const uint8_t bit = uint8_t(1u << i);
        if (all || ((before ^ now) & bit)) {
            out[n++] = (now & bit) ? '1' : '0';
            out[n++] = signalId(i);
            out[n++] = '\n';
        }
    }
    return n;
}

} // namespace

VcdStream::VcdStream(const LineMasks &masks) : m_table(wireTable(masks)) {}

std::string VcdStream::header(bool streamed)
{
    std::string h = kHeaderStart;
    h += padded(streamed ? kStreamed : kUnfinished);
    h += "\n$end\n$timescale 1 us $end\n$scope module bench $end\n";
    for (int i = 0; i < PortWiring::LineCount; ++i)
        h += std::string("$var wire 1 ") + signalId(i) + ' ' + PortWiring::Lines[i].name + " $end\n";
    h += "$upscope $end\n$enddefinitions $end\n";
    return h;
}

size_t VcdStream::summaryOffset() { return std::char_traits<char>::length(kHeaderStart); }

std::string VcdStream::summary(uint64_t writes, uint64_t lost) const
{
    char text[SummaryWidth + 1];
    std::snprintf(text, sizeof text,
                  "Summary: %llu port writes, %llu lost; %llu idle gaps shortened, %.3f s cut out in all.",
                  static_cast<unsigned long long>(writes), static_cast<unsigned long long>(lost),
                  static_cast<unsigned long long>(m_gaps), double(m_shortenedUs) / 1e6);
    return padded(text);
}

// Resets the time state and gives every line a starting value at time 0, since sample() then
// writes only differences from m_levels.
size_t VcdStream::begin(uint8_t portValue, bool blink, char *out)
{
    m_levels = uint8_t(m_table[portValue] | (blink ? kBlinkBit : 0));
    m_lastUs = m_shortenedUs = 0;
    m_gaps = 0;
    const size_t n = putTime(out, 0);
    return n + putChanges(out + n, 0, m_levels, true);
}

// Works on the shortened time scale. With a 10,000 us limit, a last time of 5 and a sample at
// 50,005 us, the gap of 50,000 adds 40,000 to m_shortenedUs and the sample lands at 10,005; one at
// 50,007 us then lands at 10,007.
size_t VcdStream::sample(const TraceSample &s, char *out)
{
    int64_t at = s.sinceStartNs / 1000 - m_shortenedUs;
    if (at - m_lastUs > Vcd::MaxGapUs) {
        ++m_gaps;
        m_shortenedUs += at - m_lastUs - Vcd::MaxGapUs;
        at = m_lastUs + Vcd::MaxGapUs;
    }
    // Samples within one microsecond still need rising times: after 7, another 7 becomes 8. A
    // burst can run ahead of the clock until later samples catch up.
    if (at <= m_lastUs)
        at = m_lastUs + 1;
    // Moved even when no line changes, so a gap is measured from the previous sample, not from the
    // last time printed.
    m_lastUs = at;
    const uint8_t now = uint8_t(m_table[s.portValue] | (s.blink ? kBlinkBit : 0));
    if (now == m_levels)
        return 0;
    const size_t n = putTime(out, at);
    const size_t changes = putChanges(out + n, m_levels, now, false);
    m_levels = now;
    return n + changes;
}

// One unit past the last sample, so the final levels have a visible width.
size_t VcdStream::end(char *out) const { return putTime(out, m_lastUs + 1); }
