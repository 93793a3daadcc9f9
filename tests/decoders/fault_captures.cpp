// Records small VCD captures of line sequences the bench never sends, through the bench's own
// recorder, for the decoders' warnings: frames a controller of the user's could send.
// Usage: fault_captures NAME FILE (NAME as listed by running it without arguments)
#include "core/capture/vcd_recorder.h"
#include "core/protocol/port_wiring.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Builds the port values that put the lines at given levels, one write a microsecond.
class Lines
{
public:
    // Keeps a reference only, so the recorder has to outlive this object and be open and begun
    // before the first write.
    explicit Lines(VcdRecorder &recorder) : m_recorder(recorder) {}

    // Each call records one port byte holding all five levels, so lines that differ from the
    // previous call change at the same instant.
    void set(bool clk, bool cs, bool din, bool scl, bool sda)
    {
        using namespace PortWiring;
        // The I2C lines go through the transistor stage: a set bit pulls the line low.
        const uint8_t value = uint8_t((clk ? SpiClkMask : 0) | (cs ? SpiCsMask : 0) | (din ? SpiDinMask : 0)
                                      | (scl ? 0 : I2cSclMask) | (sda ? 0 : I2cSdaMask));
        // Time advances before the write, so the first one lands at 1000, clear of the resting
        // value main() records at 0, and no two writes share a time.
        m_time += 1000;
        m_recorder.record(m_time, value, true);
    }

    // SPI: chip select low, the bits clocked in on rising edges, chip select high.
    void spiFrame(const std::vector<int> &bits)
    {
        set(false, false, false, true, true);
        // Three writes a bit: data settles with the clock low, the clock rises, then falls with
        // the data held. A 24-bit frame is 1 + 72 + 1 = 74 writes; an empty vector leaves just the
        // two chip select writes.
        for (const int bit : bits) {
            set(false, false, bit != 0, true, true);
            set(true, false, bit != 0, true, true);
            set(false, false, bit != 0, true, true);
        }
        set(false, true, false, true, true);
    }
    // Appends the low `bits` bits, highest first, without clearing `out`, so successive calls
    // build one longer frame. 0xAA with 8 bits gives 1 0 1 0 1 0 1 0.
    void spiWord(unsigned word, int bits, std::vector<int> &out)
    {
        for (int i = bits - 1; i >= 0; --i)
            out.push_back(int(word >> i) & 1);
    }

    // I2C, SDA changing only while SCL is low.
    void i2cStart()
    {
        setI2c(true, true);
        setI2c(true, false);
        // SDA falling while SCL is high is the START; SCL then goes low so that i2cBit() may
        // change SDA.
        setI2c(false, false);
    }
    // Expects SCL low on entry and leaves it low. SDA moves in the first write only, since a
    // change with SCL high would read as a START or STOP.
    void i2cBit(bool bit)
    {
        setI2c(false, bit);
        setI2c(true, bit);
        setI2c(false, bit);
    }
    // Eight bits, then the acknowledge clock with SDA low (acknowledged) or left high.
    void i2cByte(unsigned byte, bool acknowledged)
    {
        for (int i = 7; i >= 0; --i)
            i2cBit((byte >> i) & 1);
        i2cBit(!acknowledged);
    }
    void i2cStop()
    {
        // SDA has to be low before SCL rises, or there is no rising edge to make the STOP. After
        // an unacknowledged byte it is still high, so this write pulls it down.
        setI2c(false, false);
        setI2c(true, false);
        setI2c(true, true);
    }

private:
    // Chip select stays high and the SPI clock low, so I2C traffic makes no SPI frame.
    void setI2c(bool scl, bool sda) { set(false, true, false, scl, sda); }

    VcdRecorder &m_recorder;
    int64_t m_time = 0;
};

struct Capture {
    const char *name;
    const char *what;
    std::function<void(Lines &)> send;
};

