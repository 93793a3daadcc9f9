// Fuzzes the framed base: any port values with burst marks among them, then one register write
// on each bus, whose frames must arrive exactly and alone (the edge decoders resynchronise after
// any garbage, and nothing is held back or added).
#include "core/bus/bus.h"
#include "core/ports/framed_backend.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Checks each frame it is given and keeps the last ones.
class CheckingFrames final : public FramedBackend
{
public:
    std::string describe() const override { return "fuzz"; }
    std::vector<BusFrame> frames;

protected:
    void sendFrames(std::span<const BusFrame> sent) override
    {
        require(!sent.empty() && sent.size() <= 16);
        for (const BusFrame &f : sent) {
            require(f.size <= BusFrame::MaxBytes && f.address < 0x80);
            frames.push_back(f);
        }
    }
    bool readBlinkLine() override { return true; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bus bus;
    loadBusDefaults(bus.state());
    auto backend = std::make_unique<CheckingFrames>();
    CheckingFrames &frames = *backend;
    bus.chooser().installBackend(Lpt1Address, std::move(backend));

    // Values with the top bit set stand for burst marks (begin, or end when bit 6 is set too) and
    // BLINK reads; the others are port writes.
    int open = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t v = data[i];
        if (v < 0x80)
            bus.DlPortWritePortUchar(Lpt1Address, v);
        else if (v == 0x80)
            (void)bus.DlPortReadPortUshort(Lpt1Address + 1);
        else if (v & 0x40) {
            if (open > 0) {
                bus.endBurst(Lpt1Address);
                --open;
            }
        } else {
            bus.beginBurst(Lpt1Address);
            ++open;
        }
    }
    while (open-- > 0)
        bus.endBurst(Lpt1Address);

    // Lines back to idle, ending whatever the garbage left open: chip select low, the I²C lines
    // pulled low, the clock released, then chip select and the data line rise together (a latch
    // and a STOP). Nothing is held after that, and each register write is exactly its frames.
    for (const uint8_t v : {0x18, 0x10, 0x02})
        bus.DlPortWritePortUchar(Lpt1Address, v);
    frames.frames.clear();
    BusState &s = bus.state();
    s.SpiSelected = true;
    s.SpiDriverCount = s.I2cDriverCount = 2;
    bus.WriteDriverRegister("00100000", "01010011", 1, false);
    require(frames.frames.size() == 1 && frames.frames[0].kind == BusFrame::Kind::Spi && frames.frames[0].size == 4);
    const uint8_t chain[] = {0x00, 0xFF, 0x20, 0x53};
    for (int i = 0; i < 4; ++i)
        require(frames.frames[0].bytes[size_t(i)] == chain[i]);
    s.SpiSelected = false;
    bus.WriteDriverRegister("01000000", "00101010", 2, false);
    require(frames.frames.size() == 2);
    const BusFrame &t = frames.frames[1];
    require(t.kind == BusFrame::Kind::I2c && t.address == 0x51 && !t.read && t.size == 2 && t.bytes[0] == 0x40
            && t.bytes[1] == 0x2A);
    return 0;
}
