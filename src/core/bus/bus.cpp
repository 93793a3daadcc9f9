// The bus object's port read: the status word built from the backend's BLINK reading.
#include "core/bus/bus.h"

#include "core/protocol/port_wiring.h"

Bus::Bus(PortBackendFactories factories) : m_chooser(std::move(factories)) {}

uint16_t Bus::DlPortReadPortUshort(int32_t port)
{
    // The status register sits one above the data register the backend is chosen for. Every
    // backend reads BLINK as a level; the word around it is the one an idle parallel port reads,
    // the same for every backend.
    const bool blink = m_access.readBlink(port - 1);
    return uint16_t(PortWiring::IdleControl << 8 | PortWiring::StatusLinesIdle | (blink ? PortWiring::BlinkMask : 0));
}
