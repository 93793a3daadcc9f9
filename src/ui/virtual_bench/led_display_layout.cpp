// Dot pitch and positions of the LED display.
#include "ui/virtual_bench/led_display_layout.h"

#include <algorithm>

// Turns a rectangle into a centred grid of square cells once, in the constructor, so that dot()
// only has to scale cell numbers by the stored pitch.
LedDisplayLayout::LedDisplayLayout(double left, double top, double width, double height)
{
    // An area of 280 by 108 gives min(10, 12) = 10.
    m_pitch = std::max(0.0, std::min(width / WidthUnits, height / HeightUnits));
    m_left = left + (width - m_pitch * WidthUnits) / 2 + m_pitch;
    m_top = top + (height - m_pitch * HeightUnits) / 2 + m_pitch;
}

DotPlace LedDisplayLayout::dot(int digit, int column, int row) const
{
    const int unit = digit * (Columns + DigitGap) + column;
    return {m_left + (unit + 0.5) * m_pitch, m_top + (row + 0.5) * m_pitch, m_pitch * 0.4};
}

double litLevel(int brightness) { return 0.4 + 0.6 * std::clamp(brightness, 0, 15) / 15.0; }
