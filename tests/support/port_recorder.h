// Test helpers: a tap that records every port write, the bus at its start values, waveform readers.
#pragma once

#include "core/ports/port_access.h"
#include "support/test_bus.h"

#include <cstdint>
#include <string>
#include <vector>

struct PortWrite {
    int32_t address;
    uint8_t value;
    bool operator==(const PortWrite &) const = default;
};

// Records every data-register write to the port access of `bus` while it lives.
class PortRecorder : public PortTap
{
public:
    explicit PortRecorder(Bus &bus) : PortRecorder(bus.access()) {}
    explicit PortRecorder(PortAccess &access);
    ~PortRecorder() override;
    PortRecorder(const PortRecorder &) = delete;
    PortRecorder &operator=(const PortRecorder &) = delete;
    void portWritten(int32_t address, std::span<const uint8_t> values) override
    {
        for (const uint8_t v : values)
            writes.push_back({address, v});
    }

    std::vector<uint8_t> values() const;
    void clear() { writes.clear(); }
    std::vector<PortWrite> writes;

private:
    PortAccess &m_access;
};

// The No-Op pair as one SPI word, address then data.
inline const std::string NoOpWord = "0000000011111111";

// Splits recorded SPI traffic into frames: each ends when chip select rises after the clock dropped.
std::vector<std::vector<uint8_t>> spiFrames(const std::vector<uint8_t> &values);
// Decodes the 16-bit words of one SPI frame (chip-select low to high) as "AAAAAAAADDDDDDDD" texts
// in the order they were shifted.
std::vector<std::string> spiWords(const std::vector<uint8_t> &values);
// The bytes of each I2C transaction (between START and STOP), as clocked on SDA.
std::vector<std::vector<uint8_t>> i2cTransactions(const std::vector<uint8_t> &values);
