// Fuzzes the replay: any level changes of the six lines, any settings; the writes it tells stay
// in order and in range, and after the garbage a good frame and a good I2C write land exactly.
#include "core/protocol/wire_levels.h"
#include "core/replay/capture_replay.h"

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

struct Checks final : ReplaySink {
    int64_t lastTime = INT64_MIN;
    std::vector<ReplayWrite> writes;
    void replayWrite(const ReplayWrite &w) override
    {
        require(w.time >= lastTime);
        require(w.chip >= 1 && w.chip <= 16);
        lastTime = w.time;
        writes.push_back(w);
    }
    void replayFault(const ReplayFault &f) override { require(int(f.kind) < FaultKindCount); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    CaptureHeader header;
    header.unit = {1, 1'000'000};
    header.channels.resize(7); // one more than the lines: a channel mapped to nothing
    ChannelMapping mapping;
    for (Role r : AllRoles)
        mapping.channel[size_t(r)] = uint32_t(r); // the roles in Role order, channel for channel
    ReplaySettings settings;
    settings.mapping = mapping;
    settings.chainLength = data[0] % 17; // 0: taken from the frames
    settings.busSize = data[0] % 17;
    settings.glitchTicks = data[1] & 3;
    Checks checks;
    CaptureReplay replay(header, settings, &checks);

    // Role order (clk, din, load, scl, sda, blink) to the levels' bits (clk, load, din, scl, sda, blink).
    static constexpr uint32_t BitOfRole[6] = {0, 2, 1, 3, 4, 5};
    std::vector<LevelChange> changes;
    int64_t time = 0;
    for (size_t i = 2; i < size; ++i) {
        const uint8_t b = data[i];
        time += b >> 5;
        const uint32_t channel = b % 7;
        const Level level = Level((b >> 3) & 3);
        changes.push_back({time, channel, level});
        if (b == 0xFF || changes.size() == 64) { // a read's worth, sometimes a pause on a live input
            replay.feed(changes);
            changes.clear();
            if (b == 0xFF)
                replay.flush();
        }
    }
    replay.feed(changes);
    changes.clear();

    // Whatever the garbage left (x and z above leave the lines where they were, so every line is
    // set), the lines come to rest, then a frame puts 'A' in chip 1 and a write 'B' in the I2C chip
    // at 0x50.
    auto put = [&](uint8_t next) {
        ++time;
        for (uint32_t r = 0; r < 6; ++r)
            changes.push_back({time, r, (next >> BitOfRole[r]) & 1 ? Level::High : Level::Low});
    };
    const uint8_t spiIdle = Wire::SpiCs | CaptureReplay::BlinkBit;
    put(uint8_t(spiIdle | Wire::I2cSda)); // SCL low: nothing on the bus ends here
    put(uint8_t(spiIdle | Wire::I2cScl)); // SCL high, SDA low
    put(uint8_t(spiIdle | Wire::I2cLines)); // SDA rises with SCL high: a STOP, or nothing
    replay.feed(changes);
    changes.clear();
    const int chain = replay.chainLength();
    const uint8_t selected = Wire::I2cLines | CaptureReplay::BlinkBit;
    put(selected);
    for (int w = 0; w < chain; ++w) {
        const uint16_t word = w == chain - 1 ? 0x2041 : 0x0000;
        for (int i = 15; i >= 0; --i) {
            const uint8_t din = (word >> i) & 1 ? Wire::SpiDin : 0;
            put(uint8_t(selected | din));
            put(uint8_t(selected | din | Wire::SpiClk));
        }
    }
    put(selected);
    put(uint8_t(spiIdle | Wire::I2cLines));
    // START, 0x50 writing, register 0x20, 'B' (each byte acknowledged), STOP.
    put(uint8_t(spiIdle | Wire::I2cScl));
    put(spiIdle);
    for (const uint8_t byte : {uint8_t(0xA0), uint8_t(0x20), uint8_t(0x42)})
        for (int bit = 8; bit >= 0; --bit) {
            const uint8_t sda = bit > 0 && ((byte >> (bit - 1)) & 1) ? Wire::I2cSda : 0;
            put(uint8_t(spiIdle | sda));
            put(uint8_t(spiIdle | sda | Wire::I2cScl));
            put(uint8_t(spiIdle | sda));
        }
    put(spiIdle);
    put(uint8_t(spiIdle | Wire::I2cScl));
    put(uint8_t(spiIdle | Wire::I2cLines));
    replay.feed(changes);
    replay.finish(time + 1);
    require(replay.board().chainChip(1).digitCode(0, 0) == 0x41);
    require(replay.board().busChip(1).digitCode(0, 0) == 0x42);
    require(!checks.writes.empty() && checks.writes.back().bus == ChipGroup::I2c && checks.writes.back().data == 0x42);
    return 0;
}
