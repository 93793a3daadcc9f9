// The virtual board: a KLD7140 chain and a KLD7141 bus fed by port values, with their shared BLINK line.
#pragma once

#include "core/board/virtual_clock.h"
#include "core/capture/vcd_recorder.h"
#include "core/chips/led_chip.h"
#include "core/ports/simulated/backend.h"
#include "core/protocol/i2c_bus_decoder.h"
#include "core/protocol/port_wiring.h"
#include "core/protocol/spi_chain_decoder.h"
#include "core/protocol/wire_levels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Both chip types sit on the board at once, as they can on the real lines: every port value goes
// to the chain decoder and to the bus decoder. The chain has 1..16 chips (position 1 is wired to
// the port); the bus has 1..16 chips at slave addresses 0x50 upwards. A frame written for a longer
// chain than the board has loses its first words off the end; one written for a shorter chain
// leaves the chips beyond it holding the words shifted through, as real chips would.
// As the simulated port's pacer, it makes that port wait for a recording's disk.
class VirtualBoard final : public WritePacer
{
public:
    static constexpr int MaxChips = 16;
    static constexpr int DefaultChainLength = 2;
    static constexpr int DefaultBusSize = 2;

    VirtualBoard();

    // One data-register write. No allocation; constant work except at a chip-select rise (one
    // register write per chain chip) and at the end of a transaction (one register write).
    void feed(uint8_t portValue)
    {
        if (m_recorder)
            record(portValue);
        m_portValue = portValue;
        step(m_wires[portValue], m_levels);
    }
    // A run of writes made one after the other (the lines' levels stay in a register throughout).
    void feed(std::span<const uint8_t> portValues)
    {
        if (m_recorder) {
            for (const uint8_t v : portValues)
                feed(v);
            return;
        }
        if (portValues.empty())
            return;
        uint8_t levels = m_levels;
        for (const uint8_t v : portValues)
            step(m_wires[v], levels);
        m_levels = levels;
        m_portValue = portValues.back();
    }

    // The lines' levels themselves (Wire::), as a logic analyser sees them on the chips' pins: no
    // port value and no transistor stage. The replay of a capture feeds the board this way.
    void feedLevels(uint8_t levels) { step(uint8_t(levels & (Wire::SpiLines | Wire::I2cLines)), m_levels); }

    // Clamped to 1..16. Chips keep their registers; chips dropped from the end and added back
    // come back as they were.
    void setChainLength(int chips);
    void setBusSize(int chips);
    int chainLength() const { return m_chainLength; }
    int busSize() const { return m_busSize; }
    // Which port bits drive which lines (the bench's wiring unless changed).
    void setLineMasks(const LineMasks &masks);
    const LineMasks &lineMasks() const { return m_masks; }

    // Power-up of every chip and both decoders at the clock's time; sizes, masks and clock stay.
    void powerUp();

    // Chain chip at `position` 1..16 and bus chip `index` 1..16 (slave 0x50 + index - 1); other
    // numbers are clamped into range.
    const LedChip &chainChip(int position) const { return m_chainChips[slot(position)]; }
    const LedChip &busChip(int index) const { return m_busChips[slot(index)]; }
    // The chip a driver number addresses in either mode.
    const LedChip &chip(bool spi, int driver) const { return spi ? chainChip(driver) : busChip(driver); }
    // Every chip's state taken from elsewhere (a replay's chips at a moment, for its displays);
    // sizes, decoders, clock and lines stay as they are.
    void setChips(const std::array<LedChip, MaxChips> &chain, const std::array<LedChip, MaxChips> &bus)
    {
        m_chainChips = chain;
        m_busChips = bus;
    }

    // The wired-AND BLINK line: low while any chip of the chain or the bus pulls it low.
    bool blinkLine(int64_t nowNs) const;
    bool blinkLine() const { return blinkLine(m_clock.nowNs()); }
    // The first time after `nowNs` at which a chip on the board turns its blink phase (the plane
    // its display shows, and maybe the BLINK line); LedChip::NeverNs while none blinks. Until
    // then, with no port write, nothing the board shows changes.
    int64_t nextBlinkChangeNs(int64_t nowNs) const;

