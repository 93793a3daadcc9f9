// A capture replayed into a virtual board: its level changes fed to the chips' edge decoders, the register writes and frame faults found on the way.
#pragma once

#include "core/board/virtual_board.h"
#include "core/protocol/i2c_edge_decoder.h"
#include "core/replay/capture_stream.h"
#include "core/replay/channel_mapping.h"
#include "core/replay/replay_events.h"
#include "core/replay/replay_time.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct ReplaySettings {
    ChannelMapping mapping;
    int chainLength = 0; // 1..16, or 0: taken from the first frame of whole words
    int busSize = 0; // 1..16, or 0: up to the highest chip address that acknowledged a write
    int64_t glitchTicks = 0; // a pulse shorter than this on a mapped line is a fault; 0: none looked for
};

// Where a replay tells what it finds, as it finds it.
class ReplaySink
{
public:
    virtual ~ReplaySink() = default;
    // The chips power up at the capture's first time (nothing is known of them before).
    virtual void replayBegins(int64_t /*time*/) {}
    virtual void replayWrite(const ReplayWrite & /*write*/) {}
    virtual void replayFault(const ReplayFault & /*fault*/) {}
};

// What a replay counted, for its summary.
struct ReplayCounts {
    uint64_t changes = 0; // level changes taken from the capture (of any channel)
    bool anyTime = false;
    int64_t firstTime = 0, lastTime = 0; // of the changes
    uint64_t frames = 0; // LOAD frames (falls of LOAD followed by its rise)
    uint32_t firstWholeFrameBits = 0; // the first frame of whole words, 0 when none
    uint64_t framesOfOtherLength = 0; // frames of a length other than the chain's
    uint64_t noOpWords = 0; // chain words that were No-Op (not listed)
    uint64_t i2cChipTransactions = 0; // transactions to the chips' addresses
    uint64_t writes = 0; // register writes listed
    std::array<uint64_t, FaultKindCount> faults{};
    std::array<uint64_t, 128> otherDevices{}; // transactions per 7-bit address outside the chips'
    uint16_t chipAddressesAnswered = 0; // bit k: chip k + 1 acknowledged its address
    // BLINK: phases of the capture's line, and those in which the virtual chips' BLINK stood at the
    // same level at the phase's middle.
    uint64_t blinkChanges = 0, blinkPhases = 0, blinkPhasesAgreeing = 0;
    int64_t blinkShortestPhase = 0, blinkLongestPhase = 0;
    bool blinkDisagreed = false;
    int64_t firstBlinkDisagreement = 0;
    uint64_t faultCount() const;
};

class CaptureReplay
{
public:
    // Replays a capture of `header`'s channels. `sink` (may be null) is told of every write and fault.
    CaptureReplay(const CaptureHeader &header, const ReplaySettings &settings, ReplaySink *sink = nullptr);
    CaptureReplay(const CaptureReplay &) = delete;
    CaptureReplay &operator=(const CaptureReplay &) = delete;

    // The next changes, in time order as a reader gives them. The changes of the latest time are
    // held until a later time shows they are complete (or flush() or finish()), since a capture
    // lists the changes of one moment in any order.
    void feed(std::span<const LevelChange> changes);
    // Applies the changes held for the latest time now: for a live input that has paused, so a
    // write is told as soon as it has arrived.
    void flush();
    // The capture ended at `endTime` (its last time; the chips' displays are shown as then).
    void finish(int64_t endTime);

    // The lines' levels of one moment directly (Wire:: bits, BLINK as BlinkBit), as though the
    // capture had them at `time` (not earlier than the last): for the bench's own port writes,
    // whatever the mapping.
    void feedLevels(int64_t time, uint8_t levels);

    const VirtualBoard &board() const { return m_board; }
    // The board at the time of the last change applied (or the end, after finish()).
    int64_t now() const { return m_now; }
    const ReplayCounts &counts() const { return m_counts; }
    const TickClock &clock() const { return m_clock; }
    const ChannelMapping &mapping() const { return m_settings.mapping; }
    // The chain length in use: given, or taken from the frames (see chainLengthFound()).
    int chainLength() const { return m_board.chainLength(); }
    bool chainLengthGiven() const { return m_settings.chainLength > 0; }
    bool chainLengthFound() const { return m_chainFound; }
    // The I2C chips in use: given, or up to the highest that answered (0 when none did).
    int busSize() const { return m_settings.busSize > 0 ? m_settings.busSize : m_busSeen; }
    // Whether the capture held chain frames or chip transactions at all.
    bool sawChain() const { return m_counts.frames > 0; }
    bool sawBus() const { return m_counts.i2cChipTransactions > 0; }

    // Wire bit of BLINK in the levels this class keeps.
    static constexpr uint8_t BlinkBit = 1 << 5;

private:
    struct I2cWatch; // the I2C edge decoder's events, for the faults
    friend struct I2cWatch;

    void begin(int64_t time);
    void apply(int64_t time, uint8_t levels);
    void endFrame(int64_t time);
    void fault(ReplayFault f);
    void listChainWrites(int64_t time);
    void listBusWrite(int64_t time);
    void watchBlink(int64_t time, bool high);

    ReplaySettings m_settings;
    ReplaySink *m_sink;
    TickClock m_clock;
    VirtualBoard m_board;
    ReplayCounts m_counts;
    // Each channel's role bit in the levels (0: not mapped), and which roles fall back high when released.
    std::vector<uint8_t> m_bitOfChannel;
    uint8_t m_invert = 0; // LOAD taken active high
    uint8_t m_releasedHigh = 0;

    bool m_begun = false;
    bool m_pending = false;
    int64_t m_pendingTime = 0;
    uint8_t m_pendingLevels = 0; // the levels the latest time brings, applied or not
    uint8_t m_levels = 0; // the levels applied
    int64_t m_now = 0;

    std::array<int64_t, 6> m_lastChange{};
    std::array<bool, 6> m_changed{};

    uint32_t m_frameBits = 0;
    bool m_inFrame = false;
    bool m_chainFound = false;
    std::array<std::array<uint8_t, 16>, 2> m_fontPointers{}; // per chain chip and bus chip

    I2cEdgeDecoder m_i2c;
    int m_i2cBitsBefore = 0;
    bool m_i2cWasOpen = false;
    bool m_txChip = false, m_txRead = false, m_txAddressAcked = false;
    bool m_txNacked = false; // a byte of it was not acknowledged, or cut short: told already
    uint8_t m_txAddress = 0;
    int m_txBytes = 0; // bytes acknowledged or not in the transaction, the address byte included
    int m_busSeen = 0;

    bool m_blinkKnown = false;
    bool m_blinkLevel = true;
    int64_t m_blinkSince = 0;
};
