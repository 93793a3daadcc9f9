// A minimal independent reading of the port waveforms, so tests check meaning as well as bytes.
#include "support/port_recorder.h"

#include "core/bus/bus_state.h"

PortRecorder::PortRecorder() : m_access(currentPortAccess()) { m_access.addTap(this); }
PortRecorder::~PortRecorder() { m_access.removeTap(this); }

std::vector<uint8_t> PortRecorder::values() const
{
    std::vector<uint8_t> out;
    for (const PortWrite &w : writes)
        out.push_back(w.value);
    return out;
}

void loadBusDefaults()
{
    currentPortAccess(); // the port operations need an access to reach
    BusState &b = busState();
    b.PortAddress = 888;
    b.SpiClkMask = 1;
    b.SpiCsMask = 2;
    b.SpiDinMask = 4;
    b.I2cSclMask = 8;
    b.I2cSdaMask = 16;
    b.BlinkMask = 64;
    b.SpiSelected = true;
    b.SpiDriverCount = 1;
    b.I2cDriverCount = 1;
    b.I2cAddressPattern = "1010000x";
    b.NoOpAddress = "00000000";
    b.NoOpData = "11111111";
    b.TestStreamOn = false;
    b.FontBits = std::string(840, ' ');
}

std::vector<std::string> spiWords(const std::vector<uint8_t> &values)
{
    std::vector<std::string> words;
    std::string bits;
    int prevClk = 1;
    for (uint8_t v : values) {
        const int clk = v & 1, cs = v & 2, din = v & 4;
        if (!cs && clk && !prevClk)
            bits += din ? '1' : '0';
        prevClk = clk;
    }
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
        const int nscl = (v & 8) ? 0 : 1, nsda = (v & 16) ? 0 : 1;
        if (scl && nscl && sda && !nsda) { // START
            out.emplace_back();
            inFrame = true;
            nbits = byte = 0;
        } else if (scl && nscl && !sda && nsda) { // STOP
            inFrame = false;
        } else if (inFrame && !scl && nscl) { // rising clock: sample
            if (nbits < 8)
                byte = byte << 1 | nsda;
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
