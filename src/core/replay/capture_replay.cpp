// Feeding a capture's level changes to the virtual board moment by moment, and watching the frames for faults.
#include "core/replay/capture_replay.h"

#include "core/protocol/port_wiring.h"
#include "core/protocol/wire_levels.h"
#include "core/registers/register_map.h"
#include "core/registers/register_words.h"

#include <algorithm>
#include <limits>

namespace
{
// The level bit each role drives, in the order of Role.
constexpr std::array<uint8_t, RoleCount> RoleBits{Wire::SpiClk, Wire::SpiDin, Wire::SpiCs,
                                                  Wire::I2cScl, Wire::I2cSda, CaptureReplay::BlinkBit};

// Finds the role by searching RoleBits, so the table stays the one place that pairs roles with
// level bits.
Role roleOfBit(int bit)
{
    for (Role r : AllRoles)
        if (RoleBits[size_t(r)] == (1u << bit))
            return r;
    return Role::Blink;
}

// The chips answer to sixteen consecutive 7-bit addresses, the first being I2cFirstSlave.
constexpr bool isChipAddress(uint8_t address)
{
    return address >= PortWiring::I2cFirstSlave && address < PortWiring::I2cFirstSlave + 16;
}

// The levels assumed before the capture says anything; a line that is not mapped stays at its
// resting level when fed through feed().
constexpr uint8_t RestingLevels = Wire::Idle | CaptureReplay::BlinkBit;
} // namespace

// Traffic to other devices is normal on a shared bus, so it is left out of the sum although it is
// counted and reported like a fault.
uint64_t ReplayCounts::faultCount() const
{
    uint64_t n = 0;
    for (size_t k = 0; k < faults.size(); ++k)
        if (FaultKind(k) != FaultKind::I2cOtherDevice)
            n += faults[k];
    return n;
}

// The analyser's own I2C edge decoder reports here; the board's decoder makes the writes. A STOP or
// a repeated START always follows one rising clock that the decoder counts as a byte's first bit
// (the data line is changed with the clock high after it), so a byte is cut short only when more
// bits than that one came before.
struct CaptureReplay::I2cWatch {
    // The watch lives for a single feed of the decoder; what must last through a transaction is
    // kept in the replay's m_tx fields.
    CaptureReplay &r;
    int64_t time;

