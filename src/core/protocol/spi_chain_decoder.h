// The KLD7140 daisy chain: the chips' shift registers, fed by the SPI edge decoder, latched on CS rise.
#pragma once

#include "core/protocol/spi_edge_decoder.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The whole chain is one long shift register (16 bits per chip, at most 16 chips): each rising
// clock edge while chip select is low shifts the data line into chip 1, chip 1's oldest bit into
// chip 2, and so on. It is held as a 256-bit ring, so a shift is one bit store whatever the chain
// length; the bits of a chip beyond the chain's end are simply never read. A chip-select rise
// latches: every chip takes the 16 bits it then holds.
class SpiChainDecoder
{
public:
    static constexpr int MaxChips = 16;

    // Feeds the wire levels of one port write. True when chip select rose: the chips latch now.
    bool feed(uint8_t levels)
    {
        Shifter shifter{*this};
        return m_edges.feed(levels, shifter);
    }

    // The 16-bit word chip `position` (1 = the chip wired to the port) holds: register address in
    // the high byte, data in the low byte.
    uint16_t word(int position) const;
    // Power-up: all shift registers hold zeros, lines idle.
    void reset();

private:
    // Takes the edge decoder's events: bits go into the ring; feed() reports the latch.
    struct Shifter {
        SpiChainDecoder &chain;
        void spiSelect() {}
        void spiBit(bool bit) { chain.shift(bit); }
        void spiLatch() {}
    };

    void shift(bool bit)
    {
        // The ring fills downwards, so a word reads upwards from its newest bit without reversal.
        const unsigned pos = uint8_t(m_head - 1);
        const uint64_t mask = uint64_t(1) << (pos & 63);
        uint64_t &slot = m_ring[pos >> 6];
        slot = bit ? (slot | mask) : (slot & ~mask);
        m_head = uint8_t(pos);
    }

    SpiEdgeDecoder m_edges;
    std::array<uint64_t, 4> m_ring{}; // bit m_head is the newest, older bits above it
    uint8_t m_head = 0; // wraps at 256 by its type
};
