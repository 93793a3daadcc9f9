// Every wire, part, flag and text of the wiring diagram, in one table, and how each kind is drawn.
#include "ui/help/connector_diagram.h"

#include <QPainter>
#include <QPolygonF>

namespace
{

using Schematic = ConnectorDiagram::Schematic;

// A pixel of the drawing, counted from its top-left corner. Every line of the wiring is one pixel
// wide and is drawn through pixel centres, so it covers whole pixels in its own colour.
struct P {
    int x, y;
};

enum class Kind {
    Wire, // a .. b, navy
    Dot, // junction at a
    Resistor, // a .. b, horizontal or vertical, a left of or above b; body centred at `mid` along the run
    Capacitor, // a .. b, vertical, a above b; plates centred at `mid`
    Npn, // base bar at a; base lead from the left, collector up, emitter down (sizes below)
    Ground, // 0V symbol hanging below a
    Supply, // V+ bar at a, its wire leaving downwards
    FlagRight, // flag whose wire enters at a and which points right, towards the chip
    FlagLeft, // flag pointing left, towards the port, tip at a
    Note, // red bold text line with its baseline at a
};

// Where a part's value, or a ground symbol's "0V", stands beside it.
enum class Side { Right, Left, Above, Below };

struct Item {
    Kind kind;
    P a;
    P b = {0, 0};
    int mid = 0;
    const char *text = nullptr;
    Side side = Side::Right;
    const char *chipPin = nullptr; // flags: the chip pin the signal goes to, written after the flag
};

constexpr Item wire(P a, P b) { return {Kind::Wire, a, b}; }
constexpr Item dot(P a) { return {Kind::Dot, a}; }
constexpr Item resistor(P a, P b, int mid, const char *value, Side side = Side::Right)
{
    return {Kind::Resistor, a, b, mid, value, side};
}
constexpr Item capacitor(P a, P b, const char *value) { return {Kind::Capacitor, a, b, (a.y + b.y) / 2, value}; }
constexpr Item npn(P base) { return {Kind::Npn, base}; }
constexpr Item ground(P a, Side side = Side::Right) { return {Kind::Ground, a, {}, 0, "0V", side}; }
constexpr Item supply(P a) { return {Kind::Supply, a}; }
constexpr Item flagRight(P a, const char *signal, const char *chipPin)
{
    return {Kind::FlagRight, a, {}, 0, signal, Side::Right, chipPin};
}
constexpr Item flagLeft(P a, const char *signal, const char *chipPin)
{
    return {Kind::FlagLeft, a, {}, 0, signal, Side::Right, chipPin};
}
constexpr Item note(P a, const char *text) { return {Kind::Note, a, {}, 0, text}; }

// Part sizes. A resistor's body is 15 x 7 pixels with a 4-pixel black lead at each end; a
// capacitor's plates are 13 x 2 pixels, 3 apart, with 4-pixel leads.
constexpr int kResistorHalf = 7, kResistorLead = 4, kResistorSide = 3;
constexpr int kCapacitorHalf = 3, kCapacitorLead = 4, kCapacitorSide = 6;
// A transistor: base bar at the base point, base lead 6 pixels long to its left; collector and
// emitter leads end 10 pixels right of the bar and 14 above or below the base.
constexpr int kBaseLead = 6, kLegX = 10, kLegY = 14;
constexpr P baseLeadEnd(P base) { return {base.x - kBaseLead, base.y}; }
constexpr P collectorEnd(P base) { return {base.x + kLegX, base.y - kLegY}; }
constexpr P emitterEnd(P base) { return {base.x + kLegX, base.y + kLegY}; }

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
// Pins wired to something: a short black lead from the pin to the shell.
constexpr int kConnectedPins[] = {2, 3, 4, 5, 6, 10, 18, 19, 20, 21, 22, 23, 24, 25};

// The flags stand in one column at the right, the chip pins written after them.
constexpr int xFlag = 226;

// BLINK, pin 10: the line to its two flags runs over the top of the drawing, above the V+ that
// feeds the 100K and the two I2C pull-ups, so it crosses none of them.
constexpr int yBlinkPin = pinAt(10).y; // 88
constexpr int yOverTop = 8, xBlinkUp = 84, xBlinkDown = 212;
constexpr int yBlink1 = 58, yBlink2 = 72;
constexpr int yRailI2c = 30, x100K = 100;

// I2C, pins 6 and 5: each drives a transistor base through a 10K; the collector, pulled up by a
// 4K7, is the signal line. SDA lies above SCL at the connector and at the flags. One crossing is
// needed: the V+ of the pull-ups also feeds the 100K at pin 10, above SDA's path (pin 6, 10K,
// transistor, SDA flag), so SCL's pull-up must cross that path to reach SCL; it crosses the SDA line.
constexpr P kSdaBase = {140, 104}, kSclBase = {190, 132};
constexpr int ySda = collectorEnd(kSdaBase).y, yScl = collectorEnd(kSclBase).y; // 90, 118
constexpr int xSda = collectorEnd(kSdaBase).x, xScl = collectorEnd(kSclBase).x; // 150, 200
constexpr int xSdaJog = 80, xSclJog = 88;

// SPI, pins 4, 3 and 2: a 560 in series, then a node with a 4K7 up to the shared V+ and a 220pF
// down to its own 0V. The lines fan out from the pins' pitch to leave each capacitor and its 0V
// room between two lines. The pull-ups cross the lines above their own (three crossings): one V+
// above three parallel lines cannot reach the lower two otherwise.
constexpr int yRailSpi = 160;
constexpr int yDin = 190, yCs = 214, yClk = 238;
constexpr int xSpiJog = 104, xDin = 114, xCs = 152, xClk = 190;
constexpr int kCapLength = 14;

// The schematic. Pin leads inside the shell are drawn with the connector.
constexpr Item kDiagram[] = {
    // Pins 18..25: one bar to 0V.
    wire({10, pinAt(25).y}, {10, 196}),
    ground({10, 196}, Side::Below),
    wire({kShellLeft, pinAt(25).y}, {10, pinAt(25).y}),
    wire({kShellLeft, pinAt(24).y}, {10, pinAt(24).y}),
    wire({kShellLeft, pinAt(23).y}, {10, pinAt(23).y}),
    wire({kShellLeft, pinAt(22).y}, {10, pinAt(22).y}),
    wire({kShellLeft, pinAt(21).y}, {10, pinAt(21).y}),
    wire({kShellLeft, pinAt(20).y}, {10, pinAt(20).y}),
    wire({kShellLeft, pinAt(19).y}, {10, pinAt(19).y}),
    wire({kShellLeft, pinAt(18).y}, {10, pinAt(18).y}),
    dot({10, pinAt(24).y}),
    dot({10, pinAt(23).y}),
    dot({10, pinAt(22).y}),
    dot({10, pinAt(21).y}),
    dot({10, pinAt(20).y}),
    dot({10, pinAt(19).y}),
    dot({10, pinAt(18).y}),

    // V+ above the 100K and the two I2C pull-ups.
    supply({125, yRailI2c - 8}),
    wire({125, yRailI2c - 8}, {125, yRailI2c}),
    wire({x100K, yRailI2c}, {xScl, yRailI2c}),
    dot({125, yRailI2c}),
    dot({xSda, yRailI2c}),

    // Pin 10, BLINK input: 100K pull-up at the pin, 560 in series to the two joined flags.
    wire({kShellRight, yBlinkPin}, {x100K, yBlinkPin}),
    resistor({x100K, yRailI2c}, {x100K, yBlinkPin}, 59, "100K"),
    dot({xBlinkUp, yBlinkPin}),
    wire({xBlinkUp, yBlinkPin}, {xBlinkUp, yOverTop}),
    resistor({xBlinkUp, yOverTop}, {xBlinkDown, yOverTop}, 175, "560", Side::Below),
    wire({xBlinkDown, yOverTop}, {xBlinkDown, yBlink2}),
    dot({xBlinkDown, yBlink1}),
    wire({xBlinkDown, yBlink1}, {xFlag, yBlink1}),
    wire({xBlinkDown, yBlink2}, {xFlag, yBlink2}),
    flagLeft({xFlag, yBlink1}, "BLINK", "KLD7140 pin 19"),
    flagLeft({xFlag, yBlink2}, "BLINK", "KLD7141 pin 20"),

    // Pin 6, I2C data: 10K to the base of an NPN; the collector, pulled up by 4K7, is SDA.
    wire({kShellRight, pinAt(6).y}, {xSdaJog, pinAt(6).y}),
    wire({xSdaJog, pinAt(6).y}, {xSdaJog, kSdaBase.y}),
    resistor({xSdaJog, kSdaBase.y}, baseLeadEnd(kSdaBase), 107, "10K", Side::Above),
    npn(kSdaBase),
    resistor({xSda, yRailI2c}, {xSda, ySda}, 60, "4K7"),
    dot({xSda, ySda}),
    wire({xSda, ySda}, {xFlag, ySda}),
    ground(emitterEnd(kSdaBase)),
    flagRight({xFlag, ySda}, "I2C_SDA", "KLD7141 pin 23"),

    // Pin 5, I2C clock: the same, its own transistor and resistors.
    wire({kShellRight, pinAt(5).y}, {xSclJog, pinAt(5).y}),
    wire({xSclJog, pinAt(5).y}, {xSclJog, kSclBase.y}),
    resistor({xSclJog, kSclBase.y}, baseLeadEnd(kSclBase), 112, "10K", Side::Above),
    npn(kSclBase),
    resistor({xScl, yRailI2c}, {xScl, yScl}, 60, "4K7", Side::Left),
    dot({xScl, yScl}),
    wire({xScl, yScl}, {xFlag, yScl}),
    ground(emitterEnd(kSclBase)),
    flagRight({xFlag, yScl}, "I2C_SCL", "KLD7141 pin 24"),

    // V+ above the three SPI pull-ups.
    supply({133, yRailSpi - 6}),
    wire({133, yRailSpi - 6}, {133, yRailSpi}),
    wire({xDin, yRailSpi}, {xClk, yRailSpi}),
    dot({133, yRailSpi}),
    dot({xCs, yRailSpi}),

    // Pin 4, SPI data in: 560 in series, 4K7 to V+, 220pF to 0V.
    resistor({kShellRight, pinAt(4).y}, {xSpiJog, pinAt(4).y}, 88, "560", Side::Above),
    wire({xSpiJog, pinAt(4).y}, {xSpiJog, yDin}),
    wire({xSpiJog, yDin}, {xFlag, yDin}),
    resistor({xDin, yRailSpi}, {xDin, yDin}, 175, "4K7"),
    capacitor({xDin, yDin}, {xDin, yDin + kCapLength}, "220pF"),
    ground({xDin, yDin + kCapLength}),
    dot({xDin, yDin}),
    flagRight({xFlag, yDin}, "SPI_DIN", "KLD7140 pin 20"),

    // Pin 3, SPI chip select: the same three parts, its own set.
    resistor({kShellRight, pinAt(3).y}, {xSpiJog, pinAt(3).y}, 88, "560", Side::Above),
    wire({xSpiJog, yCs}, {xFlag, yCs}),
    resistor({xCs, yRailSpi}, {xCs, yCs}, 175, "4K7"),
    capacitor({xCs, yCs}, {xCs, yCs + kCapLength}, "220pF"),
    ground({xCs, yCs + kCapLength}),
    dot({xCs, yCs}),
    flagRight({xFlag, yCs}, "SPI_CS", "KLD7140 pin 23"),

    // Pin 2, SPI clock: the same three parts, its own set.
    resistor({kShellRight, pinAt(2).y}, {xSpiJog, pinAt(2).y}, 88, "560", Side::Above),
    wire({xSpiJog, pinAt(2).y}, {xSpiJog, yClk}),
    wire({xSpiJog, yClk}, {xFlag, yClk}),
    resistor({xClk, yRailSpi}, {xClk, yClk}, 175, "4K7"),
    capacitor({xClk, yClk}, {xClk, yClk + kCapLength}, "220pF"),
    ground({xClk, yClk + kCapLength}),
    dot({xClk, yClk}),
    flagRight({xFlag, yClk}, "SPI_CLK", "KLD7140 pin 21"),

    // Top right.
    note({232, 9}, "Note: Pinouts shown are"),
    note({232, 19}, "for the DIP packages."),
    note({232, 29}, "The SSOP pinouts differ."),
};

const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kDarkRed(128, 0, 0);
const QColor kPaleYellow(255, 255, 192);
const QColor kRed(255, 0, 0);

QPoint qp(P p) { return {p.x, p.y}; }
// The centre of a pixel: a one-pixel line through it covers that pixel exactly.
QPointF centre(QPoint p) { return {p.x() + 0.5, p.y() + 0.5}; }
QPointF centre(P p) { return centre(qp(p)); }

// A two-terminal part's run as geometry: its conductors, its terminals and its body.
void addTwoTerminal(const Item &it, Schematic &s, const QColor &lead)
{
    const bool vertical = it.a.x == it.b.x;
    const bool capacitor = it.kind == Kind::Capacitor;
    const int half = capacitor ? kCapacitorHalf : kResistorHalf;
    const int leadLength = capacitor ? kCapacitorLead : kResistorLead;
    const int side = capacitor ? kCapacitorSide : kResistorSide;
    auto at = [&](int along) { return vertical ? QPoint(it.a.x, along) : QPoint(along, it.a.y); };
    const int from = vertical ? it.a.y : it.a.x, to = vertical ? it.b.y : it.b.x;
    const int leadIn = it.mid - half - leadLength, leadOut = it.mid + half + leadLength;
    if (from < leadIn)
        s.conductors.append({at(from), at(leadIn), kNavy});
    s.conductors.append({at(leadIn), at(it.mid - half), lead});
    s.conductors.append({at(it.mid + half), at(leadOut), lead});
    if (leadOut < to)
        s.conductors.append({at(leadOut), at(to), kNavy});
    const QRect body = vertical ? QRect(it.a.x - side, it.mid - half, 2 * side + 1, 2 * half + 1)
                                : QRect(it.mid - half, it.a.y - side, 2 * half + 1, 2 * side + 1);
    s.parts.append({QString::fromLatin1(it.text), {qp(it.a), qp(it.b)}, body});
}

void addItem(const Item &it, Schematic &s)
{
    switch (it.kind) {
    case Kind::Wire:
        s.conductors.append({qp(it.a), qp(it.b), kNavy});
        break;
    case Kind::Dot:
        s.dots.append(qp(it.a));
        break;
    case Kind::Resistor:
    case Kind::Capacitor:
        addTwoTerminal(it, s, kBlack);
        break;
    case Kind::Npn: {
        const QPoint b = qp(it.a);
        const QPoint c = qp(collectorEnd(it.a)), e = qp(emitterEnd(it.a));
        s.conductors.append({qp(baseLeadEnd(it.a)), b, kBlack});
        s.conductors.append({c + QPoint(0, kLegY - kLegX), c, kBlack});
        s.conductors.append({e - QPoint(0, kLegY - kLegX), e, kBlack});
        s.parts.append({QStringLiteral("NPN"),
                        {qp(baseLeadEnd(it.a)), c, e},
                        QRect(b.x(), b.y() - kLegX, kLegX + 1, 2 * kLegX + 1)});
        break;
    }
    case Kind::Ground:
        s.anchors.append({QStringLiteral("0V"), qp(it.a)});
        break;
    case Kind::Supply:
        s.anchors.append({QStringLiteral("V+"), qp(it.a)});
        break;
    case Kind::FlagRight:
    case Kind::FlagLeft:
        s.anchors.append({QString::fromLatin1(it.text), qp(it.a)});
        break;
    case Kind::Note:
        break;
    }
}

QFont diagramFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A one-pixel line covering the pixels from a to b inclusive.
void stroke(QPainter &g, const QColor &colour, QPoint a, QPoint b)
{
    g.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    g.drawLine(centre(a), centre(b));
}

// The outline of the pixels of `r`, one pixel wide.
void outline(QPainter &g, const QColor &colour, const QRect &r)
{
    g.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRectF(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1));
}

