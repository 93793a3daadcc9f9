// Status reads of the simulated port.
#include "core/ports/simulated_port.h"

namespace
{
constexpr uint8_t kIdleStatus = 0x40 | 0x38; // BLINK pulled up; select, paper-out and error lines idle
}

uint16_t SimulatedPort::readStatusWord()
{
    const uint8_t status = (m_source && *m_source) ? (*m_source)(m_base) : kIdleStatus;
    // The control register (high byte) of an idle port reads back its init bit.
    return uint16_t(0x04u << 8 | status);
}
