// Test helpers: a tap that records every port write, the bus at its start values, waveform readers.
#pragma once

#include "core/ports/port_access.h"
#include "support/test_ports.h"

#include <cstdint>
#include <string>
#include <vector>

struct PortWrite {
    int32_t address;
    uint8_t value;
    bool operator==(const PortWrite &) const = default;
};

// Records every data-register write while it lives, through the port access installed when it
// is made.
class PortRecorder : public PortTap
{
public:
    PortRecorder();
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

// Gives BusState the panel's start values without a panel (core tests).
void loadBusDefaults();

// Decodes the 16-bit words of one SPI frame (chip-select low to high) as "AAAAAAAADDDDDDDD" texts
// in the order they were shifted.
std::vector<std::string> spiWords(const std::vector<uint8_t> &values);
// The bytes of each I2C transaction (between START and STOP), as clocked on SDA.
std::vector<std::vector<uint8_t>> i2cTransactions(const std::vector<uint8_t> &values);
