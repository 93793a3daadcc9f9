// One chip's four-digit 5x7 LED display as the bench draws it, with its registers as tooltip.
#pragma once

#include "core/chips/chip_image.h"

#include <QWidget>

class VirtualBoard;

class LedDisplay : public QWidget
{
    Q_OBJECT
public:
    // Chain chip at `number` 1..16 when `spi`, else bus chip `number` (slave 0x50 + number - 1).
    LedDisplay(const VirtualBoard &board, bool spi, int number, QWidget *parent = nullptr);

    // Renders the chip at `nowNs` and repaints only if what it shows changed; true if it did.
    bool refresh(int64_t nowNs);
    const ChipImage &image() const { return m_image; }
    // "SPI 1", "I²C 0x50".
    QString name() const;
    // The centre of a dot in widget coordinates (tests sample the drawing there).
    QPointF dotCentre(int digit, int column, int row) const;

    QSize sizeHint() const override { return {176, 76}; }
    QSize minimumSizeHint() const override { return {120, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF dotArea() const;
    const LedChip &chip() const;

    const VirtualBoard &m_board;
    bool m_spi;
    int m_number;
    ChipImage m_image;
};