    // A write transaction to a chip ends (STOP, or a repeated START): its length is told where the
    // chip would not take it as one register write.
    void endWrite()
    {
        // m_txBytes includes the address byte, so 3 means address, register and data. The fault
        // gives the bytes after the address: 2 received are told as 1. Reads, an unanswered
        // address and a write already marked by another fault are passed over.
        if (r.m_txChip && !r.m_txRead && r.m_txAddressAcked && !r.m_txNacked && r.m_txBytes != 3)
            r.fault({time, FaultKind::I2cWriteLength, 0, 0, r.m_txAddress, uint32_t(r.m_txBytes - 1), 0});
        r.m_txChip = r.m_txRead = r.m_txAddressAcked = r.m_txNacked = false;
        r.m_txBytes = 0;
    }
    void i2cStart()
    {
        // Uses the decoder's state saved before this feed. With 4 bits counted, the last belongs
        // to the START itself, so 3 are told.
        if (r.m_i2cWasOpen && r.m_i2cBitsBefore > 1) {
            r.fault({time, FaultKind::I2cStartInByte, 0, 0, 0, uint32_t(r.m_i2cBitsBefore - 1), 0});
            r.m_txNacked = true; // the byte cut short is the fault told, not the length
        }
        // A repeated START ends the write before it, which has to be judged before its fields are
        // cleared.
        if (r.m_i2cWasOpen)
            endWrite();
        r.m_txChip = r.m_txRead = r.m_txAddressAcked = r.m_txNacked = false;
        r.m_txBytes = 0;
    }
    // A byte is judged together with its acknowledge, in i2cAck().
    void i2cByte(uint8_t, uint8_t) {}
    void i2cAck(uint8_t index, uint8_t byte, bool nak)
    {
        // The count includes the byte at this index and stops at 255, so a long transaction cannot
        // wrap round to a valid length.
        r.m_txBytes = index < 255 ? index + 1 : 255;
        // The first byte holds the 7-bit address above the read bit.
        if (index == 0) {
            r.m_txAddress = uint8_t(byte >> 1);
            r.m_txRead = byte & 1;
            r.m_txChip = isChipAddress(r.m_txAddress);
            r.m_txAddressAcked = !nak;
            // With m_txChip false the rest of this transaction is ignored, and endWrite() tells
            // nothing about its length.
            if (!r.m_txChip) {
                ++r.m_counts.otherDevices[r.m_txAddress];
                r.fault({time, FaultKind::I2cOtherDevice, 0, 0, r.m_txAddress, 0, 0});
                return;
            }
            ++r.m_counts.i2cChipTransactions;
            // One bit for each chip: an answer from I2cFirstSlave + 2 sets bit 2.
            if (!nak)
                r.m_counts.chipAddressesAnswered |= uint16_t(1u << (r.m_txAddress - PortWiring::I2cFirstSlave));
            if (r.m_txRead)
                r.fault({time, FaultKind::I2cRead, 0, 0, r.m_txAddress, 0, 0});
            if (nak)
                r.fault({time, FaultKind::I2cNack, 0, 0, r.m_txAddress, 0, 0});
            return;
        }
        // Bytes to other devices and bytes read back are no register writes; a read was already
        // told at its address.
        if (!r.m_txChip || r.m_txRead)
            return;
        // If the address was not acknowledged, that was told at index 0, and the bytes after it
        // are not told again. Setting m_txNacked keeps endWrite() from adding a length fault to
        // this one.
        if (nak && r.m_txAddressAcked) {
            r.fault({time, FaultKind::I2cNack, 0, 0, r.m_txAddress, index, 0});
            r.m_txNacked = true;
        }
        // The write is complete: a chip beyond those in use so far joins the bus before the board
        // takes the write.
        const int chip = r.m_txAddress - PortWiring::I2cFirstSlave + 1;
        // Index 2 is the data byte, after address and register. The bus only ever grows here: a
        // write to I2cFirstSlave + 3 makes it four chips long, and a later one to the first chip
        // leaves it so. A size given in the settings is not touched.
        if (index == 2 && r.m_settings.busSize == 0 && chip > r.m_busSeen) {
            r.m_busSeen = chip;
            r.m_board.setBusSize(chip);
        }
    }
    void i2cStop()
    {
        // Has to come before endWrite(), so that a byte cut short is told as that and not as a
        // wrong length too.
        if (r.m_i2cBitsBefore > 1) {
            r.fault({time, FaultKind::I2cStopInByte, 0, 0, r.m_txAddress, uint32_t(r.m_i2cBitsBefore - 1), 0});
            r.m_txNacked = true;
        }
        endWrite();
    }
};

// Prepares the tables and the board, but does not power it up: that waits in begin() for the first
// change, whose time starts the board's clock.
CaptureReplay::CaptureReplay(const CaptureHeader &header, const ReplaySettings &settings, ReplaySink *sink)
    : m_settings(settings), m_sink(sink), m_clock(header.unit)
{
    // Works on the replay's own copy of the settings, so the caller's mapping stays as it was.
    ChannelMapping &m = m_settings.mapping;
    // A set of lines is replayed whole or not at all.
    if (!m.spi())
        m.channel[size_t(Role::Clk)] = m.channel[size_t(Role::Din)] = m.channel[size_t(Role::Load)] =
            ChannelMapping::None;
    if (!m.i2c())
        m.channel[size_t(Role::Scl)] = m.channel[size_t(Role::Sda)] = ChannelMapping::None;
    // Gives each channel the level bits it drives, 0 for a channel without a role. Bits are added
    // rather than assigned, so one channel may serve several roles.
    m_bitOfChannel.assign(header.channels.size(), 0);
    for (Role r : AllRoles)
        if (m.has(r) && m.of(r) < m_bitOfChannel.size())
            m_bitOfChannel[m.of(r)] |= RoleBits[size_t(r)];
    // Inside the replay a low SpiCs means selected, so an active-high LOAD is turned over on its
    // way in.
    m_invert = m.loadActiveHigh ? Wire::SpiCs : 0;
    // Open-drain lines float high on their pull-ups when released; the others keep their level.
    m_releasedHigh = Wire::I2cScl | Wire::I2cSda | BlinkBit;
    // Both start alike, so the first moment shows as changed only the lines that differ from rest.
    m_levels = m_pendingLevels = RestingLevels;
    // A length of 0 asks for it to be found; the board starts with one chip until endFrame() or
    // the I2C watch learns more.
    m_board.setChainLength(settings.chainLength > 0 ? settings.chainLength : 1);
    m_board.setBusSize(settings.busSize > 0 ? settings.busSize : 1);
    for (auto &pointers : m_fontPointers)
        pointers.fill(Reg::FontPointerFirst);
}

