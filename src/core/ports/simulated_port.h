// A port with nothing behind it: keeps the last data byte and answers status reads from a source.
#pragma once

#include "core/ports/port_backend.h"

#include <functional>

class SimulatedPort final : public PortBackend
{
public:
    // The status byte comes from `source(base)` (the virtual board, or a test); without one the
    // BLINK line floats high on its pull-up.
    SimulatedPort(int32_t base, const std::function<uint8_t(int32_t)> *source) : m_base(base), m_source(source) {}

    void writeData(uint8_t value) override { m_data = value; }
    uint16_t readStatusWord() override;
    std::string describe() const override { return "simulated"; }
    uint8_t data() const { return m_data; }

private:
    int32_t m_base;
    const std::function<uint8_t(int32_t)> *m_source;
    uint8_t m_data = 0;
};
