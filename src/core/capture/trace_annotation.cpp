// Labelling SPI words and I2C transaction parts in a run of port writes.
#include "core/capture/trace_annotation.h"

#include "core/protocol/i2c_edge_decoder.h"
#include "core/protocol/spi_edge_decoder.h"
#include "core/registers/hex_text.h"

#include <algorithm>

namespace
{

// Takes the SPI edge decoder's events: a label per 16 bits clocked in, named at the latch with
// the chain position that takes the word.
struct SpiLabeller {
    explicit SpiLabeller(std::vector<TraceLabel> &labels) : out(labels) {}
    std::vector<TraceLabel> &out;
    size_t index = 0; // the write being fed
    int bits = 0; // clocked in since chip select fell
    uint16_t word = 0;
    size_t wordStart = 0;
    size_t frameFirstLabel = 0;
    std::vector<uint16_t> words;

    void spiSelect()
    {
        bits = 0;
        words.clear();
        frameFirstLabel = out.size();
    }
    void spiBit(bool one)
    {
        if (bits % 16 == 0) {
            wordStart = index;
            word = 0;
        }
        word = uint16_t(word << 1 | (one ? 1 : 0));
        if (++bits % 16 == 0) {
            words.push_back(word);
            out.push_back({TraceLabel::Spi, wordStart, index, {}});
        }
    }
    void spiLatch() { finish(true); }

    // Leftover bits of an unfinished word, then the frame's words: with their chain position when
    // chip select rose, without it when the writes ran out first.
    void finish(bool latched)
    {
        if (bits % 16)
            out.push_back({TraceLabel::Spi, wordStart, index, std::to_string(bits % 16) + " bits"});
        const size_t count = words.size();
        for (size_t i = 0; i < count; ++i) {
            const std::string data = hexText(words[i] >> 8, 2) + " " + hexText(words[i] & 0xFFu, 2);
            TraceLabel &l = out[frameFirstLabel + i];
            l.text = latched ? "SPI " + std::to_string(count - i) + ": " + data : data;
        }
        words.clear();
        bits = 0;
    }
};

// Takes the I2C edge decoder's events: within a transaction each item begins where the previous
// one ended, so the labels tile the transaction's writes.
struct I2cLabeller {
    explicit I2cLabeller(std::vector<TraceLabel> &labels) : out(labels) {}
    std::vector<TraceLabel> &out;
    size_t index = 0; // the write being fed
    size_t tileStart = 0; // the next item begins here

    void add(std::string text)
    {
        out.push_back({TraceLabel::I2c, std::min(tileStart, index), index, std::move(text)});
        tileStart = index + 1;
    }
    void i2cStart()
    {
        tileStart = index;
        add("START");
    }
    void i2cByte(uint8_t n, uint8_t byte)
    {
        if (n == 0)
            add("0x" + hexText(byte >> 1, 2) + ((byte & 1) ? " R" : " W"));
        else
            add((n == 1 ? "reg " : "data ") + hexText(byte, 2));
    }
    void i2cAck(uint8_t, uint8_t, bool nak) { add(nak ? "NAK" : "ACK"); }
    void i2cStop() { add("STOP"); }
};

} // namespace

std::vector<TraceLabel> annotateCommand(const uint8_t *values, size_t count, uint8_t before, const LineMasks &masks)
{
    std::vector<TraceLabel> spi, i2c;
    SpiLabeller spiLabels(spi);
    I2cLabeller i2cLabels(i2c);
    const uint8_t start = wireLevels(before, masks);
    SpiEdgeDecoder spiEdges(start);
    I2cEdgeDecoder i2cEdges(start);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t now = wireLevels(values[i], masks);
        spiLabels.index = i2cLabels.index = i;
        spiEdges.feed(now, spiLabels);
        i2cEdges.feed(now, i2cLabels);
    }
    if (spiEdges.selected() && (spiLabels.bits || !spiLabels.words.empty())) {
        spiLabels.index = count ? count - 1 : 0;
        spiLabels.finish(false);
    }
    spi.insert(spi.end(), i2c.begin(), i2c.end());
    return spi;
}
