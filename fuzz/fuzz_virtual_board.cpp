// Fuzzes the virtual board: any port values, then one valid SPI frame and one I2C transaction,
// which the chips must take exactly (the decoders resynchronise after any garbage).
#include "core/board/virtual_board.h"
#include "core/chips/chip_image.h"
#include "core/protocol/port_wiring.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The bench's lines; the I2C lines are pulled low while their bit is set.
constexpr uint8_t Clk = PortWiring::SpiClkMask, Din = PortWiring::SpiDinMask;
constexpr uint8_t Scl = PortWiring::I2cSclMask, Sda = PortWiring::I2cSdaMask;
constexpr uint8_t Idle = PortWiring::RestingData;

void spiWord(VirtualBoard &board, uint16_t word)
{
    for (int bit = 15; bit >= 0; --bit) {
        const uint8_t v = (word >> bit) & 1 ? Din : 0;
        board.feed(v);
        board.feed(v | Clk);
        board.feed(v);
    }
}

void i2cByte(VirtualBoard &board, int value)
{
    // Nine clocks: eight data bits, most significant first, then the released acknowledge bit.
    for (int bit = 8; bit >= 0; --bit) {
        const bool one = bit == 0 || ((value >> (bit - 1)) & 1);
        const uint8_t v = uint8_t(Idle | Scl | (one ? 0 : Sda));
        board.feed(v);
        board.feed(uint8_t(v & ~Scl));
        board.feed(v);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static VirtualBoard board;
    board.powerUp();
    board.clock().set(0);
    const int chain = size ? 1 + data[0] % 16 : 2;
    board.setChainLength(chain);
    board.setBusSize(16);

    for (size_t i = 0; i < size; ++i) {
        board.feed(data[i]);
        if (i % 64 == 0)
            board.clock().advance(int64_t(data[i]) * 1'000'000);
    }
    for (int n = 1; n <= chain; ++n)
        (void)renderChip(board.chainChip(n), board.clock().nowNs());
    for (int n = 1; n <= 16; ++n)
        (void)renderChip(board.busChip(n), board.clock().nowNs());
    (void)board.blinkLine();

    // Lines back to idle, then a frame for chip 1 (No-Ops for the chips beyond it) ...
    board.feed(Idle);
    board.feed(0);
    for (int n = chain; n > 1; --n)
        spiWord(board, 0x00FF);
    spiWord(board, 0x2053);
    board.feed(Idle);
    require(board.chainChip(1).registerValue(0x20) == 0x53);

    // ... and a write to the bus chip at 0x52: START, slave byte, register, data, STOP.
    board.feed(Idle | Sda);
    board.feed(Idle | Sda | Scl);
    i2cByte(board, 0xA4);
    i2cByte(board, 0x40);
    i2cByte(board, 0x2A);
    board.feed(Idle | Sda | Scl);
    board.feed(Idle | Sda);
    board.feed(Idle);
    require(board.busChip(3).registerValue(0x40) == 0x2A);
    return 0;
}
