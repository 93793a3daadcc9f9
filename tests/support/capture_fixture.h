// In-memory captures for the replay's tests: a reader over a list of changes, line levels written step by step, the bench's own port writes.
#pragma once

#include "core/ports/port_access.h"
#include "core/replay/capture_stream.h"

#include <cstdint>
#include <string>
#include <vector>

class Bus;

// A reader over changes held in memory, handing them out at most `block` at a time (so a test sees
// the replay fed across block boundaries).
class MemoryCapture final : public CaptureReader
{
public:
    MemoryCapture(CaptureHeader header, std::vector<LevelChange> changes, size_t block = 4096);
    const CaptureHeader &header() const override { return m_header; }
    size_t read(std::span<LevelChange> out) override;
    const std::optional<CaptureProblem> &problem() const override { return m_problem; }
    bool stopped() const override { return false; }
    int64_t lastTime() const override;
    uint64_t unknownCount() const override { return m_unknown; }
    uint64_t releasedCount() const override { return m_released; }

private:
    CaptureHeader m_header;
    std::vector<LevelChange> m_changes;
    size_t m_block;
    size_t m_next = 0;
    std::optional<CaptureProblem> m_problem;
    uint64_t m_unknown = 0, m_released = 0;
};

// The six lines as the bench's recordings name them (SPI_CLK, SPI_CS, SPI_DIN, I2C_SCL, I2C_SDA,
// BLINK, in the order of their level bits), 1 us a unit.
CaptureHeader benchHeader();

// The chips' lines written step by step, each step one moment of their levels (Wire:: bits and
// CaptureReplay::BlinkBit), as a bit-banging controller drives them: SPI frames, I2C transactions.
class WireSteps
{
public:
    WireSteps();
    // One more moment with these levels.
    WireSteps &put(uint8_t levels);
    uint8_t levels() const { return m_steps.back(); }
    // The lines changed from the present levels: set and cleared bits, in one moment.
    WireSteps &change(uint8_t set, uint8_t clear = 0);

    // SPI: LOAD falls; a bit (DIN set with the clock low, then the clock rises); LOAD rises.
    WireSteps &loadLow();
    WireSteps &bit(bool one);
    WireSteps &word(uint16_t word);
    WireSteps &loadHigh();
    // LOAD low, the words (the one for the last chip on the chain first), the clock low, LOAD high.
    WireSteps &frame(const std::vector<uint16_t> &words);
    // I2C: START, a byte with its acknowledge clock (the chip holds SDA low, or leaves it high),
    // STOP; a write transaction of the slave address, the register and the data.
    WireSteps &start();
    WireSteps &i2cByte(uint8_t byte, bool acknowledged = true);
    WireSteps &stop();
    WireSteps &i2cWrite(uint8_t slave, uint8_t address, uint8_t data);

    // The steps as changes of benchHeader()'s channels, `ticks` apart (the first at `firstTime`):
    // each channel once at the first step (its initial level), then wherever it changes.
    std::vector<LevelChange> changes(int64_t ticks = 1, int64_t firstTime = 0) const;
    const std::vector<uint8_t> &steps() const { return m_steps; }

private:
    std::vector<uint8_t> m_steps;
};

// Changes of channels named `names` as a VCD file's text: one scope, one 1-bit wire per name, the
// given timescale, a timestamp before each time's changes and a last one at `endTime` (if later).
std::string vcdText(const std::vector<LevelChange> &changes, const std::vector<std::string> &names,
                    std::string_view timescale = "1 us", int64_t endTime = 0);
// The header alone (up to $enddefinitions), and one time's changes, for a writer that trickles.
std::string vcdHeader(const std::vector<std::string> &names, std::string_view timescale = "1 us");
std::string vcdChanges(const std::vector<LevelChange> &changes);
// The bench's line names, in the order of benchHeader().
std::vector<std::string> benchNames();

// While it lives, every write to the port access of `bus` is one more step of `steps` (the wire
// levels the bench's wiring makes of it): what the bench's own recording of the writes holds.
class PortSteps : public PortTap
{
public:
    explicit PortSteps(Bus &bus);
    ~PortSteps() override;
    PortSteps(const PortSteps &) = delete;
    PortSteps &operator=(const PortSteps &) = delete;
    void portWritten(int32_t address, std::span<const uint8_t> values) override;

    WireSteps steps;

private:
    PortAccess &m_access;
};
