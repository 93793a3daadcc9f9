// The I/O address the Virtual Bench's parts show: the panel's port.
#pragma once

#include "core/bus/bus_state.h"

#include <cstdint>

// The panel's port address, LPT1 before the panel's load has set one.
inline int32_t panelAddress(const BusState &state) { return state.PortAddress ? state.PortAddress : Lpt1Address; }