// A value or "0V" beside the pixels of `body`.
void label(QPainter &g, const QRect &body, Side side, const QString &text)
{
    const int w = 40, h = 12;
    QRect box;
    Qt::Alignment align;
    switch (side) {
    case Side::Right:
        box = QRect(body.right() + 3, body.center().y() - h / 2, w, h);
        align = Qt::AlignLeft | Qt::AlignVCenter;
        break;
    case Side::Left:
        box = QRect(body.left() - 3 - w, body.center().y() - h / 2, w, h);
        align = Qt::AlignRight | Qt::AlignVCenter;
        break;
    case Side::Above:
        box = QRect(body.center().x() - w / 2, body.top() - 1 - h, w, h);
        align = Qt::AlignHCenter | Qt::AlignBottom;
        break;
    case Side::Below:
        box = QRect(body.center().x() - w / 2, body.bottom() + 2, w, h);
        align = Qt::AlignHCenter | Qt::AlignTop;
        break;
    }
    g.drawText(box, align, text);
}

void drawTwoTerminal(QPainter &g, const Item &it, const QRect &body)
{
    if (it.kind == Kind::Capacitor) {
        const int plate = 2;
        g.fillRect(QRect(body.left(), body.top(), body.width(), plate), kBlue);
        g.fillRect(QRect(body.left(), body.bottom() - plate + 1, body.width(), plate), kBlue);
    } else {
        outline(g, kBlue, body);
    }
    g.setPen(kNavy);
    g.setFont(diagramFont(8, false));
    label(g, body, it.side, QString::fromLatin1(it.text));
}

