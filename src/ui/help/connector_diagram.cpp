// Every wire, part, flag and text of the wiring diagram, in one table, and how each kind is drawn.
#include "ui/help/connector_diagram.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace
{

// Pixel coordinates (15 twips each) from the drawing's top-left corner.
struct P {
    int x, y;
};

enum class Kind {
    Wire, // a .. b, navy
    Dot, // junction at a
    Resistor, // a .. b, horizontal or vertical, body centred at `mid` along the run; value at `label`
    Capacitor, // a .. b, vertical, plates centred at `mid`; value at `label`
    Npn, // base bar at a; base lead from the left, collector up to (a.x+10, a.y-14), emitter down
    Ground, // 0V symbol hanging below a; its text at `label`
    Supply, // V+ bar at a, text above it
    FlagRight, // flag whose wire enters at a and which points right, towards the chip
    FlagLeft, // flag pointing left, towards the port, tip at a
    ChipPin, // black bold text starting at a, centred on a.y
    Note, // red bold text line with its baseline at a
};

struct Item {
    Kind kind;
    P a;
    P b = {0, 0};
    int mid = 0;
    const char *text = nullptr;
    P label = {0, 0};
};

// The DB-25 stands upright at the left: pins 1..13 form the right column (pin 1 at the bottom),
// pins 14..25 the left column (pin 14 at the bottom), staggered by half a pitch.
constexpr int kPinPitch = 18;
constexpr int kRightColumnX = 64, kPin1Y = 250;
constexpr int kLeftColumnX = 30, kPin14Y = 241;
constexpr P pinAt(int pin)
{
    return pin <= 13 ? P{kRightColumnX, kPin1Y - (pin - 1) * kPinPitch}
                     : P{kLeftColumnX, kPin14Y - (pin - 14) * kPinPitch};
}
constexpr int kShellRight = 72, kShellLeft = 22;

// Rows (y) of the signals leaving the connector, and of the flags at the right edge.
constexpr int yBlinkPin = pinAt(10).y; // 88
constexpr int ySdaPin = pinAt(6).y, ySclPin = pinAt(5).y;
constexpr int yDin = pinAt(4).y, yCs = pinAt(3).y, yClk = pinAt(2).y;
constexpr int yRailTop = 20; // V+ for the I2C pull-ups and the BLINK pull-up
constexpr int yRailSpi = 160; // V+ for the three SPI pull-ups
constexpr int yGroundSpi = 254; // 0V for the three SPI capacitors
constexpr int ySda = 96, ySdaBase = 110, yScl = 128, ySclBase = 142;
constexpr int yBlink1 = 62, yBlink2 = 76;
constexpr int xFlag = 226;
constexpr int xChipText = xFlag + 50;
constexpr int xDin = 110, xCs = 148, xClk = 186; // SPI nodes: pull-up above, capacitor below

// The schematic. Pin leads inside the shell are drawn with the connector.
constexpr Item kDiagram[] = {
    // Pins 18..25: one bar to 0V.
    {Kind::Wire, {10, pinAt(25).y}, {10, 196}},
    {Kind::Ground, {10, 196}, {}, 0, "0V", {4, 215}},
    {Kind::Wire, {kShellLeft, pinAt(25).y}, {10, pinAt(25).y}},
    {Kind::Wire, {kShellLeft, pinAt(24).y}, {10, pinAt(24).y}},
    {Kind::Wire, {kShellLeft, pinAt(23).y}, {10, pinAt(23).y}},
    {Kind::Wire, {kShellLeft, pinAt(22).y}, {10, pinAt(22).y}},
    {Kind::Wire, {kShellLeft, pinAt(21).y}, {10, pinAt(21).y}},
    {Kind::Wire, {kShellLeft, pinAt(20).y}, {10, pinAt(20).y}},
    {Kind::Wire, {kShellLeft, pinAt(19).y}, {10, pinAt(19).y}},
    {Kind::Wire, {kShellLeft, pinAt(18).y}, {10, pinAt(18).y}},
    {Kind::Dot, {10, pinAt(24).y}},
    {Kind::Dot, {10, pinAt(23).y}},
    {Kind::Dot, {10, pinAt(22).y}},
    {Kind::Dot, {10, pinAt(21).y}},
    {Kind::Dot, {10, pinAt(20).y}},
    {Kind::Dot, {10, pinAt(19).y}},
    {Kind::Dot, {10, pinAt(18).y}},

    // V+ above the I2C pull-ups and the BLINK pull-up.
    {Kind::Supply, {124, 12}},
    {Kind::Wire, {124, 12}, {124, yRailTop}},
    {Kind::Wire, {100, yRailTop}, {200, yRailTop}},
    {Kind::Dot, {124, yRailTop}},
    {Kind::Dot, {150, yRailTop}},

    // Pin 10, BLINK input: 100K pull-up at the pin, 560 in series to the two joined flags.
    {Kind::Wire, {kShellRight, yBlinkPin}, {100, yBlinkPin}},
    {Kind::Resistor, {100, yRailTop}, {100, yBlinkPin}, 52, "100K", {104, 55}},
    {Kind::Dot, {100, yBlinkPin}},
    {Kind::Resistor, {100, yBlinkPin}, {212, yBlinkPin}, 124, "560", {116, yBlinkPin - 6}},
    {Kind::Wire, {212, yBlinkPin}, {212, yBlink1}},
    {Kind::Wire, {212, yBlink1}, {xFlag, yBlink1}},
    {Kind::Wire, {212, yBlink2}, {xFlag, yBlink2}},
    {Kind::Dot, {212, yBlink2}},
    {Kind::FlagLeft, {xFlag, yBlink1}, {}, 0, "BLINK"},
    {Kind::FlagLeft, {xFlag, yBlink2}, {}, 0, "BLINK"},
    {Kind::ChipPin, {xChipText, yBlink1}, {}, 0, "KLD7140 pin 19"},
    {Kind::ChipPin, {xChipText, yBlink2}, {}, 0, "KLD7141 pin 20"},

    // Pin 6, I2C data: 10K to the base of an NPN; the collector, pulled up by 4K7, is SDA.
    {Kind::Wire, {kShellRight, ySdaPin}, {80, ySdaPin}},
    {Kind::Wire, {80, ySdaPin}, {80, ySdaBase}},
    {Kind::Resistor, {80, ySdaBase}, {132, ySdaBase}, 106, "10K", {98, ySdaBase - 6}},
    {Kind::Npn, {140, ySdaBase}},
    {Kind::Resistor, {150, yRailTop}, {150, ySda}, 52, "4K7", {154, 55}},
    {Kind::Dot, {150, ySda}},
    {Kind::Wire, {150, ySda}, {xFlag, ySda}},
    {Kind::Ground, {150, ySdaBase + 14}, {}, 0, "0V", {157, ySdaBase + 23}},
    {Kind::FlagRight, {xFlag, ySda}, {}, 0, "I2C_SDA"},
    {Kind::ChipPin, {xChipText, ySda}, {}, 0, "KLD7141 pin 23"},

    // Pin 5, I2C clock: the same, its own transistor and resistors.
    {Kind::Wire, {kShellRight, ySclPin}, {88, ySclPin}},
    {Kind::Wire, {88, ySclPin}, {88, ySclBase}},
    {Kind::Resistor, {88, ySclBase}, {182, ySclBase}, 112, "10K", {104, ySclBase - 6}},
    {Kind::Npn, {190, ySclBase}},
    {Kind::Resistor, {200, yRailTop}, {200, yScl}, 52, "4K7", {204, 55}},
    {Kind::Dot, {200, yScl}},
    {Kind::Wire, {200, yScl}, {xFlag, yScl}},
    {Kind::Ground, {200, ySclBase + 14}, {}, 0, "0V", {207, ySclBase + 23}},
    {Kind::FlagRight, {xFlag, yScl}, {}, 0, "I2C_SCL"},
    {Kind::ChipPin, {xChipText, yScl}, {}, 0, "KLD7141 pin 24"},

    // V+ above the three SPI pull-ups; 0V below their capacitors.
    {Kind::Supply, {129, yRailSpi - 6}},
    {Kind::Wire, {129, yRailSpi - 6}, {129, yRailSpi}},
    {Kind::Wire, {xDin, yRailSpi}, {xClk, yRailSpi}},
    {Kind::Dot, {129, yRailSpi}},
    {Kind::Dot, {xCs, yRailSpi}},
    {Kind::Wire, {xDin, yGroundSpi}, {204, yGroundSpi}},
    {Kind::Dot, {xCs, yGroundSpi}},
    {Kind::Dot, {xClk, yGroundSpi}},
    {Kind::Ground, {204, yGroundSpi}, {}, 0, "0V", {210, yGroundSpi + 6}},

    // Pin 4, SPI data in: 560 in series, 4K7 to V+, 220pF to 0V.
    {Kind::Resistor, {kShellRight, yDin}, {xDin, yDin}, 90, "560", {82, yDin - 6}},
    {Kind::Resistor, {xDin, yRailSpi}, {xDin, yDin}, 178, "4K7", {xDin + 4, 181}},
    {Kind::Capacitor, {xDin, yDin}, {xDin, yGroundSpi}, 243, "220pF", {xDin + 7, 246}},
    {Kind::Dot, {xDin, yDin}},
    {Kind::Wire, {xDin, yDin}, {xFlag, yDin}},
    {Kind::FlagRight, {xFlag, yDin}, {}, 0, "SPI_DIN"},
    {Kind::ChipPin, {xChipText, yDin}, {}, 0, "KLD7140 pin 20"},

    // Pin 3, SPI chip select: the same three parts, its own set.
    {Kind::Resistor, {kShellRight, yCs}, {xCs, yCs}, 90, "560", {82, yCs - 6}},
    {Kind::Resistor, {xCs, yRailSpi}, {xCs, yCs}, 178, "4K7", {xCs + 4, 181}},
    {Kind::Capacitor, {xCs, yCs}, {xCs, yGroundSpi}, 243, "220pF", {xCs + 7, 246}},
    {Kind::Dot, {xCs, yCs}},
    {Kind::Wire, {xCs, yCs}, {xFlag, yCs}},
    {Kind::FlagRight, {xFlag, yCs}, {}, 0, "SPI_CS"},
    {Kind::ChipPin, {xChipText, yCs}, {}, 0, "KLD7140 pin 23"},

    // Pin 2, SPI clock: the same three parts, its own set.
    {Kind::Resistor, {kShellRight, yClk}, {xClk, yClk}, 90, "560", {82, yClk - 6}},
    {Kind::Resistor, {xClk, yRailSpi}, {xClk, yClk}, 178, "4K7", {xClk + 4, 181}},
    {Kind::Capacitor, {xClk, yClk}, {xClk, yGroundSpi}, 243, "220pF", {xClk + 7, 246}},
    {Kind::Dot, {xClk, yClk}},
    {Kind::Wire, {xClk, yClk}, {xFlag, yClk}},
    {Kind::FlagRight, {xFlag, yClk}, {}, 0, "SPI_CLK"},
    {Kind::ChipPin, {xChipText, yClk}, {}, 0, "KLD7140 pin 21"},

    // Top right.
    {Kind::Note, {232, 9}, {}, 0, "Note: Pinouts shown are"},
    {Kind::Note, {232, 19}, {}, 0, "for the DIP packages."},
    {Kind::Note, {232, 29}, {}, 0, "The SSOP pinouts differ."},
};

// Pins wired to something: a short black lead from the pin to the shell.
constexpr int kConnectedPins[] = {2, 3, 4, 5, 6, 10, 18, 19, 20, 21, 22, 23, 24, 25};

const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kDarkRed(128, 0, 0);
const QColor kPaleYellow(255, 255, 192);
const QColor kRed(255, 0, 0);

QFont diagramFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QPointF pt(P p) { return {double(p.x), double(p.y)}; }

void line(QPainter &g, const QColor &colour, QPointF a, QPointF b, double width = 1.0)
{
    g.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    g.drawLine(a, b);
}

// A two-terminal part along a straight run: navy wire, black lead, blue body, black lead, navy wire.
void twoTerminal(QPainter &g, const Item &it, bool capacitor)
{
    const bool vertical = it.a.x == it.b.x;
    auto at = [&](int along) { return vertical ? QPointF(it.a.x, along) : QPointF(along, it.a.y); };
    const int from = vertical ? it.a.y : it.a.x, to = vertical ? it.b.y : it.b.x;
    const int half = capacitor ? 2 : 7, lead = 4;
    line(g, kNavy, at(from), at(it.mid - half - lead));
    line(g, kBlack, at(it.mid - half - lead), at(it.mid - half));
    line(g, kBlack, at(it.mid + half), at(it.mid + half + lead));
    line(g, kNavy, at(it.mid + half + lead), at(to));
    if (capacitor) {
        for (int side : {-half, half}) {
            const QPointF c = at(it.mid + side);
            const QPointF across = vertical ? QPointF(6, 0) : QPointF(0, 6);
            line(g, kBlue, c - across, c + across, 1.6);
        }
    } else {
        g.setPen(QPen(kBlue, 1.2));
        g.setBrush(Qt::NoBrush);
        const QPointF c = at(it.mid);
        const QSizeF size = vertical ? QSizeF(6, 2 * half) : QSizeF(2 * half, 6);
        g.drawRect(QRectF(c - QPointF(size.width() / 2, size.height() / 2), size));
    }
    g.setPen(kNavy);
    g.setFont(diagramFont(8, false));
    g.drawText(pt(it.label), QString::fromLatin1(it.text));
}

void npn(QPainter &g, P base)
{
    const QPointF b = pt(base);
    line(g, kBlack, b - QPointF(6, 0), b);
    line(g, kBlue, b + QPointF(0, -6), b + QPointF(0, 6), 1.6);
    line(g, kBlue, b + QPointF(0, -3), b + QPointF(10, -10), 1.2);
    line(g, kBlue, b + QPointF(0, 3), b + QPointF(10, 10), 1.2);
    // Emitter arrow, pointing away from the base.
    g.setPen(Qt::NoPen);
    g.setBrush(kBlue);
    const QPointF tip = b + QPointF(10, 10);
    g.drawPolygon(QPolygonF({tip, tip + QPointF(-5, -1.5), tip + QPointF(-1.5, -5)}));
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(kBlue, 1.0));
    g.drawEllipse(b + QPointF(4, 0), 10, 10);
    line(g, kBlack, b + QPointF(10, -10), b + QPointF(10, -14));
    line(g, kBlack, b + QPointF(10, 10), b + QPointF(10, 14));
}

