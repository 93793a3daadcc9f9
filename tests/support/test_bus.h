// The bus a test writes through: its own port access, its settings at the panel's start values.
#pragma once

#include "core/bus/bus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A bus for one test, over `factories` (none: the simulated port only), with the settings the
// panel's load gives and the simulated port's BLINK high. Build it before anything that taps its
// port (a recorder, a board fixture), and let those go first.
class TestBus : public Bus
{
public:
    explicit TestBus(PortBackendFactories factories = {});
    // The level the simulated port reads on BLINK from now on (while no board answers instead).
    void setSimulatedBlink(bool high);
};

// A test class's bus, made afresh for each test function: `bus()` is the current one. renew() in
// init() (or with fake backends in the test itself, before anything taps its port), clear() in
// cleanup() once what taps it is gone.
class FreshBus
{
public:
    TestBus &operator()() { return *m_bus; }
    void renew(PortBackendFactories factories = {}) { m_bus = std::make_unique<TestBus>(std::move(factories)); }
    void clear() { m_bus.reset(); }

private:
    std::unique_ptr<TestBus> m_bus;
};

// "01010011": a byte as the bit text a register write takes.
std::string bitText(int byte);
// One register write of `address` and `data` given as numbers.
void writeByteRegister(Bus &bus, int address, int data, int driver, bool global = false);
// The chip type and the driver count (both chains) as the panel sets them.
void setChips(Bus &bus, bool spi, int count);
// The SPI chain frame a register write describes, as its bytes: each chip's 16 bits, the highest
// chain position first — the pair for the chips it is for, the No-Op pair for the others.
std::vector<uint8_t> chainFrame(int chips, int driver, bool global, uint8_t address, uint8_t data);