void drawNpn(QPainter &g, P base)
{
    const QPoint b = qp(base);
    g.fillRect(QRect(b.x(), b.y() - 6, 2, 13), kBlue);
    const QPointF c = centre(collectorEnd(base)) + QPointF(0, kLegY - kLegX);
    const QPointF e = centre(emitterEnd(base)) - QPointF(0, kLegY - kLegX);
    g.setPen(QPen(kBlue, 1.2, Qt::SolidLine, Qt::FlatCap));
    g.drawLine(centre(b) + QPointF(1.5, -3), c);
    g.drawLine(centre(b) + QPointF(1.5, 3), e);
    // Emitter arrow, pointing away from the base.
    g.setPen(Qt::NoPen);
    g.setBrush(kBlue);
    g.drawPolygon(QPolygonF({e, e + QPointF(-5, -1.5), e + QPointF(-1.5, -5)}));
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(kBlue, 1.0));
    g.drawEllipse(centre(b) + QPointF(4, 0), 10, 10);
}

void drawFlag(QPainter &g, const Item &it, bool pointsRight)
{
    const QPointF p = centre(it.a);
    const double x = p.x(), y = p.y(), w = 46, h = 6, tipLen = 7;
    QPolygonF shape;
    if (pointsRight)
        shape << QPointF(x, y - h) << QPointF(x + w - tipLen, y - h) << QPointF(x + w, y)
              << QPointF(x + w - tipLen, y + h) << QPointF(x, y + h);
    else
        shape << QPointF(x, y) << QPointF(x + tipLen, y - h) << QPointF(x + w, y - h) << QPointF(x + w, y + h)
              << QPointF(x + tipLen, y + h);
    g.setPen(QPen(kDarkRed, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    g.setBrush(kPaleYellow);
    g.drawPolygon(shape);
    g.setBrush(Qt::NoBrush);
    g.setFont(diagramFont(8, true));
    const QRectF textBox =
        pointsRight ? QRectF(x, y - h, w - tipLen + 2, 2 * h) : QRectF(x + tipLen - 2, y - h, w - tipLen + 2, 2 * h);
    g.drawText(textBox, Qt::AlignCenter, QString::fromLatin1(it.text));
    g.setPen(kBlack);
    g.drawText(QRect(it.a.x + 50, it.a.y - 6, 80, 13), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(it.chipPin));
}

void drawItem(QPainter &g, const Item &it, const QRect &body)
{
    switch (it.kind) {
    case Kind::Wire:
        break; // drawn with the other conductors
    case Kind::Dot: {
        const QPoint a = qp(it.a);
        g.fillRect(QRect(a.x() - 2, a.y() - 1, 5, 3), kDarkRed);
        g.fillRect(QRect(a.x() - 1, a.y() - 2, 3, 5), kDarkRed);
        break;
    }
    case Kind::Resistor:
    case Kind::Capacitor:
        drawTwoTerminal(g, it, body);
        break;
    case Kind::Npn:
        drawNpn(g, it.a);
        break;
    case Kind::Ground: {
        const QPoint a = qp(it.a);
        for (int i = 0; i < 3; ++i)
            stroke(g, kDarkRed, a + QPoint(-6 + 2 * i, 3 * i), a + QPoint(6 - 2 * i, 3 * i));
        g.setFont(diagramFont(7, true));
        label(g, QRect(a.x() - 6, a.y(), 13, 7), it.side, QStringLiteral("0V"));
        break;
    }
    case Kind::Supply: {
        const QPoint a = qp(it.a);
        g.fillRect(QRect(a.x() - 6, a.y() - 1, 13, 2), kDarkRed);
        g.setPen(kDarkRed);
        g.setFont(diagramFont(7, true));
        g.drawText(QRect(a.x() - 10, a.y() - 11, 21, 9), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("V+"));
        break;
    }
    case Kind::FlagRight:
        drawFlag(g, it, true);
        break;
    case Kind::FlagLeft:
        drawFlag(g, it, false);
        break;
    case Kind::Note:
        g.setPen(kRed);
        g.setFont(diagramFont(8, true));
        g.drawText(QPoint(it.a.x, it.a.y), QString::fromLatin1(it.text));
        break;
    }
}

void drawConnector(QPainter &g)
{
    // The D-shaped shell: the 13-pin side is the longer one.
    g.setPen(QPen(kBlack, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    g.setBrush(Qt::NoBrush);
    g.drawPolygon(QPolygonF({centre(P{kShellLeft, 32}), centre(P{kShellRight, 22}), centre(P{kShellRight, 260}),
                             centre(P{kShellLeft, 250})}));
    g.setFont(diagramFont(8, true));
    for (int pin = 1; pin <= 25; ++pin) {
        const QPointF p = centre(pinAt(pin));
        g.setPen(QPen(kBlack, 1.0));
        g.setBrush(Qt::white);
        g.drawEllipse(p, 2.5, 2.5);
        // Numbers read upwards, between the two columns.
        g.save();
        g.translate(p.x() + (pin <= 13 ? -9 : 9), p.y());
        g.rotate(-90);
        g.drawText(QRectF(-8, -4.5, 16, 9), Qt::AlignCenter, QString::number(pin));
        g.restore();
    }
}

} // namespace

ConnectorDiagram::Schematic ConnectorDiagram::schematic()
{
    Schematic s;
    for (int pin : kConnectedPins) {
        const P p = pinAt(pin);
        s.conductors.append({qp(p), QPoint(pin <= 13 ? kShellRight : kShellLeft, p.y), kBlack});
        s.anchors.append({QStringLiteral("pin %1").arg(pin), qp(p)});
    }
    for (const Item &item : kDiagram)
        addItem(item, s);
    return s;
}

void ConnectorDiagram::paintDiagram(QPainter &painter)
{
    painter.save();
    // Antialiasing smooths the slanted and round shapes; the wiring, drawn one pixel wide through
    // pixel centres, stays sharp and keeps its exact colours.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Schematic s = schematic();
    for (const Conductor &c : s.conductors)
        if (c.colour != kBlack)
            stroke(painter, c.colour, c.a, c.b);
    qsizetype part = 0;
    for (const Item &item : kDiagram) {
        const bool hasBody = item.kind == Kind::Resistor || item.kind == Kind::Capacitor || item.kind == Kind::Npn;
        drawItem(painter, item, hasBody ? s.parts[part++].body : QRect());
    }
    // The black leads over the wires they continue and the bodies they enter (a transistor's
    // circle crosses its base lead), then the connector's pins over their leads.
    for (const Conductor &c : s.conductors)
        if (c.colour == kBlack)
            stroke(painter, c.colour, c.a, c.b);
    drawConnector(painter);
    painter.restore();
}

void ConnectorDiagram::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintDiagram(painter);
}