// Runs once, at the first change. The clock is set before the power-up so that the board starts at
// the capture's time, and the sink hears of the beginning before any write or fault.
void CaptureReplay::begin(int64_t time)
{
    m_begun = true;
    m_counts.anyTime = true;
    m_counts.firstTime = m_counts.lastTime = time;
    m_pendingTime = m_now = time;
    m_board.clock().set(m_clock.ns(time));
    m_board.powerUp();
    if (m_sink)
        m_sink->replayBegins(time);
}

void CaptureReplay::feed(std::span<const LevelChange> changes)
{
    for (const LevelChange &c : changes) {
        if (!m_begun)
            begin(c.time);
        ++m_counts.changes;
        // Changes at the same time are gathered and applied as one step when a later time arrives.
        // With changes at 100, 100 and 105, the two at 100 are applied together on reaching 105.
        // The last moment stays pending, because the next block may still add to it.
        if (c.time > m_pendingTime) {
            if (m_pending)
                apply(m_pendingTime, m_pendingLevels);
            m_pending = false;
            m_pendingTime = c.time;
        }
        const uint8_t bit = c.channel < m_bitOfChannel.size() ? m_bitOfChannel[c.channel] : 0;
        // A channel without a role still counts as a change and still moves the time on.
        if (!bit)
            continue;
        uint8_t level;
        switch (c.level) {
        case Level::Low:
            level = 0;
            break;
        case Level::High:
            level = bit;
            break;
        case Level::Released:
            // Only lines with a pull-up go high when released; the others keep the level they had.
            if (!(m_releasedHigh & bit))
                continue;
            level = bit;
            break;
        default: // unknown: the line keeps its level
            continue;
        }
        // For an active-high LOAD, a high level becomes a low SpiCs, so the code after this sees
        // one polarity.
        level ^= uint8_t(m_invert & bit);
        // Replaces only this channel's bits; the other lines keep what is pending or was last
        // seen.
        m_pendingLevels = uint8_t((m_pendingLevels & ~bit) | level);
        m_pending = true;
    }
    if (m_begun)
        m_counts.lastTime = std::max(m_counts.lastTime, m_pendingTime);
}

void CaptureReplay::flush()
{
    if (m_pending)
        apply(m_pendingTime, m_pendingLevels);
    m_pending = false;
}

// Applies the moment feed() held back, then moves the board's clock to the capture's end, never
// backwards. A capture without changes has not begun, so its board is left alone.
void CaptureReplay::finish(int64_t endTime)
{
    flush();
    if (!m_begun)
        return;
    m_now = std::max(m_now, endTime);
    m_board.clock().set(m_clock.ns(m_now));
}

// Takes all the lines at once, already as level bits, so neither the channel table nor the LOAD
// inversion is used. Each call is applied before it returns, so two calls with the same time are
// two steps, unlike in feed().
void CaptureReplay::feedLevels(int64_t time, uint8_t levels)
{
    if (!m_begun)
        begin(time);
    if (time > m_pendingTime) {
        // Anything feed() left pending belongs to an earlier moment and must be applied before
        // this one.
        flush();
        m_pendingTime = time;
    }
    m_counts.lastTime = std::max(m_counts.lastTime, m_pendingTime);
    ++m_counts.changes;
    m_pendingLevels = levels;
    m_pending = true;
    flush();
}

// The count is kept even when there is no sink to tell.
void CaptureReplay::fault(ReplayFault f)
{
    ++m_counts.faults[size_t(f.kind)];
    if (m_sink)
        m_sink->replayFault(f);
}

