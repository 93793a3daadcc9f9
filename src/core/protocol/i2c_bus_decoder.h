// The KLD7141 bus seen from its wires: START, STOP, bytes of nine clocks, one register write per transaction.
#pragma once

#include "core/protocol/wire_levels.h"

#include <cstdint>

// One register write carried by a transaction: slave address byte, register address, data.
struct I2cRegisterWrite {
    uint8_t slave = 0; // 7-bit slave address
    uint8_t address = 0;
    uint8_t data = 0;
};

// START is the data line falling while the clock is high, STOP the data line rising while it is
// high; bits are sampled on rising clock edges, nine per byte with the ninth the acknowledge. A
// write transaction's third acknowledged byte completes a register write; further bytes are
// counted and dropped, as is everything outside START..STOP. A repeated START begins afresh.
class I2cBusDecoder
{
public:
    // Feeds the wire levels of one port write. True when a register write is complete; it is then
    // in lastWrite().
    bool feed(uint8_t levels)
    {
        const uint8_t prev = m_levels;
        m_levels = levels;
        if (!((prev ^ levels) & Wire::I2cLines))
            return false;
        const bool sclWas = prev & Wire::I2cScl, scl = levels & Wire::I2cScl;
        const bool sdaWas = prev & Wire::I2cSda, sda = levels & Wire::I2cSda;
        if (sclWas && scl) {
            if (sdaWas && !sda)
                start();
            else if (!sdaWas && sda)
                m_active = false; // STOP
            return false;
        }
        if (sclWas || !scl || !m_active)
            return false;
        if (m_bits < 8) {
            m_shift = uint8_t(m_shift << 1 | (sda ? 1 : 0));
            ++m_bits;
            return false;
        }
        m_bits = 0; // the acknowledge clock: the byte is complete
        return byteDone(m_shift);
    }

    const I2cRegisterWrite &lastWrite() const { return m_write; }
    // Bytes acknowledged after a transaction's data byte and dropped.
    uint64_t extraBytes() const { return m_extraBytes; }
    uint64_t starts() const { return m_starts; }
    uint8_t levels() const { return m_levels; }
    void reset() { *this = I2cBusDecoder{}; }

private:
    void start()
    {
        m_active = true;
        m_bits = 0;
        m_shift = 0;
        m_byteIndex = 0;
        ++m_starts;
    }
    bool byteDone(uint8_t byte);

    uint8_t m_levels = Wire::Idle;
    bool m_active = false;
    uint8_t m_bits = 0;
    uint8_t m_shift = 0;
    uint8_t m_byteIndex = 0;
    uint8_t m_slaveByte = 0;
    I2cRegisterWrite m_write;
    I2cRegisterWrite m_pending;
    uint64_t m_extraBytes = 0;
    uint64_t m_starts = 0;
};
