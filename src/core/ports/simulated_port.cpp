// Status reads of the simulated port.
#include "core/ports/simulated_port.h"

#include "core/protocol/port_wiring.h"

uint16_t SimulatedPort::readStatusWord()
{
    const uint8_t status = (m_source && *m_source) ? (*m_source)(m_base) : PortWiring::RestingStatus;
    // The control register (high byte) of an idle port reads back its init bit.
    return uint16_t(0x04u << 8 | status);
}