void flag(QPainter &g, const Item &it, bool pointsRight)
{
    const double x = it.a.x, y = it.a.y, w = 46, h = 6, tipLen = 7;
    QPolygonF shape;
    if (pointsRight)
        shape << QPointF(x, y - h) << QPointF(x + w - tipLen, y - h) << QPointF(x + w, y)
              << QPointF(x + w - tipLen, y + h) << QPointF(x, y + h);
    else
        shape << QPointF(x, y) << QPointF(x + tipLen, y - h) << QPointF(x + w, y - h) << QPointF(x + w, y + h)
              << QPointF(x + tipLen, y + h);
    g.setPen(QPen(kDarkRed, 1.0));
    g.setBrush(kPaleYellow);
    g.drawPolygon(shape);
    g.setBrush(Qt::NoBrush);
    g.setFont(diagramFont(8, true));
    const QRectF textBox =
        pointsRight ? QRectF(x, y - h, w - tipLen + 2, 2 * h) : QRectF(x + tipLen - 2, y - h, w - tipLen + 2, 2 * h);
    g.drawText(textBox, Qt::AlignCenter, QString::fromLatin1(it.text));
}

void drawItem(QPainter &g, const Item &it)
{
    switch (it.kind) {
    case Kind::Wire:
        line(g, kNavy, pt(it.a), pt(it.b));
        break;
    case Kind::Dot:
        g.setPen(Qt::NoPen);
        g.setBrush(kDarkRed);
        g.drawEllipse(pt(it.a), 2.0, 2.0);
        g.setBrush(Qt::NoBrush);
        break;
    case Kind::Resistor:
        twoTerminal(g, it, false);
        break;
    case Kind::Capacitor:
        twoTerminal(g, it, true);
        break;
    case Kind::Npn:
        npn(g, it.a);
        break;
    case Kind::Ground: {
        const QPointF a = pt(it.a);
        for (int i = 0; i < 3; ++i)
            line(g, kDarkRed, a + QPointF(-6 + 2 * i, 3 * i), a + QPointF(6 - 2 * i, 3 * i), 1.2);
        g.setFont(diagramFont(7, true));
        g.drawText(pt(it.label), QString::fromLatin1(it.text));
        break;
    }
    case Kind::Supply: {
        const QPointF a = pt(it.a);
        line(g, kDarkRed, a + QPointF(-6, 0), a + QPointF(6, 0), 1.4);
        g.setFont(diagramFont(7, true));
        g.drawText(QRectF(a.x() - 10, a.y() - 10, 20, 9), Qt::AlignCenter, QStringLiteral("V+"));
        break;
    }
    case Kind::FlagRight:
        flag(g, it, true);
        break;
    case Kind::FlagLeft:
        flag(g, it, false);
        break;
    case Kind::ChipPin:
        g.setPen(kBlack);
        g.setFont(diagramFont(8, true));
        g.drawText(QRectF(it.a.x, it.a.y - 6, 80, 12), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(it.text));
        break;
    case Kind::Note:
        g.setPen(kRed);
        g.setFont(diagramFont(8, true));
        g.drawText(pt(it.a), QString::fromLatin1(it.text));
        break;
    }
}

