// The VCD header, value changes and time compression, sample by sample.
#include "core/capture/vcd_stream.h"

#include <array>
#include <ostream>

namespace
{

struct Signal {
    const char *name;
    char id;
};
// Level bit order of Wire, then BLINK.
constexpr std::array<Signal, 6> kSignals{
    {{"SPI_CLK", 'a'}, {"SPI_CS", 'b'}, {"SPI_DIN", 'c'}, {"I2C_SCL", 'd'}, {"I2C_SDA", 'e'}, {"BLINK", 'f'}}};
constexpr uint8_t kBlinkBit = 1 << 5;

void putChanges(std::ostream &out, uint8_t before, uint8_t now, bool all)
{
    for (size_t i = 0; i < kSignals.size(); ++i) {
        const uint8_t bit = uint8_t(1u << i);
        if (all || ((before ^ now) & bit))
            out << ((now & bit) ? '1' : '0') << kSignals[i].id << '\n';
    }
}

} // namespace

VcdStream::VcdStream(std::ostream &out, int64_t startNs, const LineMasks &masks)
    : m_out(out), m_startNs(startNs), m_table(wireTable(masks))
{
}

void VcdStream::header(bool blinkHigh, const std::string &comment)
{
    m_out << "$version kld-testbench virtual board $end\n"
             "$comment wire levels of the bench lines (I2C lines high when released) $end\n";
    if (!comment.empty())
        m_out << "$comment " << comment << " $end\n";
    m_out << "$timescale 1 us $end\n$scope module bench $end\n";
    for (const Signal &s : kSignals)
        m_out << "$var wire 1 " << s.id << ' ' << s.name << " $end\n";
    m_out << "$upscope $end\n$enddefinitions $end\n";
    m_levels = uint8_t(Wire::Idle | (blinkHigh ? kBlinkBit : 0));
    m_out << "#0\n$dumpvars\n";
    putChanges(m_out, 0, m_levels, true);
    m_out << "$end\n";
}

void VcdStream::sample(const TraceSample &s)
{
    const int64_t realUs = s.timeNs > m_startNs ? (s.timeNs - m_startNs) / 1000 : 0;
    int64_t at = realUs - m_shortenedUs;
    if (at - m_lastUs > Vcd::MaxGapUs) {
        m_out << "$comment idle gap of " << (at - m_lastUs) / 1000 << " ms shortened to " << Vcd::MaxGapUs / 1000
              << " ms $end\n";
        m_shortenedUs += at - m_lastUs - Vcd::MaxGapUs;
        at = m_lastUs + Vcd::MaxGapUs;
    }
    if (at <= m_lastUs)
        at = m_lastUs + 1;
    m_lastUs = at;
    const uint8_t now = uint8_t(m_table[s.portValue] | (s.blink ? kBlinkBit : 0));
    if (now != m_levels) {
        m_out << '#' << at << '\n';
        putChanges(m_out, m_levels, now, false);
        m_levels = now;
    }
}

void VcdStream::comment(const std::string &text) { m_out << "$comment " << text << " $end\n"; }

void VcdStream::end() { m_out << '#' << m_lastUs + 1 << '\n'; }
