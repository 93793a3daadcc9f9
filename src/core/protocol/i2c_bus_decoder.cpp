// The byte sequence of a write transaction: slave address byte, register address, data.
#include "core/protocol/i2c_bus_decoder.h"

bool I2cBusDecoder::byteDone(uint8_t index, uint8_t byte)
{
    switch (index) {
    case 0:
        m_slaveByte = byte;
        return false;
    case 1:
        m_address = byte;
        return false;
    case 2:
        if (m_slaveByte & 1) // a read: nothing is written
            return false;
        m_write = {uint8_t(m_slaveByte >> 1), m_address, byte};
        return true;
    default:
        ++m_extraBytes;
        return false;
    }
}
