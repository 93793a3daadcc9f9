// The VCD header, value changes and time compression of a logic trace.
#include "virtual/vcd_writer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace {

// Turns a recorded trace into VCD text and puts it on disk. Each sample's port value is looked up
// in a wire table built from the line masks and joined with BLINK into one level byte, whose bit
// order is that of the signal table. Only the bits that differ from the previous byte are printed.
// Saving sends the same text through a neighbouring file that is renamed at the end.
struct Signal {
    const char *name;
    char id;
};
// Level bit order of Wire, then BLINK.
constexpr std::array<Signal, 6> kSignals{{{"SPI_CLK", 'a'},
                                          {"SPI_CS", 'b'},
                                          {"SPI_DIN", 'c'},
                                          {"I2C_SCL", 'd'},
                                          {"I2C_SDA", 'e'},
                                          {"BLINK", 'f'}}};
constexpr uint8_t kBlinkBit = 1 << 5;

uint8_t levelsOf(const TraceSample &s, const WireTable &table)
{
    return uint8_t(table[s.portValue] | (s.blink ? kBlinkBit : 0));
}

void putChanges(std::ostream &out, uint8_t before, uint8_t now, bool all)
{
    for (size_t i = 0; i < kSignals.size(); ++i) {
        const uint8_t bit = uint8_t(1u << i);
        if (all || ((before ^ now) & bit))
            out << ((now & bit) ? '1' : '0') << kSignals[i].id << '\n';
    }
}

} // namespace

void writeVcd(std::ostream &out, const LogicTrace &trace, const LineMasks &masks)
{
    const WireTable table = wireTable(masks);
    out << "$version kld-testbench virtual board $end\n"
           "$comment wire levels of the bench lines (I2C lines high when released) $end\n";
    if (trace.dropped())
        out << "$comment " << trace.dropped() << " older writes were dropped from the trace $end\n";
    out << "$timescale 1 us $end\n$scope module bench $end\n";
    for (const Signal &s : kSignals)
        out << "$var wire 1 " << s.id << ' ' << s.name << " $end\n";
    out << "$upscope $end\n$enddefinitions $end\n";

    // BLINK starts at the first sample's level, or high for an empty trace, so the file shows no
    // BLINK edge that was not recorded.
    uint8_t levels = uint8_t(Wire::Idle | ((trace.isEmpty() || trace.at(0).blink) ? kBlinkBit : 0));
    out << "#0\n$dumpvars\n";
    putChanges(out, 0, levels, true);
    out << "$end\n";

    int64_t shortenedUs = 0; // idle time cut out so far
    int64_t lastUs = 0;
    for (size_t i = 0; i < trace.size(); ++i) {
        const TraceSample &s = trace.at(i);
        const int64_t realUs = s.timeNs > trace.startNs() ? (s.timeNs - trace.startNs()) / 1000 : 0;
        int64_t at = realUs - shortenedUs;
        if (at - lastUs > Vcd::MaxGapUs) {
            out << "$comment idle gap of " << (at - lastUs) / 1000 << " ms shortened to "
                << Vcd::MaxGapUs / 1000 << " ms $end\n";
            // The cut is added up so that later writes keep their spacing. Writes at 5 and 50005
            // us are 50000 apart: 40000 is cut, the second lands at 10005, and one at 50010 lands
            // at 10010.
            shortenedUs += at - lastUs - Vcd::MaxGapUs;
            at = lastUs + Vcd::MaxGapUs;
        }
        // Keeps time strictly rising: two writes in microsecond 7 land at 7 and 8, and a write at
        // time 0 moves to 1, clear of the initial values.
        if (at <= lastUs)
            at = lastUs + 1;
        lastUs = at;
        const uint8_t now = levelsOf(s, table);
        if (now != levels) {
            out << '#' << at << '\n';
            putChanges(out, levels, now, false);
            levels = now;
        }
    }
    out << '#' << lastUs + 1 << '\n';
}

bool saveVcd(const std::string &path, const LogicTrace &trace, const LineMasks &masks, std::string *error)
{
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out)
            writeVcd(out, trace, masks);
        // Pushes buffered bytes out now, so that a full disk shows in the stream check below and
        // not unnoticed when the file closes.
        out.flush();
        if (!out) {
            if (error)
                *error = temp + ": " + std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        if (error)
            *error = path + ": " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}
