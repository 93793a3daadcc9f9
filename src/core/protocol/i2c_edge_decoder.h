// The KLD7141's edge rules: START and STOP, eight data bits and an acknowledge per byte.
#pragma once

#include "core/protocol/wire_levels.h"

#include <concepts>
#include <cstdint>

// What the I2C edge decoder reports. `index` counts the bytes since START from 0 (it stops at
// 255); a byte is reported at its eighth rising clock and again, complete, at the ninth (the
// acknowledge clock), with `nak` true when the data line was high there.
template <class Sink>
concept I2cEdgeSink = requires(Sink &sink, uint8_t index, uint8_t byte, bool nak)
{
    sink.i2cStart();
    sink.i2cByte(index, byte);
    sink.i2cAck(index, byte, nak);
    sink.i2cStop();
};

// START is the data line falling while the clock is high, STOP the data line rising while it is
// high; bits are sampled on rising clock edges, nine per byte. Everything outside START..STOP is
// ignored, and a STOP is reported only when it ends a transaction. A repeated START begins
// afresh. Fed the wire levels of one port write at a time; the state is a few bytes.
class I2cEdgeDecoder
{
public:
    explicit I2cEdgeDecoder(uint8_t levels = Wire::Idle) : m_levels(levels) {}

    template <I2cEdgeSink Sink> void feed(uint8_t levels, Sink &sink)
    {
        const uint8_t prev = m_levels;
        m_levels = levels;
        if (!((prev ^ levels) & Wire::I2cLines))
            return;
        const bool sclWas = prev & Wire::I2cScl, scl = levels & Wire::I2cScl;
        const bool sdaWas = prev & Wire::I2cSda, sda = levels & Wire::I2cSda;
        if (sclWas && scl) {
            if (sdaWas && !sda) {
                m_active = true;
                m_bits = 0;
                m_index = 0;
                sink.i2cStart();
            } else if (!sdaWas && sda) {
                if (m_active)
                    sink.i2cStop();
                m_active = false;
            }
            return;
        }
        if (sclWas || !scl || !m_active)
            return;
        if (m_bits < 8) {
            m_shift = uint8_t(m_shift << 1 | (sda ? 1 : 0));
            if (++m_bits == 8)
                sink.i2cByte(m_index, m_shift);
            return;
        }
        m_bits = 0; // the acknowledge clock: the byte is complete
        const uint8_t index = m_index;
        if (m_index < 255)
            ++m_index;
        sink.i2cAck(index, m_shift, sda);
    }

    // Data bits of the byte under way clocked in so far (8: its acknowledge clock is next), and
    // whether a transaction is open: what a START or STOP interrupts.
    int bitsInByte() const { return m_bits; }
    bool inTransaction() const { return m_active; }

private:
    uint8_t m_levels;
    bool m_active = false;
    uint8_t m_bits = 0;
    uint8_t m_shift = 0; // the last eight data bits; after the eighth clock, the byte
    uint8_t m_index = 0;
};
