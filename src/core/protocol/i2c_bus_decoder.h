// The KLD7141 bus: write transactions taken from the I2C edge decoder, one register write each.
#pragma once

#include "core/protocol/i2c_edge_decoder.h"

#include <cstdint>

// One register write carried by a transaction: slave address byte, register address, data.
struct I2cRegisterWrite {
    uint8_t slave = 0; // 7-bit slave address
    uint8_t address = 0;
    uint8_t data = 0;
};

// A write transaction's third acknowledged byte completes a register write; further bytes are
// counted and dropped, as is a transaction whose slave byte asks for a read.
class I2cBusDecoder
{
public:
    // Feeds the wire levels of one port write. True when a register write is complete; it is then
    // in lastWrite().
    bool feed(uint8_t levels)
    {
        Collector collector{*this};
        m_edges.feed(levels, collector);
        return collector.complete;
    }

    const I2cRegisterWrite &lastWrite() const { return m_write; }
    // Bytes acknowledged after a transaction's data byte and dropped.
    uint64_t extraBytes() const { return m_extraBytes; }
    void reset() { *this = I2cBusDecoder{}; }

private:
    // Takes the edge decoder's events: each acknowledged byte goes to byteDone().
    struct Collector {
        I2cBusDecoder &bus;
        bool complete = false;
        void i2cStart() {}
        void i2cByte(uint8_t, uint8_t) {}
        void i2cAck(uint8_t index, uint8_t byte, bool) { complete = bus.byteDone(index, byte); }
        void i2cStop() {}
    };
    bool byteDone(uint8_t index, uint8_t byte);

    I2cEdgeDecoder m_edges;
    uint8_t m_slaveByte = 0;
    uint8_t m_address = 0;
    I2cRegisterWrite m_write;
    uint64_t m_extraBytes = 0;
};
