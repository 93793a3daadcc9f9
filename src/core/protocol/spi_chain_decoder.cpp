// Reading the chips' words out of the chain's shift-register ring.
#include "core/protocol/spi_chain_decoder.h"

uint16_t SpiChainDecoder::word(int position) const
{
    if (position < 1 || position > MaxChips)
        return 0;
    // The newest bit is the least significant bit of chip 1; chip k's word starts 16 (k - 1) bits
    // further back, i.e. higher up the ring.
    const unsigned start = (unsigned(m_head) + 16u * unsigned(position - 1)) & 255u;
    const unsigned index = start >> 6, offset = start & 63;
    uint64_t bits = m_ring[index] >> offset;
    if (offset > 48)
        bits |= m_ring[(index + 1) & 3] << (64 - offset);
    return uint16_t(bits);
}

void SpiChainDecoder::reset()
{
    m_edges.reset();
    m_ring = {};
    m_head = 0;
}