// The list is built on the first call and lives until exit, so main() can keep a pointer to an
// entry.
const std::vector<Capture> &captures()
{
    static const std::vector<Capture> all = {
        {"spi-24-bits", "one SPI frame of 24 bits: 0xAA, then Digit 0 Plane 0 = 0x53",
         [](Lines &l) {
             std::vector<int> bits;
             l.spiWord(0xAA, 8, bits);
             // The high byte 0x20 is the register and the low byte 0x53 its data; with the 8 bits
             // before it the frame is one and a half words long.
             l.spiWord(0x2053, 16, bits);
             l.spiFrame(bits);
         }},
        {"spi-unknown-register", "one SPI frame of one word to register 0x06, which the chips lack",
         [](Lines &l) {
             std::vector<int> bits;
             l.spiWord(0x0612, 16, bits);
             l.spiFrame(bits);
         }},
        {"spi-17-words", "a frame of 17 words, one more than the longest chain: Digit 0 Plane 0 = 0x41 to 0x51",
         [](Lines &l) {
             std::vector<int> bits;
             // k runs from 0 to 16, so the words are 0x2041 to 0x2051: 272 bits under one chip
             // select.
             for (unsigned k = 0; k < 17; ++k)
                 l.spiWord(0x2041 + k, 16, bits);
             l.spiFrame(bits);
         }},
        {"spi-empty-frame", "a frame of one word (Digit 0 Plane 0 = 0x53), then chip select pulsed with no bit",
         [](Lines &l) {
             std::vector<int> bits;
             l.spiWord(0x2053, 16, bits);
             l.spiFrame(bits);
             l.spiFrame({});
         }},
        {"i2c-nack-data", "a write to 0x50 whose data byte is not acknowledged",
         [](Lines &l) {
             l.i2cStart();
             // The 7-bit address sits above the direction bit: 0x50 << 1 is 0xA0, whose low bit 0
             // means write.
             l.i2cByte(0x50 << 1, true);
             l.i2cByte(0x20, true);
             l.i2cByte(0x53, false);
             l.i2cStop();
         }},
        {"i2c-read", "a read at 0x51: the address acknowledged, one byte read",
         [](Lines &l) {
             l.i2cStart();
             // The shift binds tighter than the OR, giving 0xA3: address 0x51 with the read bit
             // set.
             l.i2cByte(0x51 << 1 | 1, true);
             // 0xFF leaves SDA high for all eight bits, and the high ninth bit is how a controller
             // ends a read.
             l.i2cByte(0xFF, false);
             l.i2cStop();
         }},
        {"i2c-nack", "a write to 0x52 that no chip acknowledges",
         [](Lines &l) {
             l.i2cStart();
             l.i2cByte(0x52 << 1, false);
             l.i2cStop();
         }},
        {"i2c-short-write", "a write to 0x50 of the register address alone",
         [](Lines &l) {
             l.i2cStart();
             l.i2cByte(0x50 << 1, true);
             l.i2cByte(0x20, true);
             l.i2cStop();
         }},
        {"i2c-long-write", "a write to 0x51 of three bytes: Digit 0 Plane 0 = 0x53, then 0x54",
         [](Lines &l) {
             l.i2cStart();
             l.i2cByte(0x51 << 1, true);
             l.i2cByte(0x20, true);
             l.i2cByte(0x53, true);
             l.i2cByte(0x54, true);
             l.i2cStop();
         }},
        {"i2c-unknown-register", "a write to 0x53 of register 0x06 = 0x12",
         [](Lines &l) {
             l.i2cStart();
             l.i2cByte(0x53 << 1, true);
             l.i2cByte(0x06, true);
             l.i2cByte(0x12, true);
             l.i2cStop();
         }},
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    const Capture *chosen = nullptr;
    for (const Capture &c : captures())
        if (argc == 3 && std::strcmp(argv[1], c.name) == 0)
            chosen = &c;
    // A wrong argument count and an unknown name both end here, with status 2; file errors return
    // 1. Past this point argv[2] exists.
    if (!chosen) {
        std::fprintf(stderr, "usage: %s NAME FILE\n", argv[0]);
        for (const Capture &c : captures())
            std::fprintf(stderr, "  %-22s %s\n", c.name, c.what);
        return 2;
    }
    VcdRecorder recorder;
    std::string error;
    if (!recorder.open(argv[2], LineMasks{}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    recorder.begin(0, PortWiring::RestingData, true);
    Lines lines(recorder);
    chosen->send(lines);
    // Errors may surface only on finishing, so the result decides the exit status.
    if (!recorder.finish(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
