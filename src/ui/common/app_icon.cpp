// Draws the icon at a few sizes: a red "K" on a dark 5x7 dot matrix.
#include "ui/common/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace
{
// Rows top to bottom, bit 4 the leftmost column.
constexpr unsigned char kGlyph[7] = {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11};

} // namespace

QPixmap appIconPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x28));
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.12, size * 0.12);
    const qreal pitch = size / 8.0;
    const qreal x0 = (size - 5 * pitch) / 2 + pitch * 0.1, y0 = (size - 7 * pitch) / 2 + pitch * 0.1;
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
            const bool lit = kGlyph[row] & (0x10 >> col);
            p.setBrush(lit ? QColor(255, 40, 30) : QColor(70, 30, 30));
            p.drawEllipse(QRectF(x0 + col * pitch, y0 + row * pitch, pitch * 0.8, pitch * 0.8));
        }
    return pixmap;
}

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(appIconPixmap(size));
    return icon;
}
