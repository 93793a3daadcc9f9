// The bus the benchmarks write through and how it is set up: the one place to change when that changes.
#pragma once

#include "core/bus/bus.h"

#include <cstdint>

// The bus of the benchmarks that write without the program's windows: no backend factories, so
// nothing real is ever opened.
inline Bus &benchBus()
{
    static Bus bus;
    return bus;
}
inline PortAccess &benchPortAccess() { return benchBus().access(); }
inline PortChooser &benchPortChooser() { return benchBus().chooser(); }

// `bus` at the settings the panel's load gives, with `chips` chips on SPI or on I2C.
inline void loadBenchBus(Bus &bus, bool spi, int16_t chips)
{
    BusState &b = bus.state();
    loadBusDefaults(b);
    b.SpiSelected = spi;
    b.SpiDriverCount = b.I2cDriverCount = chips;
}