// Takes one moment's levels through the fault checks and then to the board, whose writes are
// listed afterwards. Keeping that order lets the checks set the chain length or bus size before
// the board acts on the same levels.
void CaptureReplay::apply(int64_t time, uint8_t levels)
{
    const uint8_t prev = m_levels;
    const uint8_t changed = uint8_t(prev ^ levels);
    // Lines that changed and changed back within one moment leave nothing to do.
    if (!changed)
        return;
    m_levels = levels;
    m_now = time;
    if (m_settings.glitchTicks > 0)
        for (int bit = 0; bit < 6; ++bit) {
            if (!(changed & (1u << bit)))
                continue;
            // A line's first change has no earlier one to measure from. The level told is the one
            // that was held too briefly: with glitchTicks 5, a rise at 100 and a fall at 103 give
            // a high of 3 ticks.
            if (m_changed[size_t(bit)] && time - m_lastChange[size_t(bit)] < m_settings.glitchTicks)
                fault({time, FaultKind::Glitch, uint8_t(roleOfBit(bit)), uint8_t((prev >> bit) & 1), 0,
                       uint32_t(std::min<int64_t>(time - m_lastChange[size_t(bit)], UINT32_MAX)), 0});
            m_changed[size_t(bit)] = true;
            m_lastChange[size_t(bit)] = time;
        }

    const uint8_t wires = uint8_t(changed & (Wire::SpiLines | Wire::I2cLines));
    bool mayWrite = false;
    if (wires & Wire::SpiLines) {
        const bool selected = !(levels & Wire::SpiCs);
        // A frame starts only at a select edge that was seen, and its bit count starts again from
        // 0.
        if ((changed & Wire::SpiCs) && selected) {
            m_inFrame = true;
            m_frameBits = 0;
            if (levels & Wire::SpiClk)
                fault({time, FaultKind::ClockIdlesHigh, 0, 0, 0, 0, 0});
        }
        // Set only for a clock line that changed and is now high, a rising edge. A rise in the
        // same moment as the select counts towards the new frame, as the count was cleared just
        // before.
        if ((changed & levels & Wire::SpiClk) && selected) {
            if (m_frameBits < std::numeric_limits<uint32_t>::max())
                ++m_frameBits;
            if (changed & Wire::SpiDin)
                fault({time, FaultKind::DinWithClock, 0, 0, 0, 0, 0});
        }
        // endFrame() runs before the board sees the select rise, so a chain length found from this
        // very frame is in place when the board latches it.
        if ((changed & Wire::SpiCs) && !selected && m_inFrame) {
            m_inFrame = false;
            endFrame(time);
            mayWrite = true;
        }
    }
    if (wires & Wire::I2cLines) {
        // Saved before the feed, because a START or STOP is judged by how far the byte had come
        // before it.
        m_i2cBitsBefore = m_i2c.bitsInByte();
        m_i2cWasOpen = m_i2c.inTransaction();
        I2cWatch watch{*this, time};
        m_i2c.feed(levels, watch);
        mayWrite = true;
    }
    if (wires) {
        // The board reads its clock only where a chip takes a write.
        if (mayWrite)
            m_board.clock().set(m_clock.ns(time));
        // The board's counters are compared before and after the feed: a latch or a bus write
        // shows as a changed count, and only then are its registers listed.
        const uint64_t latches = m_board.chainLatches(), busWrites = m_board.busWrites();
        m_board.feedLevels(levels);
        if (m_board.chainLatches() != latches)
            listChainWrites(time);
        if (m_board.busWrites() != busWrites)
            listBusWrite(time);
    }
    if (changed & BlinkBit)
        watchBlink(time, levels & BlinkBit);
}

// Judges the frame by its clock count and, while the chain length is open, sets the board's length
// from it.
void CaptureReplay::endFrame(int64_t time)
{
    ++m_counts.frames;
    const uint32_t bits = m_frameBits;
    // Open while no length was given and no frame of whole words within the limit has fixed one.
    const bool open = !chainLengthGiven() && !m_chainFound;
    // Tested first, because 0 also divides by 16 and would otherwise pass as a frame of zero
    // words.
    if (bits == 0) {
        fault({time, FaultKind::EmptyFrame, 0, 0, 0, 0, 0});
    } else if (bits % 16) {
        fault({time, FaultKind::FrameNotWholeWords, 0, 0, 0, bits, 0});
        // Rounds up, so 20 bits give a chain of 2, at most 16. m_chainFound stays false, leaving
        // the length open to a later frame.
        if (open) // until a frame of whole words says otherwise
            m_board.setChainLength(int(std::min<uint32_t>((bits + 15) / 16, 16)));
    } else if (bits > 16 * VirtualBoard::MaxChips) {
        fault({time, FaultKind::FrameTooLong, 0, 0, 0, bits, 0});
        if (open)
            m_board.setChainLength(VirtualBoard::MaxChips);
    } else {
        // Each chip takes one 16-bit word, so 48 bits mean a chain of 3.
        const int words = int(bits / 16);
        if (!m_counts.firstWholeFrameBits)
            m_counts.firstWholeFrameBits = bits;
        // The first such frame settles the length; a later frame with another number of words is a
        // fault and does not change it.
        if (open) {
            m_chainFound = true;
            m_board.setChainLength(words);
        } else if (words != chainLength()) {
            fault({time, FaultKind::FrameChainLength, 0, 0, 0, uint32_t(words), uint32_t(chainLength())});
        }
    }
    // Compared after any change above, so the frame that settled the length is not counted, while
    // one of 20 bits is, against a chain of 2 and its 32 bits.
    if (bits != uint32_t(16 * chainLength()))
        ++m_counts.framesOfOtherLength;
}

