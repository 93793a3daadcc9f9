// The base of backends that speak transfers, not pins: the port writes of each register write decoded into SPI chain frames and I²C transactions, handed over whole where it ends.
#pragma once

#include "core/ports/port_backend.h"
#include "core/protocol/i2c_edge_decoder.h"
#include "core/protocol/spi_edge_decoder.h"
#include "core/protocol/wire_levels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// One frame as the pins describe it: an SPI chain frame (its bits between chip select falling and
// rising, eight to a byte, first shifted first: 16 bits per chip, the highest chain position
// first) or an I²C write transaction (its slave address and the bytes after it, up to STOP).
struct BusFrame {
    enum class Kind : uint8_t { Spi, I2c };
    // Sixteen chips of 16 bits; an I²C transaction of the bench is 2 bytes after its address.
    static constexpr size_t MaxBytes = 32;

    Kind kind = Kind::Spi;
    uint8_t address = 0; // I²C: the 7-bit slave address
    bool read = false; // I²C: the slave byte asks for a read, which the port cannot take part in
    uint8_t size = 0;
    std::array<uint8_t, MaxBytes> bytes{};

    std::span<const uint8_t> data() const { return {bytes.data(), size}; }
};

// Runs the SPI and I²C edge decoders over every port write and hands the frames they describe to
// sendFrames(), in order, each once, nothing added: those completed inside a burst when the burst
// ends (the innermost pair is one register write, so each register write's frames go out at its
// end), one completed outside any burst at once. The port layer still gives every port write to
// the taps (the virtual chips, the trace); only the hardware gets frames. Per write: a table
// look-up and the two decoders, no allocation.
//
// What the bench's register writes never make is handled without adding anything: an SPI frame
// whose bits do not fill whole bytes loses its first, stray bits (a chain keeps the last bits
// shifted); bits beyond MaxBytes push the oldest out, as a chain's shift register does; an I²C
// transaction's bytes beyond MaxBytes are dropped; a repeated START ends the transaction before
// it; a read (the slave byte's low bit set) is passed on, marked, for the backend to refuse.
class FramedBackend : public PortBackend
{
public:
    explicit FramedBackend(const LineMasks &masks = {}) : m_wires(wireTable(masks)) {}

    void writeData(uint8_t value) final
    {
        const uint8_t levels = m_wires[value];
        Collector collector{*this};
        m_spi.feed(levels, collector);
        m_i2c.feed(levels, collector);
    }
    void writeRun(std::span<const uint8_t> values) final
    {
        for (const uint8_t value : values)
            FramedBackend::writeData(value);
    }
    void beginBurst(int) final { ++m_openBursts; }
    void endBurst(int) final
    {
        if (m_openBursts > 0)
            --m_openBursts;
        flush();
    }
    // Sends what is held first, so a read never overtakes a frame; then the backend's own read.
    bool readBlink() final
    {
        flush();
        return readBlinkLine();
    }

protected:
    // Sends `frames`, in order. Called at the end of each burst that completed any, and for a
    // frame completed outside every burst.
    virtual void sendFrames(std::span<const BusFrame> frames) = 0;
    // The BLINK level, once everything held has been sent.
    virtual bool readBlinkLine() = 0;

private:
    // The most frames held before they are sent without waiting for the burst's end: a register
    // write makes at most 16 (an I²C global write to 16 chips).
    static constexpr size_t MaxHeld = 16;
    static constexpr size_t MaxSpiBits = BusFrame::MaxBytes * 8;

    // Takes both decoders' events for one write.
    struct Collector {
        FramedBackend &b;
        void spiSelect() { b.m_spiBits = 0; }
        void spiBit(bool bit) { b.m_spiRing[b.m_spiBits++ % MaxSpiBits] = bit; }
        void spiLatch() { b.spiFrameDone(); }
        void i2cStart() { b.i2cStart(); }
        void i2cByte(uint8_t, uint8_t) {}
        void i2cAck(uint8_t index, uint8_t byte, bool) { b.i2cByteDone(index, byte); }
        void i2cStop() { b.i2cStop(); }
    };

    void spiFrameDone();
    void i2cStart();
    void i2cByteDone(uint8_t index, uint8_t byte);
    void i2cStop();
    // A frame is complete: held until the burst ends, or sent now outside one.
    void frameDone(const BusFrame &frame);
    void flush();

    WireTable m_wires;
    SpiEdgeDecoder m_spi;
    I2cEdgeDecoder m_i2c;
    int m_openBursts = 0;
    // The SPI frame being shifted: its last MaxSpiBits bits, one a slot, and how many came.
    std::array<bool, MaxSpiBits> m_spiRing{};
    size_t m_spiBits = 0;
    // The I²C transaction since START, while one is open.
    BusFrame m_transaction{BusFrame::Kind::I2c};
    bool m_inTransaction = false;
    bool m_haveSlave = false;
    std::array<BusFrame, MaxHeld> m_held{};
    size_t m_heldCount = 0;
};
