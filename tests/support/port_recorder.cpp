// A minimal independent reading of the port waveforms, so tests check meaning as well as bytes.
#include "support/port_recorder.h"

#include "core/protocol/port_wiring.h"

// Registers the recorder as a tap for as long as it lives, so the port access must outlive it. The
// values it collects, stripped of their addresses by values(), feed the decoders below, which
// compare each value with the one before to find clock and data edges.
PortRecorder::PortRecorder(PortAccess &access) : m_access(access) { m_access.addTap(this); }
PortRecorder::~PortRecorder() { m_access.removeTap(this); }

std::vector<uint8_t> PortRecorder::values() const
{
    std::vector<uint8_t> out;
    for (const PortWrite &w : writes)
        out.push_back(w.value);
    return out;
}

std::vector<std::vector<uint8_t>> spiFrames(const std::vector<uint8_t> &values)
{
    std::vector<std::vector<uint8_t>> frames(1);
    for (uint8_t v : values) {
        frames.back().push_back(v);
        const auto &f = frames.back();
        // A 2 straight after a 0 closes the frame: 0, 1, 0, 2, 0, 1 gives one frame of four
        // values.
        if (v == 2 && f.size() > 1 && f[f.size() - 2] == 0)
            frames.emplace_back();
    }
    // The last entry is either empty or a frame that never closed, and is dropped.
    frames.pop_back();
    return frames;
}

std::vector<std::string> spiWords(const std::vector<uint8_t> &values)
{
    std::vector<std::string> words;
    std::string bits;
    // Starting high keeps a first value with the clock already high from counting as a rising
    // edge.
    int prevClk = 1;
    for (uint8_t v : values) {
        const int clk = v & PortWiring::SpiClkMask, cs = v & PortWiring::SpiCsMask, din = v & PortWiring::SpiDinMask;
        if (!cs && clk && !prevClk)
            bits += din ? '1' : '0';
        prevClk = clk;
    }
    // Left-over bits are dropped: 40 bits give two words.
    for (size_t i = 0; i + 16 <= bits.size(); i += 16)
        words.push_back(bits.substr(i, 16));
    return words;
}

std::vector<std::vector<uint8_t>> i2cTransactions(const std::vector<uint8_t> &values)
{
    // Wire levels: a set bit pulls the line low.
    std::vector<std::vector<uint8_t>> out;
    int scl = 1, sda = 1, nbits = 0, byte = 0;
    bool inFrame = false;
    for (uint8_t v : values) {
        const int nscl = (v & PortWiring::I2cSclMask) ? 0 : 1, nsda = (v & PortWiring::I2cSdaMask) ? 0 : 1;
        // Data may change freely while the clock is low; only a change with the clock high before
        // and after is a START or STOP. A repeated START opens a new transaction.
        if (scl && nscl && sda && !nsda) { // START
            out.emplace_back();
            inFrame = true;
            nbits = byte = 0;
        } else if (scl && nscl && !sda && nsda) { // STOP
            inFrame = false;
        } else if (inFrame && !scl && nscl) { // rising clock: sample
            if (nbits < 8)
                byte = byte << 1 | nsda;
            // The ninth clock is the acknowledge bit: counted to complete the byte, but not
            // stored.
            if (++nbits == 9) {
                out.back().push_back(uint8_t(byte));
                nbits = byte = 0;
            }
        }
        scl = nscl;
        sda = nsda;
    }
    return out;
}
