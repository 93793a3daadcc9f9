// The bus object: the port access and the bus settings, with the port operations and the register write every command uses.
#pragma once

#include "core/bus/bus_state.h"
#include "core/ports/port_access.h"

#include <atomic>
#include <cstdint>
#include <string_view>

// Built once by the program's main (tests and benchmarks build their own) and handed to every
// window and routine that reaches the port: the panel, the font designer and upload, the
// demonstration pattern, the test stream, the Virtual Bench. Nothing on the write path is global.
// Its settings start empty; the panel's load gives them their defaults (loadBusDefaults).
class Bus
{
public:
    // The chooser tries `factories` in order for each address, else the simulated port; the port
    // access passes the writes to what it chose.
    explicit Bus(PortBackendFactories factories = {});
    Bus(const Bus &) = delete;
    Bus &operator=(const Bus &) = delete;

    BusState &state() { return m_state; }
    const BusState &state() const { return m_state; }
    // Which backend serves each address (selection, refusal, trying again).
    PortChooser &chooser() { return m_chooser; }
    // The write path to it (bursts, runs, taps).
    PortAccess &access() { return m_access; }

    // Writes `value` to the data register at I/O address `port`; every tap sees it.
    void DlPortWritePortUchar(int32_t port, uint8_t value) { m_access.writeData(port, value); }
    // Reads the word at `port`: low byte the register there, high byte the next one. The program
    // reads PortAddress + 1, so the low byte is the status register.
    uint16_t DlPortReadPortUshort(int32_t port);

    // One register write with the bus's settings: an SPI chain frame, or one I2C write transaction
    // per addressed chip, the whole of it one burst on the port. Only the character '1' counts as
    // a one bit; missing positions are zeros.
    void WriteDriverRegister(std::string_view address, std::string_view data, int16_t driver, bool global)
    {
        WriteDriverRegister(m_state, address, data, driver, global);
    }
    // The same with other settings (the demonstration pattern's own chip type and counts); the
    // bus's settings are not touched.
    void WriteDriverRegister(const BusState &settings, std::string_view address, std::string_view data, int16_t driver,
                             bool global);

    // From the moment `*flag` is true no register write starts; the one under way finishes, so
    // the chips never see half a frame. For a program that is ending (a signal); null: always.
    void stopWritesOnceSet(const std::atomic<bool> *flag) { m_stopWrites = flag; }

    // Where one burst of writes to the data register at `port` begins and ends (see PortBurst).
    void beginBurst(int32_t port) { m_access.beginBurst(port); }
    void endBurst(int32_t port) { m_access.endBurst(port); }

private:
    PortChooser m_chooser;
    PortAccess m_access{m_chooser};
    BusState m_state;
    const std::atomic<bool> *m_stopWrites = nullptr;
};

// One burst for as long as it lives: a register write, or a whole command around several (a font
// upload, the demonstration pattern). Bursts nest.
class PortBurst
{
public:
    PortBurst(Bus &bus, int32_t port) : m_bus(bus), m_port(port) { m_bus.beginBurst(port); }
    ~PortBurst() { m_bus.endBurst(m_port); }
    PortBurst(const PortBurst &) = delete;
    PortBurst &operator=(const PortBurst &) = delete;

private:
    Bus &m_bus;
    int32_t m_port;
};
