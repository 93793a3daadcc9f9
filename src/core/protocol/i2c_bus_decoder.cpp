// The byte sequence of a write transaction: slave address byte, register address, data.
#include "core/protocol/i2c_bus_decoder.h"

bool I2cBusDecoder::byteDone(uint8_t byte)
{
    switch (m_byteIndex) {
    case 0:
        m_slaveByte = byte;
        break;
    case 1:
        m_pending.address = byte;
        break;
    case 2:
        m_byteIndex = 3;
        if (m_slaveByte & 1) // a read: nothing is written
            return false;
        m_pending.slave = uint8_t(m_slaveByte >> 1);
        m_pending.data = byte;
        m_write = m_pending;
        return true;
    default:
        ++m_extraBytes;
        return false;
    }
    ++m_byteIndex;
    return false;
}
