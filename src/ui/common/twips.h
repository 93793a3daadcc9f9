// Converts the layout's twips (1/1440 inch) to Qt's device-independent pixels (1/96 inch).
#pragma once

#include <QRect>
#include <QSize>

constexpr int twips(int t) { return (2 * t + 15) / 30; } // 15 twips = 1 px, rounded
inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twips(left), twips(top), twips(width), twips(height)};
}
inline QSize twipsSize(int width, int height) { return {twips(width), twips(height)}; }
