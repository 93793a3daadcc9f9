// Latching the chain, routing bus writes by slave address, the wired-AND BLINK line and recording.
#include "core/board/virtual_board.h"

#include "core/capture/pulseview_setup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// The tables start from the default masks; powerUp() then sets the port value and levels that
// match them, so no feed comes before a known idle state.
VirtualBoard::VirtualBoard() : m_wires(wireTable()) { powerUp(); }

void VirtualBoard::setChainLength(int chips) { m_chainLength = std::clamp(chips, 1, MaxChips); }

void VirtualBoard::setBusSize(int chips) { m_busSize = std::clamp(chips, 1, MaxChips); }

// The port value and the levels stay as they are: the new table takes effect at the next feed,
// which steps from the old levels.
void VirtualBoard::setLineMasks(const LineMasks &masks)
{
    m_masks = masks;
    m_wires = wireTable(masks);
}

void VirtualBoard::powerUp()
{
    // One reading of the clock for all chips, so they start at the same instant. Chips beyond the
    // current lengths are powered up too, ready for a longer chain or bus.
    const int64_t now = m_clock.nowNs();
    for (LedChip &c : m_chainChips)
        c.powerUp(now);
    for (LedChip &c : m_busChips)
        c.powerUp(now);
    m_chain.reset();
    m_bus.reset();
    // Lines rest idle; the data register is taken as holding what leaves them so.
    m_portValue = m_masks.spiCs;
    // Set directly and not through step(), so the decoders see no edge and nothing is latched.
    m_levels = m_wires[m_portValue];
    m_latches = m_busWrites = m_unanswered = 0;
}

void VirtualBoard::latchChain()
{
    ++m_latches;
    const int64_t now = m_clock.nowNs();
    for (int position = 1; position <= m_chainLength; ++position) {
        // The high byte is the register address and the low byte its data: 0x2041 writes 0x41 to
        // register 0x20.
        const uint16_t word = m_chain.word(position);
        m_chainChips[size_t(position - 1)].write(uint8_t(word >> 8), uint8_t(word), now);
    }
}

void VirtualBoard::applyBusWrite()
{
    const I2cRegisterWrite &w = m_bus.lastWrite();
    // Signed, so a slave below the first gives a negative index. With two chips, 0x51 gives 1 and
    // is answered; 0x52 gives 2 and is only counted.
    const int index = w.slave - PortWiring::I2cFirstSlave;
    if (index < 0 || index >= m_busSize) {
        ++m_unanswered;
        return;
    }
    ++m_busWrites;
    m_busChips[size_t(index)].write(w.address, w.data, m_clock.nowNs());
}

bool VirtualBoard::blinkLine(int64_t nowNs) const
{
    for (int i = 0; i < m_chainLength; ++i)
        if (m_chainChips[size_t(i)].pullsBlinkLow(nowNs))
            return false;
    for (int i = 0; i < m_busSize; ++i)
        if (m_busChips[size_t(i)].pullsBlinkLow(nowNs))
            return false;
    return true;
}

int64_t VirtualBoard::nextBlinkChangeNs(int64_t nowNs) const
{
    int64_t next = LedChip::NeverNs;
    for (int i = 0; i < m_chainLength; ++i)
        next = std::min(next, m_chainChips[size_t(i)].nextPhaseChangeNs(nowNs));
    for (int i = 0; i < m_busSize; ++i)
        next = std::min(next, m_busChips[size_t(i)].nextPhaseChangeNs(nowNs));
    return next;
}

bool VirtualBoard::startRecording(VcdRecorder &recorder, const std::string &path, std::string *error, bool replace,
                                  std::string *setupProblem, bool replaceOtherSetup)
{
    // Comes before any check, so an earlier recording is detached even when this one is then
    // refused.
    stopRecording();
    // The setup follows the recording's rule: kept and refused without `replace`, before anything
    // is written.
    const std::string setup = pulseViewSetupPath(path);
    const bool setupThere = !setup.empty() && ::access(setup.c_str(), F_OK) == 0;
    if (!replace && setupThere) {
        if (error)
            *error = setup + ": " + std::strerror(EEXIST);
        return false;
    }
    if (!recorder.open(path, m_masks, error, replace))
        return false;
    // From here the recording is open: trouble with the setup is reported but no longer makes the
    // start fail.
    std::string problem;
    if (setup.empty())
        problem = "no PulseView setup written: the recording's own name ends in .pvs";
    else if (setupThere && !replaceOtherSetup && !isOwnPulseViewSetup(setup))
        problem = setup + " is kept as it was (the bench did not write it), so PulseView opens the recording with it";
    else if (!writePulseViewSetup(setup, m_chainLength, replace, &problem))
        problem = "the PulseView setup was not written (" + problem + ")";
    if (setupProblem)
        *setupProblem = problem;
    startRecording(recorder);
    return true;
}

void VirtualBoard::startRecording(VcdRecorder &recorder)
{
    const int64_t now = m_clock.nowNs();
    // The level noted here is the one the first sample carries; later looks compare against it.
    m_recordedBlink = blinkLine(now);
    recorder.begin(now, m_portValue, m_recordedBlink);
    m_recorder = &recorder;
}

void VirtualBoard::stopRecording()
{
    // Must come before the pointer is cleared, or a last BLINK change would be lost.
    sampleBlink();
    m_recorder = nullptr;
}

// feed() calls this before it steps the lines, so the sample holds BLINK as it was before this
// write acts. Needs a recorder attached.
void VirtualBoard::record(uint8_t portValue)
{
    const int64_t now = m_clock.nowNs();
    m_recordedBlink = blinkLine(now);
    m_recorder->record(now, portValue, m_recordedBlink);
}

void VirtualBoard::sampleBlink()
{
    if (!m_recorder)
        return;
    const int64_t now = m_clock.nowNs();
    const bool blink = blinkLine(now);
    // A full ring keeps the old level noted, so the next look tries again.
    if (blink != m_recordedBlink && m_recorder->recordBlink(now, m_portValue, blink))
        m_recordedBlink = blink;
}
