// Captures built in memory for the replay's tests.
#include "support/capture_fixture.h"

#include "core/bus/bus.h"
#include "core/protocol/port_wiring.h"
#include "core/protocol/wire_levels.h"
#include "core/replay/capture_replay.h"

#include <algorithm>

// A block of 0 is raised to 1; otherwise read() would return 0 with changes still left.
MemoryCapture::MemoryCapture(CaptureHeader header, std::vector<LevelChange> changes, size_t block)
    : m_header(std::move(header)), m_changes(std::move(changes)), m_block(std::max<size_t>(block, 1))
{
    // Counted over the whole list up front, so both totals are complete before the first read.
    for (const LevelChange &c : m_changes) {
        m_unknown += c.level == Level::Unknown;
        m_released += c.level == Level::Released;
    }
}

size_t MemoryCapture::read(std::span<LevelChange> out)
{
    // The smallest of the caller's room, the block and what is left. Ten changes with a block of 4
    // come out as 4, 4, 2 and then 0.
    const size_t n = std::min({out.size(), m_block, m_changes.size() - m_next});
    std::copy_n(m_changes.begin() + std::ptrdiff_t(m_next), n, out.begin());
    m_next += n;
    return n;
}

// The time of the last change handed out so far, not of the last one held; 0 before the first
// read.
int64_t MemoryCapture::lastTime() const { return m_next == 0 ? 0 : m_changes[m_next - 1].time; }

CaptureHeader benchHeader()
{
    CaptureHeader header;
    header.format = "VCD";
    header.writer = "kld-testbench virtual board";
    header.unit = {1, 1'000'000};
    // Channels follow the order of PortWiring::Lines, because WireSteps::changes() uses the bit
    // number as the channel index.
    for (const PortWiring::Line &line : PortWiring::Lines) {
        CaptureChannel channel;
        channel.name = line.name;
        header.channels.push_back(channel);
    }
    return header;
}

// Starting with one idle step means levels() and change() always have a step to work from.
WireSteps::WireSteps() : m_steps{uint8_t(Wire::Idle | CaptureReplay::BlinkBit)} {}

WireSteps &WireSteps::put(uint8_t levels)
{
    // A step is added even when the levels are the same, so it still takes up time in changes().
    m_steps.push_back(levels);
    return *this;
}

// Clearing comes after setting, so a bit in both masks ends low. From 0x05, set 0x02 and clear
// 0x04 gives 0x03.
WireSteps &WireSteps::change(uint8_t set, uint8_t clear) { return put(uint8_t((levels() | set) & ~clear)); }

WireSteps &WireSteps::loadLow() { return change(0, Wire::SpiCs | Wire::SpiClk); }

// Two steps: the clock falls as DIN takes its value, then the clock rises. It is left high for the
// next bit() or loadHigh() to lower.
WireSteps &WireSteps::bit(bool one)
{
    change(one ? Wire::SpiDin : 0, uint8_t(Wire::SpiClk | (one ? 0 : Wire::SpiDin)));
    return change(Wire::SpiClk);
}

WireSteps &WireSteps::word(uint16_t w)
{
    for (int i = 15; i >= 0; --i)
        bit((w >> i) & 1);
    return *this;
}

WireSteps &WireSteps::loadHigh()
{
    // The last bit left the clock high, so it falls one step before LOAD rises.
    change(0, Wire::SpiClk);
    return change(Wire::SpiCs);
}

WireSteps &WireSteps::frame(const std::vector<uint16_t> &words)
{
    loadLow();
    for (uint16_t w : words)
        word(w);
    return loadHigh();
}

WireSteps &WireSteps::start()
{
    change(Wire::I2cScl | Wire::I2cSda);
    change(0, Wire::I2cSda);
    return change(0, Wire::I2cScl);
}

