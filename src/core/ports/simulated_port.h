// A port with nothing behind it: takes every write and answers status reads from a source.
#pragma once

#include "core/ports/port_backend.h"

#include <functional>

class SimulatedPort final : public PortBackend
{
public:
    // How a choice names the simulated port (it has no factory: it serves what nothing else does).
    static constexpr const char *Id = "simulated";

    // The status byte comes from `source(base)` (the virtual board, or a test); without one the
    // BLINK line floats high on its pull-up.
    SimulatedPort(int32_t base, const std::function<uint8_t(int32_t)> *source) : m_base(base), m_source(source) {}

    // What is written reaches the taps (the virtual board) through the port layer; nothing to keep.
    void writeData(uint8_t) override {}
    uint16_t readStatusWord() override;
    std::string describe() const override { return "simulated"; }

private:
    int32_t m_base;
    const std::function<uint8_t(int32_t)> *m_source;
};
