// One KLD7140 or KLD7141: its registers, font RAM and blink timing (both types behave the same).
#pragma once

#include "core/registers/register_map.h"
#include "core/registers/register_words.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Configuration register bits.
namespace ConfigBit
{
// The same bit numbers the panel's flags edit.
inline constexpr uint8_t Normal = 1 << Reg::ConfigS; // S: 0 shuts the display down
inline constexpr uint8_t FastBlink = 1 << Reg::ConfigB; // B
inline constexpr uint8_t BlinkOn = 1 << Reg::ConfigE; // E
inline constexpr uint8_t BlinkReset = 1 << Reg::ConfigT; // T: phase 0 begins with this write
inline constexpr uint8_t Clear = 1 << Reg::ConfigR; // R: both planes' digits to 0x00 with this write
} // namespace ConfigBit

class LedChip
{
public:
    static constexpr int Digits = Reg::Digits;
    static constexpr int UserChars = Reg::UserCharacters;
    static constexpr int FontBytes = UserChars * Reg::FontColumns;
    // The upload's first byte moves the pointer here.
    static constexpr uint8_t FontPointerFirst = Reg::bitValue(Reg::FontPointerStart);
    static constexpr uint8_t FontPointerLast = Reg::FontPointerLast;
    static_assert(FontPointerFirst == Reg::FontPointerFirst, "the upload starts at the font's first position");
    static constexpr int64_t SlowPhaseNs = 500'000'000;
    static constexpr int64_t FastPhaseNs = 250'000'000;

    // Power-up: every register 0, font RAM cleared, pointer at 0x80, blink timing starting at `nowNs`.
    void powerUp(int64_t nowNs);
    // One register write as the chip takes it; unknown addresses are ignored (but counted).
    void write(uint8_t address, uint8_t data, int64_t nowNs);

    // The value last written to a register this chip keeps (0 for the others and for No-Op).
    uint8_t registerValue(uint8_t address) const;
    uint8_t configuration() const { return m_config; }
    bool normalOperation() const { return m_config & ConfigBit::Normal; }
    bool displayTest() const { return m_displayTest & 1; }
    bool showsAllDigits() const { return m_scanLimit & 1; }
    // 0..15 for digit 0..3.
    int intensity(int digit) const;
    // The character code of `digit` (0..3) in `plane` (0..1).
    uint8_t digitCode(int plane, int digit) const { return m_digits[size_t(plane & 1)][size_t(digit & 3)]; }
    // Font RAM byte `index` (0..119): character index / 5, column index % 5; bit 0 is the top row.
    uint8_t fontByte(int index) const { return m_font[size_t(index)]; }
    const std::array<uint8_t, FontBytes> &fontRam() const { return m_font; }
    uint8_t fontPointer() const { return m_fontPointer; }

    // 0 or 1: with blinking on the phases alternate every 0.5 s (0.25 s fast) from the last
    // T write or power-up; with it off the chip stays in phase 0.
    int blinkPhase(int64_t nowNs) const;
    // The BLINK output pulls the shared line low in phase 1.
    bool pullsBlinkLow(int64_t nowNs) const { return blinkPhase(nowNs) == 1; }
    // The first time after `nowNs` at which blinkPhase() changes; NeverNs while blinking is off
    // (until a register write changes that).
    static constexpr int64_t NeverNs = INT64_MAX;
    int64_t nextPhaseChangeNs(int64_t nowNs) const;

    // Register writes taken (No-Op and unknown addresses included), and the last one.
    uint64_t writeCount() const { return m_writes; }
    uint8_t lastAddress() const { return m_lastAddress; }
    uint8_t lastData() const { return m_lastData; }

private:
    void writeFont(uint8_t data);

    uint8_t m_intensity10 = 0;
    uint8_t m_intensity32 = 0;
    uint8_t m_scanLimit = 0;
    uint8_t m_config = 0;
    uint8_t m_displayTest = 0;
    uint8_t m_fontPointer = FontPointerFirst;
    uint8_t m_lastFontData = 0;
    std::array<std::array<uint8_t, Digits>, 2> m_digits{};
    std::array<uint8_t, FontBytes> m_font{};
    int64_t m_blinkEpochNs = 0;
    uint64_t m_writes = 0;
    uint8_t m_lastAddress = 0;
    uint8_t m_lastData = 0;
};
