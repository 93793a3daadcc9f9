// Where the benchmarks' port operations go and how their bus is set up: the one place to change when that changes.
#pragma once

#include "core/bus/bus_state.h"
#include "core/bus/dlportio.h"
#include "core/protocol/port_wiring.h"
#include "core/registers/register_map.h"

#include <cstdint>

class PortAccess;

// Points the port operations at `access` (null: nowhere).
inline void useBenchPortAccess(PortAccess *access) { setPortAccess(access); }

// The bench's wiring on LPT1, `chips` chips on SPI or on I2C, and the No-Op words, as the panel's
// load and driver count set them.
inline void loadBenchBus(bool spi, int16_t chips)
{
    BusState &b = busState();
    loadPortLines(b);
    b.SpiSelected = spi;
    b.SpiDriverCount = b.I2cDriverCount = chips;
    b.I2cAddressPattern = PortWiring::I2cAddressPattern;
    b.NoOpAddress = Reg::NoOp.bits;
    b.NoOpData = Reg::NoOpData;
}
