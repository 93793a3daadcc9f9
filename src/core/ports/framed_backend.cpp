// Frames out of port writes: the SPI chain frame's bits packed into bytes, the I²C transaction's bytes, each held until its burst ends.
#include "core/ports/framed_backend.h"

#include <algorithm>

void FramedBackend::spiFrameDone()
{
    // The last whole bytes shifted: stray first bits (fewer than eight) and bits pushed out of the
    // ring are left out, as a chain's shift register leaves them.
    const size_t held = std::min(m_spiBits, MaxSpiBits);
    const size_t bits = held / 8 * 8;
    BusFrame frame;
    frame.kind = BusFrame::Kind::Spi;
    frame.size = uint8_t(bits / 8);
    for (size_t i = 0; i < bits; ++i) {
        const size_t bit = m_spiBits - bits + i;
        uint8_t &byte = frame.bytes[i / 8];
        byte = uint8_t(byte << 1 | (m_spiRing[bit % MaxSpiBits] ? 1 : 0));
    }
    m_spiBits = 0;
    frameDone(frame);
}

void FramedBackend::i2cStart()
{
    // A repeated START ends the transaction before it.
    if (m_inTransaction && m_haveSlave)
        frameDone(m_transaction);
    m_transaction = BusFrame{BusFrame::Kind::I2c};
    m_inTransaction = true;
    m_haveSlave = false;
}

void FramedBackend::i2cByteDone(uint8_t index, uint8_t byte)
{
    if (!m_inTransaction)
        return;
    if (index == 0) {
        m_transaction.address = uint8_t(byte >> 1);
        m_transaction.read = byte & 1;
        m_haveSlave = true;
    } else if (m_transaction.size < BusFrame::MaxBytes) {
        m_transaction.bytes[m_transaction.size++] = byte;
    }
}

void FramedBackend::i2cStop()
{
    if (m_inTransaction && m_haveSlave)
        frameDone(m_transaction);
    m_inTransaction = false;
    m_haveSlave = false;
}

void FramedBackend::frameDone(const BusFrame &frame)
{
    if (m_heldCount == MaxHeld)
        flush();
    m_held[m_heldCount++] = frame;
    if (m_openBursts == 0)
        flush();
}

void FramedBackend::flush()
{
    if (m_heldCount == 0)
        return;
    // Emptied first: a backend that fails while sending is not handed these again.
    const size_t count = m_heldCount;
    m_heldCount = 0;
    sendFrames(std::span<const BusFrame>(m_held.data(), count));
}
