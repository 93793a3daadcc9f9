// Drawing the dots of one chip's display and its register tooltip.
#include "ui/virtual_bench/led_display.h"

#include "core/board/virtual_board.h"
#include "core/chips/chip_summary.h"
#include "core/protocol/port_wiring.h"
#include "core/registers/hex_text.h"
#include "ui/virtual_bench/led_display_layout.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace
{
// Height in pixels of the strip for the name; the dots get the rest. At the size hint of 176 by 76
// they have 176 by 58.
constexpr int kHeader = 18;
const QColor kBackground(18, 12, 12);
const QColor kUnlit(52, 18, 16);
const QColor kLit(255, 52, 36);
const QColor kName(200, 200, 200);

// Blends each channel linearly, for t from 0 (all `a`) to 1 (all `b`). Between `kUnlit` and `kLit`
// at 0.5, red is 52 + 203 * 0.5, about 153.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
} // namespace

LedDisplay::LedDisplay(const VirtualBoard &board, bool spi, int number, QWidget *parent)
    : QWidget(parent), m_board(board), m_spi(spi), m_number(number)
{
    setObjectName(QStringLiteral("display%1%2").arg(spi ? "Spi" : "I2c").arg(number));
    // Qt no longer clears the background, so `paintEvent` must fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Gives the first paint a picture and `refresh` something to compare with. The board must
    // outlive the widget, which keeps a reference.
    m_image = renderChip(chip(), board.clock().nowNs());
}

const LedChip &LedDisplay::chip() const { return m_spi ? m_board.chainChip(m_number) : m_board.busChip(m_number); }

QString LedDisplay::name() const
{
    if (m_spi)
        return QStringLiteral("SPI %1").arg(m_number);
    // Numbers start at 1, so number 1 is the first slave address and number 3 is two above it.
    return QStringLiteral("I²C 0x") + QString::fromStdString(hexText(PortWiring::I2cFirstSlave + m_number - 1u));
}

// Painting uses the stored image, so the display changes only through this call, however often the
// widget is repainted.
bool LedDisplay::refresh(int64_t nowNs)
{
    const ChipImage image = renderChip(chip(), nowNs);
    if (image == m_image)
        return false;
    m_image = image;
    update();
    return true;
}

QRectF LedDisplay::dotArea() const { return QRectF(0, kHeader, width(), height() - kHeader); }

QPointF LedDisplay::dotCentre(int digit, int column, int row) const
{
    const QRectF a = dotArea();
    // Must use the same area and layout as `paintEvent`, or the point would miss the drawn dot.
    const DotPlace d = LedDisplayLayout(a.left(), a.top(), a.width(), a.height()).dot(digit, column, row);
    return {d.x, d.y};
}

void LedDisplay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setPen(kName);
    p.drawText(QRect(6, 2, width() - 12, kHeader - 2), Qt::AlignLeft | Qt::AlignVCenter, name());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF a = dotArea();
    const LedDisplayLayout layout(a.left(), a.top(), a.width(), a.height());
    for (int d = 0; d < LedChip::Digits; ++d) {
        const DigitImage &digit = m_image.digits[size_t(d)];
        // Brightness belongs to the digit, so one lit colour serves all its dots. Unlit dots are
        // drawn too, in `kUnlit`.
        const QColor lit = mix(kUnlit, kLit, litLevel(digit.brightness));
        for (int c = 0; c < LedDisplayLayout::Columns; ++c)
            for (int r = 0; r < LedDisplayLayout::Rows; ++r) {
                const DotPlace dot = layout.dot(d, c, r);
                p.setBrush(digit.pixel(c, r) ? lit : kUnlit);
                p.drawEllipse(QPointF(dot.x, dot.y), dot.radius, dot.radius);
            }
    }
}

bool LedDisplay::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // The summary is taken from the chip at this moment, so it can be newer than the image
        // drawn.
        QToolTip::showText(help->globalPos(), name() + "\n" + QString::fromStdString(chipSummary(chip())), this);
        return true;
    }
    return QWidget::event(event);
}