void drawConnector(QPainter &g)
{
    // The D-shaped shell: the 13-pin side is the longer one.
    g.setPen(QPen(kBlack, 1.4));
    g.setBrush(Qt::NoBrush);
    g.drawPolygon(QPolygonF(
        {QPointF(kShellLeft, 32), QPointF(kShellRight, 22), QPointF(kShellRight, 260), QPointF(kShellLeft, 250)}));
    for (int pin : kConnectedPins) {
        const P p = pinAt(pin);
        line(g, kBlack, pt(p), QPointF(pin <= 13 ? kShellRight : kShellLeft, p.y));
    }
    g.setFont(diagramFont(8, true));
    for (int pin = 1; pin <= 25; ++pin) {
        const P p = pinAt(pin);
        g.setPen(QPen(kBlack, 1.0));
        g.setBrush(Qt::white);
        g.drawEllipse(pt(p), 2.5, 2.5);
        // Numbers read upwards, between the two columns.
        g.save();
        g.translate(p.x + (pin <= 13 ? -9 : 9), p.y);
        g.rotate(-90);
        g.drawText(QRectF(-8, -4.5, 16, 9), Qt::AlignCenter, QString::number(pin));
        g.restore();
    }
}

} // namespace

void ConnectorDiagram::paintDiagram(QPainter &painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawConnector(painter);
    for (const Item &item : kDiagram)
        drawItem(painter, item);
    painter.restore();
}

void ConnectorDiagram::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintDiagram(painter);
}
