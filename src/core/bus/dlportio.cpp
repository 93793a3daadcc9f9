// Port operations: forward to the installed port access, which passes them to the backend and the taps.
#include "core/bus/dlportio.h"

#include "core/ports/port_access.h"

namespace
{
PortAccess *g_access = nullptr;
}

void setPortAccess(PortAccess *access) { g_access = access; }

void DlPortWritePortUchar(int32_t port, uint8_t value)
{
    if (g_access)
        g_access->writeData(port, value);
}

uint16_t DlPortReadPortUshort(int32_t port)
{
    // The status register sits one above the data register the backend is chosen for.
    return g_access ? g_access->readStatusWord(port - 1) : 0xFFFF;
}

void beginPortBurst(int32_t port)
{
    if (g_access)
        g_access->beginBurst(port);
}

void endPortBurst(int32_t port)
{
    if (g_access)
        g_access->endBurst(port);
}