    VirtualClock &clock() { return m_clock; }
    const VirtualClock &clock() const { return m_clock; }

    // Recording: every fed value with its time and the BLINK level goes to `recorder` until
    // stopRecording(). Opens `path` first (replacing a file there, or with `replace` false refusing
    // it) and takes time 0 after, so the time opening takes is not part of the recording. False
    // (and `error`) when the recording cannot start. Beside it goes the PulseView setup that opens
    // it decoded (pulseview_setup.h; the chain's decoder told the chain length now), under the same
    // rule — and, with `replaceOtherSetup` false, a setup there that the bench did not write is kept
    // (a program that asked only about the recording replaces no other file). Where the setup is
    // not written the recording goes on, and `setupProblem` says why.
    bool startRecording(VcdRecorder &recorder, const std::string &path, std::string *error = nullptr,
                        bool replace = true, std::string *setupProblem = nullptr, bool replaceOtherSetup = true);
    // The same with a recorder its owner has opened already (to a stream, which has no setup
    // beside it): time 0 is now.
    void startRecording(VcdRecorder &recorder);
    // Detaches the recorder (its owner finishes the file), after a last look at BLINK.
    void stopRecording();
    bool isRecording() const { return m_recorder != nullptr; }
    // Records a sample if BLINK has changed since the last one, so idle blinking shows in the
    // recording (call it from a timer while recording).
    void sampleBlink();
    // The simulated port's wait before a write: for room in the recording, if there is one.
    void waitForRoom() override
    {
        if (m_recorder)
            m_recorder->waitForRoom();
    }
    void waitForRoomFor(size_t writes) override
    {
        if (m_recorder)
            for (size_t i = 0; i < writes; ++i)
                m_recorder->waitForRoom();
    }

    const I2cBusDecoder &busDecoder() const { return m_bus; }
    // The chain's shift registers: each chip's word as the last latch took it.
    const SpiChainDecoder &chainDecoder() const { return m_chain; }
    // Chip-select rises seen, and bus register writes that reached a chip on the board.
    uint64_t chainLatches() const { return m_latches; }
    uint64_t busWrites() const { return m_busWrites; }
    uint64_t unansweredBusWrites() const { return m_unanswered; }

private:
    static size_t slot(int number) { return size_t(number < 1 ? 0 : number > MaxChips ? MaxChips - 1 : number - 1); }
    // The lines move from `levels` to `next` (and `levels` follows). Each decoder is fed the
    // writes that move its own lines: the others change nothing it reads.
    void step(uint8_t next, uint8_t &levels)
    {
        const uint8_t changed = uint8_t(next ^ levels);
        levels = next;
        if ((changed & Wire::SpiLines) && m_chain.feed(next))
            latchChain();
        if ((changed & Wire::I2cLines) && m_bus.feed(next))
            applyBusWrite();
    }
    void latchChain();
    void applyBusWrite();
    void record(uint8_t portValue);

    WireTable m_wires;
    LineMasks m_masks;
    SpiChainDecoder m_chain;
    I2cBusDecoder m_bus;
    std::array<LedChip, MaxChips> m_chainChips{};
    std::array<LedChip, MaxChips> m_busChips{};
    int m_chainLength = DefaultChainLength;
    int m_busSize = DefaultBusSize;
    uint8_t m_portValue = 0;
    uint8_t m_levels = Wire::Idle; // the lines as m_portValue sets them
    VirtualClock m_clock;
    VcdRecorder *m_recorder = nullptr;
    bool m_recordedBlink = true; // the BLINK level of the last sample recorded
    uint64_t m_latches = 0;
    uint64_t m_busWrites = 0;
    uint64_t m_unanswered = 0;
};