WireSteps &WireSteps::i2cByte(uint8_t byte, bool acknowledged)
{
    for (int i = 7; i >= 0; --i) {
        const bool one = (byte >> i) & 1;
        // SCL is low here, after start() or the previous clock, so SDA may change. Each bit takes
        // three steps, 27 for a byte with its acknowledge.
        change(one ? Wire::I2cSda : 0, one ? 0 : Wire::I2cSda);
        change(Wire::I2cScl);
        change(0, Wire::I2cScl);
    }
    change(acknowledged ? 0 : Wire::I2cSda, acknowledged ? Wire::I2cSda : 0);
    change(Wire::I2cScl);
    return change(0, Wire::I2cScl);
}

WireSteps &WireSteps::stop()
{
    // SDA is lowered while SCL is still low, so that its later rise with SCL high forms the STOP.
    change(0, Wire::I2cSda);
    change(Wire::I2cScl);
    return change(Wire::I2cSda);
}

WireSteps &WireSteps::i2cWrite(uint8_t slave, uint8_t address, uint8_t data)
{
    start();
    i2cByte(uint8_t(slave << 1));
    i2cByte(address);
    i2cByte(data);
    return stop();
}

std::vector<LevelChange> WireSteps::changes(int64_t ticks, int64_t firstTime) const
{
    std::vector<LevelChange> out;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const uint8_t now = m_steps[i];
        // The first step reports all six lines as initial levels; later ones only the bits that
        // differ. From 0x21 to 0x23 the XOR is 0x02, one change on channel 1.
        const uint8_t changed = i ? uint8_t(now ^ m_steps[i - 1]) : uint8_t(0x3F);
        for (uint32_t line = 0; line < uint32_t(PortWiring::LineCount); ++line)
            if (changed & (1u << line))
                out.push_back({firstTime + int64_t(i) * ticks, line, (now >> line) & 1 ? Level::High : Level::Low});
    }
    return out;
}

// The tap is registered by address and removed in the destructor, so the bus's port access has to
// outlive this object.
PortSteps::PortSteps(Bus &bus) : m_access(bus.access()) { m_access.addTap(this); }

PortSteps::~PortSteps() { m_access.removeTap(this); }

void PortSteps::portWritten(int32_t, std::span<const uint8_t> values)
{
    static const WireTable table = wireTable();
    // Each value of a block write becomes its own step, whatever the address; the blink line is
    // held high throughout.
    for (const uint8_t v : values)
        steps.put(uint8_t(table[v] | CaptureReplay::BlinkBit));
}

std::vector<std::string> benchNames()
{
    std::vector<std::string> names;
    for (const PortWiring::Line &line : PortWiring::Lines)
        names.emplace_back(line.name);
    return names;
}

namespace
{
// One printable character per channel: 0 is '!', 5 is '&'. The header and the changes both use it,
// which ties them together.
std::string vcdId(uint32_t channel) { return std::string(1, char('!' + channel)); }
} // namespace

std::string vcdHeader(const std::vector<std::string> &names, std::string_view timescale)
{
    std::string text = "$timescale " + std::string(timescale) + " $end\n$scope module top $end\n";
    for (uint32_t i = 0; i < names.size(); ++i)
        text += "$var wire 1 " + vcdId(i) + " " + names[i] + " $end\n";
    return text + "$upscope $end\n$enddefinitions $end\n";
}

std::string vcdChanges(const std::vector<LevelChange> &changes)
{
    std::string text;
    for (size_t i = 0; i < changes.size(); ++i) {
        // A timestamp is written only when the time differs from the previous change, so the
        // changes need to be in time order.
        if (i == 0 || changes[i].time != changes[i - 1].time)
            text += "#" + std::to_string(changes[i].time) + "\n";
        // The level's numeric value picks the character, so this depends on the order of the Level
        // enumerators.
        text += "01xz"[int(changes[i].level)];
        text += vcdId(changes[i].channel) + "\n";
    }
    return text;
}

std::string vcdText(const std::vector<LevelChange> &changes, const std::vector<std::string> &names,
                    std::string_view timescale, int64_t endTime)
{
    std::string text = vcdHeader(names, timescale) + vcdChanges(changes);
    // The empty test comes first, as back() needs an element; with no changes the end time is
    // always written. Changes ending at 40 with endTime 100 add "#100".
    if (changes.empty() || endTime > changes.back().time)
        text += "#" + std::to_string(endTime) + "\n";
    return text;
}
