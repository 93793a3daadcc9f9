// The bus object's port read: the status word built from the backend's reading.
#include "core/bus/bus.h"

Bus::Bus(PortBackendFactories factories) : m_access(std::move(factories)) {}

uint16_t Bus::DlPortReadPortUshort(int32_t port)
{
    // The status register sits one above the data register the backend is chosen for.
    return m_access.readStatusWord(port - 1);
}