// Lists what the chips latched, one word for each position in the chain, all with the time of the
// latch.
void CaptureReplay::listChainWrites(int64_t time)
{
    const SpiChainDecoder &chain = m_board.chainDecoder();
    for (int position = 1; position <= chainLength(); ++position) {
        const uint16_t word = chain.word(position);
        // The address is in the high byte and the data in the low one: 0x2153 is 0x53 written to
        // address 0x21.
        const auto address = uint8_t(word >> 8), data = uint8_t(word);
        // No-Op words only pass a chip by, so they are counted apart and not listed as writes.
        if (address == Reg::NoOp.address) {
            ++m_counts.noOpWords;
            continue;
        }
        uint8_t &pointer = m_fontPointers[0][size_t(position - 1)];
        // Made before the pointer moves on, because what a font byte means depends on the position
        // it was written at.
        const ReplayWrite write{time, ChipGroup::Chain, uint8_t(position), address, data, pointer};
        if (address == Reg::UserFont.address)
            pointer = Reg::fontPointerAfter(pointer, data);
        ++m_counts.writes;
        if (m_sink)
            m_sink->replayWrite(write);
    }
}

void CaptureReplay::listBusWrite(int64_t time)
{
    const I2cRegisterWrite &w = m_board.busDecoder().lastWrite();
    const int chip = w.slave - PortWiring::I2cFirstSlave + 1;
    // Keeps an address outside the chips' range from indexing past the font pointers below.
    if (chip < 1 || chip > VirtualBoard::MaxChips)
        return;
    // The bus chips have their own row of pointers, so font uploads on the chain do not move them.
    uint8_t &pointer = m_fontPointers[1][size_t(chip - 1)];
    const ReplayWrite write{time, ChipGroup::I2c, uint8_t(chip), w.address, w.data, pointer};
    if (w.address == Reg::UserFont.address)
        pointer = Reg::fontPointerAfter(pointer, w.data);
    ++m_counts.writes;
    if (m_sink)
        m_sink->replayWrite(write);
}

// Measures each BLINK phase when the line changes at its end, so the phase still running at the
// capture's end is not counted.
void CaptureReplay::watchBlink(int64_t time, bool high)
{
    ++m_counts.blinkChanges;
    // The phase that ends now, unless the capture began inside it: its length, and whether the
    // virtual chips' BLINK stood at its level halfway through.
    if (m_blinkKnown) {
        const int64_t length = time - m_blinkSince;
        // With no phase counted yet the shortest length holds nothing to compare with, so the
        // first phase is taken as it is.
        if (!m_counts.blinkPhases || length < m_counts.blinkShortestPhase)
            m_counts.blinkShortestPhase = length;
        m_counts.blinkLongestPhase = std::max(m_counts.blinkLongestPhase, length);
        ++m_counts.blinkPhases;
        // The middle is farthest from both edges, so a small difference in timing does not count
        // as disagreement: a phase from 1000 to 1400 is compared at 1200.
        if (m_board.blinkLine(m_clock.ns(m_blinkSince + length / 2)) == m_blinkLevel) {
            ++m_counts.blinkPhasesAgreeing;
        } else if (!m_counts.blinkDisagreed) {
            m_counts.blinkDisagreed = true;
            // Only the first disagreement is kept, by the start of its phase.
            m_counts.firstBlinkDisagreement = m_blinkSince;
        }
    }
    // A change at the capture's first time may only state the level the line already had. When
    // that phase began is unknown, so its length is not measured at the next change.
    m_blinkKnown = time != m_counts.firstTime;
    m_blinkLevel = high;
    m_blinkSince = time;
}
