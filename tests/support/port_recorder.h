// Test helpers: a tap that records every port write, one that sets a flag after so many, waveform readers.
#pragma once

#include "core/ports/port_access.h"
#include "support/test_bus.h"

#include <algorithm>
#include <atomic>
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

// Sets `flag` once `count` port writes have been made while it lives: Ctrl-C (or a signal) that
// comes while the program writes, in the middle of a frame where `count` says so.
class SetAfterWrites final : public PortTap
{
public:
    SetAfterWrites(PortAccess &access, size_t count, std::atomic<bool> &flag)
        : m_access(access), m_left(count), m_flag(flag)
    {
        m_access.addTap(this);
    }
    ~SetAfterWrites() override { m_access.removeTap(this); }
    SetAfterWrites(const SetAfterWrites &) = delete;
    SetAfterWrites &operator=(const SetAfterWrites &) = delete;
    void portWritten(int32_t, std::span<const uint8_t> values) override
    {
        m_left -= std::min(m_left, values.size());
        if (m_left == 0)
            m_flag = true;
    }
    // Each write as it is made, so the flag is set after exactly `count`.
    bool needsEachWrite() const override { return true; }

private:
    PortAccess &m_access;
    size_t m_left;
    std::atomic<bool> &m_flag;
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
