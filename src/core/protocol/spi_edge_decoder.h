// The KLD7140's edge rules: chip select framing and a data bit on each rising clock while selected.
#pragma once

#include "core/protocol/wire_levels.h"

#include <concepts>
#include <cstdint>

// What the SPI edge decoder reports, in the order it happens within one write: the frame opens
// (chip select fell), a bit was clocked in (rising clock while chip select is low), the frame
// closes (chip select rose: the chips latch).
template <class Sink>
concept SpiEdgeSink = requires(Sink &sink, bool bit)
{
    sink.spiSelect();
    sink.spiBit(bit);
    sink.spiLatch();
};

// Fed the wire levels of one port write at a time; holds only the previous levels. The sink is a
// template parameter so the chip model's per-bit work inlines into the board's write path.
class SpiEdgeDecoder
{
public:
    explicit SpiEdgeDecoder(uint8_t levels = Wire::Idle) : m_levels(levels) {}

    // Also returns whether chip select rose, so a sink need not carry that back itself.
    template <SpiEdgeSink Sink> bool feed(uint8_t levels, Sink &sink)
    {
        const uint8_t prev = m_levels;
        m_levels = levels;
        const uint8_t rose = uint8_t(levels & ~prev), fell = uint8_t(prev & ~levels);
        if (fell & Wire::SpiCs)
            sink.spiSelect();
        // The clock rose while chip select is low: one compare for both, as random input makes
        // every extra branch here a likely misprediction.
        if (((rose & Wire::SpiClk) | (levels & Wire::SpiCs)) == Wire::SpiClk)
            sink.spiBit((levels & Wire::SpiDin) != 0);
        const bool latch = rose & Wire::SpiCs;
        if (latch)
            sink.spiLatch();
        return latch;
    }

    // Chip select is low after the last write.
    bool selected() const { return !(m_levels & Wire::SpiCs); }
    void reset(uint8_t levels = Wire::Idle) { m_levels = levels; }

private:
    uint8_t m_levels;
};
