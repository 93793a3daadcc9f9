// Labelling SPI words and I2C transaction parts in a run of port writes.
#include "core/capture/trace_annotation.h"

#include "core/registers/hex_text.h"

#include <algorithm>

namespace
{

struct SpiReader {
    explicit SpiReader(std::vector<TraceLabel> &labels) : out(labels) {}
    std::vector<TraceLabel> &out;
    bool csLow = false;
    int bits = 0;
    uint16_t word = 0;
    size_t wordStart = 0;
    size_t frameFirstLabel = 0;
    std::vector<uint16_t> words;

    void labelFrame(bool latched)
    {
        const size_t count = words.size();
        for (size_t i = 0; i < count; ++i) {
            const std::string data = hexText(words[i] >> 8, 2) + " " + hexText(words[i] & 0xFFu, 2);
            TraceLabel &l = out[frameFirstLabel + i];
            l.text = latched ? "SPI " + std::to_string(count - i) + ": " + data : data;
        }
    }
    void step(size_t i, uint8_t prev, uint8_t now)
    {
        const bool low = !(now & Wire::SpiCs);
        if (low && !csLow) {
            bits = 0;
            words.clear();
            frameFirstLabel = out.size();
        }
        if (low && (now & Wire::SpiClk) && !(prev & Wire::SpiClk)) {
            if (bits % 16 == 0) {
                wordStart = i;
                word = 0;
            }
            word = uint16_t(word << 1 | ((now & Wire::SpiDin) ? 1 : 0));
            if (++bits % 16 == 0) {
                words.push_back(word);
                out.push_back({TraceLabel::Spi, wordStart, i, {}});
            }
        }
        if (!low && csLow)
            finish(i, true);
        csLow = low;
    }
    void finish(size_t i, bool latched)
    {
        if (bits % 16)
            out.push_back({TraceLabel::Spi, wordStart, i, std::to_string(bits % 16) + " bits"});
        labelFrame(latched);
        words.clear();
        bits = 0;
    }
};

struct I2cReader {
    explicit I2cReader(std::vector<TraceLabel> &labels) : out(labels) {}
    std::vector<TraceLabel> &out;
    bool active = false;
    int bits = 0;
    uint8_t shift = 0;
    int byteIndex = 0;
    size_t tileStart = 0; // the next item begins here: items of a transaction tile its writes

    void step(size_t i, uint8_t prev, uint8_t now)
    {
        if (!((prev ^ now) & Wire::I2cLines))
            return;
        const bool sclWas = prev & Wire::I2cScl, scl = now & Wire::I2cScl;
        const bool sdaWas = prev & Wire::I2cSda, sda = now & Wire::I2cSda;
        if (sclWas && scl) {
            if (sdaWas && !sda) {
                out.push_back({TraceLabel::I2c, i, i, "START"});
                tileStart = i + 1;
                active = true;
                bits = 0;
                byteIndex = 0;
            } else if (!sdaWas && sda && active) {
                out.push_back({TraceLabel::I2c, std::min(tileStart, i), i, "STOP"});
                active = false;
            }
            return;
        }
        if (sclWas || !scl || !active)
            return;
        if (bits < 8) {
            if (bits == 0)
                shift = 0;
            shift = uint8_t(shift << 1 | (sda ? 1 : 0));
            if (++bits == 8) {
                std::string text;
                if (byteIndex == 0)
                    text = "0x" + hexText(shift >> 1, 2) + ((shift & 1) ? " R" : " W");
                else if (byteIndex == 1)
                    text = "reg " + hexText(shift, 2);
                else
                    text = "data " + hexText(shift, 2);
                out.push_back({TraceLabel::I2c, std::min(tileStart, i), i, text});
                tileStart = i + 1;
            }
            return;
        }
        out.push_back({TraceLabel::I2c, std::min(tileStart, i), i, sda ? "NAK" : "ACK"});
        tileStart = i + 1;
        bits = 0;
        ++byteIndex;
    }
};

} // namespace

std::vector<TraceLabel> annotateCommand(const uint8_t *values, size_t count, uint8_t before, const LineMasks &masks)
{
    std::vector<TraceLabel> spi, i2c;
    SpiReader s(spi);
    I2cReader c(i2c);
    uint8_t prev = wireLevels(before, masks);
    s.csLow = !(prev & Wire::SpiCs);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t now = wireLevels(values[i], masks);
        s.step(i, prev, now);
        c.step(i, prev, now);
        prev = now;
    }
    if (s.csLow && (s.bits || !s.words.empty()))
        s.finish(count ? count - 1 : 0, false);
    spi.insert(spi.end(), i2c.begin(), i2c.end());
    return spi;
}
