// Port operations: forward to the backend serving the address, then to the taps.
#include "core/bus/dlportio.h"

#include "core/ports/port_access.h"

void DlPortWritePortUchar(int32_t port, uint8_t value)
{
    PortAccess &access = PortAccess::instance();
    PortBackend &backend = access.backendFor(port);
    backend.writeData(value);
    access.checkHealth(port, backend);
    access.notifyWrite(port, value);
}

uint16_t DlPortReadPortUshort(int32_t port)
{
    // The status register sits one above the data register the backend is chosen for.
    PortAccess &access = PortAccess::instance();
    PortBackend &backend = access.backendFor(port - 1);
    const uint16_t word = backend.readStatusWord();
    access.checkHealth(port - 1, backend);
    return word;
}
