// Register writes, the font RAM pointer and blink timing of one chip.
#include "core/chips/led_chip.h"

namespace
{
// The digit `address` selects in the plane whose digit 0 register is `first`: 0..3, or a larger
// number for any other address. One unsigned compare tells both ends of the range.
constexpr unsigned digitIn(uint8_t address, const RegisterRow &first) { return unsigned(address) - first.address; }
} // namespace

void LedChip::powerUp(int64_t nowNs)
{
    *this = LedChip{};
    // Must follow the reset above, which would otherwise put the epoch back to 0; that reset also
    // zeroes the write count and last write.
    m_blinkEpochNs = nowNs;
}

void LedChip::write(uint8_t address, uint8_t data, int64_t nowNs)
{
    ++m_writes;
    m_lastAddress = address;
    m_lastData = data;
    switch (address) {
    case Reg::Intensity10.address:
        m_intensity10 = data;
        return;
    case Reg::Intensity32.address:
        m_intensity32 = data;
        return;
    case Reg::ScanLimit.address:
        m_scanLimit = data;
        return;
    case Reg::Configuration.address:
        m_config = data;
        // Acts only at the moment of the write: the bit stays stored in m_config, yet the phase
        // restarts only when another write carries it.
        if (data & ConfigBit::BlinkReset)
            m_blinkEpochNs = nowNs;
        // Empties the digits of both planes but leaves font RAM and intensities alone; digit
        // writes that follow are stored as usual.
        if (data & ConfigBit::Clear)
            m_digits = {};
        return;
    case Reg::UserFont.address:
        writeFont(data);
        return;
    case Reg::DisplayTest.address:
        m_displayTest = data;
        return;
    default:
        break;
    }
    const unsigned plane0 = digitIn(address, Reg::Digit0Plane0), plane1 = digitIn(address, Reg::Digit0Plane1);
    if (plane0 < Digits)
        m_digits[0][plane0] = data;
    else if (plane1 < Digits)
        m_digits[1][plane1] = data;
}

// A byte with bit 7 set moves the pointer; any other byte is stored at the pointer, which moves on.
void LedChip::writeFont(uint8_t data)
{
    m_lastFontData = data;
    // Pointer 0x80 maps to index 0 and 0x85 to index 5, the first column of character 1. The store
    // comes before the pointer moves, and the index is unchecked, so the pointer must stay within
    // the font range.
    if (!(data & 0x80))
        m_font[size_t(m_fontPointer - FontPointerFirst)] = data;
    m_fontPointer = Reg::fontPointerAfter(m_fontPointer, data);
}

uint8_t LedChip::registerValue(uint8_t address) const
{
    switch (address) {
    case Reg::Intensity10.address:
        return m_intensity10;
    case Reg::Intensity32.address:
        return m_intensity32;
    case Reg::ScanLimit.address:
        return m_scanLimit;
    case Reg::Configuration.address:
        return m_config;
    // Gives the last byte sent, which may have been a pointer move, rather than the font RAM
    // content at the pointer.
    case Reg::UserFont.address:
        return m_lastFontData;
    case Reg::DisplayTest.address:
        return m_displayTest;
    default:
        break;
    }
    const unsigned plane0 = digitIn(address, Reg::Digit0Plane0), plane1 = digitIn(address, Reg::Digit0Plane1);
    if (plane0 < Digits)
        return m_digits[0][plane0];
    if (plane1 < Digits)
        return m_digits[1][plane1];
    return 0;
}

int LedChip::intensity(int digit) const
{
    const uint8_t pair = digit < 2 ? m_intensity10 : m_intensity32;
    // Odd digits use the high nibble: with m_intensity32 at 0xA3, digit 2 gives 3 and digit 3
    // gives 10.
    return (digit & 1) ? pair >> 4 : pair & 0x0F;
}

int64_t LedChip::nextPhaseChangeNs(int64_t nowNs) const
{
    if (!(m_config & ConfigBit::BlinkOn))
        return NeverNs;
    // Phase 0 holds until one full phase after the epoch; the division below truncates toward zero
    // and could return the epoch itself, where nothing changes.
    if (nowNs < m_blinkEpochNs)
        return m_blinkEpochNs + ((m_config & ConfigBit::FastBlink) ? FastPhaseNs : SlowPhaseNs);
    const int64_t phaseNs = (m_config & ConfigBit::FastBlink) ? FastPhaseNs : SlowPhaseNs;
    // The + 1 keeps the result strictly later than nowNs: exactly 0.5 s after the epoch at the
    // slow rate, it gives 1.0 s.
    return m_blinkEpochNs + ((nowNs - m_blinkEpochNs) / phaseNs + 1) * phaseNs;
}

int LedChip::blinkPhase(int64_t nowNs) const
{
    if (!(m_config & ConfigBit::BlinkOn) || nowNs < m_blinkEpochNs)
        return 0;
    const int64_t phaseNs = (m_config & ConfigBit::FastBlink) ? FastPhaseNs : SlowPhaseNs;
    // At 0.6 s after the epoch, slow blinking has completed one phase and gives 1, while fast has
    // completed two and gives 0.
    return int(((nowNs - m_blinkEpochNs) / phaseNs) & 1);
}
