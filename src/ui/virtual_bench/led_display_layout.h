// Where the dots of a chip's four 5x7 digits sit in a display of a given size.
#pragma once

struct DotPlace {
    double x = 0; // centre
    double y = 0;
    double radius = 0;
};

// Digit 0 is leftmost; column 0 of a digit is its left column, row 0 its top row. The dot pitch is
// the largest that fits both ways; digits are two pitches apart and the whole block is centred.
class LedDisplayLayout
{
public:
    static constexpr int Columns = 5;
    static constexpr int Rows = 7;
    static constexpr int Digits = 4;
    static constexpr int DigitGap = 2; // in dot pitches
    static constexpr int WidthUnits = Digits * Columns + (Digits - 1) * DigitGap + 2; // one pitch margin each side
    static constexpr int HeightUnits = Rows + 2;

    LedDisplayLayout(double left, double top, double width, double height);
    double pitch() const { return m_pitch; }
    DotPlace dot(int digit, int column, int row) const;

private:
    double m_pitch = 0;
    double m_left = 0;
    double m_top = 0;
};

// How bright a lit dot is drawn for an intensity 0..15: never dark (0 is the dimmest setting,
// not off), full at 15.
double litLevel(int brightness);
