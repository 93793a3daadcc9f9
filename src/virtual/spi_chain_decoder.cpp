// Reading the chips' words out of the chain's shift-register ring.
#include "virtual/spi_chain_decoder.h"

uint16_t SpiChainDecoder::word(int position) const
{
    if (position < 1 || position > MaxChips)
        return 0;
    // The newest bit is the least significant bit of chip 1; chip k's word starts 16 (k - 1) bits
    // further back.
    uint16_t w = 0;
    const unsigned newest = unsigned(m_head) - 1u - 16u * unsigned(position - 1);
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned pos = (newest - i) & 255u;
        if ((m_ring[pos >> 6] >> (pos & 63)) & 1u)
            w = uint16_t(w | (1u << i));
    }
    return w;
}

void SpiChainDecoder::reset()
{
    m_ring = {};
    m_head = 0;
    m_levels = Wire::Idle;
    m_shifted = 0;
}
