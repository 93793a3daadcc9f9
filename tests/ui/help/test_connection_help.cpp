// The help window, the No-Op test stream's loop and the demonstration pattern, seen on the port.
#include "core/bus/bus_state.h"
#include "core/commands/demo_pattern.h"
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "support/recording_port.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/clickable_label.h"
#include "ui/common/forms.h"
#include "ui/common/twips.h"
#include "ui/common/ui_fonts.h"
#include "ui/help/connection_help.h"
#include "ui/help/connector_diagram.h"
#include "ui/help/no_op_stream.h"
#include "ui/help/paragraph_label.h"
#include "ui/panel/form_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace
{

// Stands in for the control panel: one program window whose closing ends the program.
class StandInPanel : public QWidget
{
public:
    // The window has a fixed size, so the centring check in windowOpensStoppedAndSendsNothing
    // starts from a known frame.
    StandInPanel()
    {
        setFixedSize(twipsSize(7560, 7548));
        // Registering makes this count as a program window: the tests expect Forms::openCount() to
        // be 1 once the help window has closed and only the panel is left.
        Forms::add(this);
    }

protected:
    // Closing with the title bar must reach Forms::endProgram, because
    // closingThePanelEndsEverything compares this route with calling endProgram directly.
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        Forms::endProgram();
    }
};

// RunTestStream returns nothing to the tests while it runs, so the steps look the window up among
// the application's top-level widgets. A hidden window does not count, and the result is null when
// none is shown.
Test_Help *openHelp()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *help = qobject_cast<Test_Help *>(w); help && help->isVisible())
            return help;
    return nullptr;
}

// Unlike openHelp this counts hidden windows too, so a help window that was closed but not
// destroyed still shows up in cleanup.
int helpWindowsAlive()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<Test_Help *>(w) != nullptr;
    return n;
}

// The wiring diagram read as a circuit: which lines touch, and so which nets its parts join.
struct DiagramNets {
    using Conductor = ConnectorDiagram::Conductor;
    ConnectorDiagram::Schematic s = ConnectorDiagram::schematic();
    // While the constructor runs, each entry links to another conductor of the same net.
    // Afterwards each holds the index of its net's root, so equal entries mean joined conductors.
    QList<int> netOf; // per conductor

    // Tests the box around the line, ends included. That is exact only for horizontal and vertical
    // lines, which diagramHasNoLooseEnds checks for every conductor.
    static bool on(QPoint p, const Conductor &c)
    {
        return p.x() >= std::min(c.a.x(), c.b.x()) && p.x() <= std::max(c.a.x(), c.b.x())
               && p.y() >= std::min(c.a.y(), c.b.y()) && p.y() <= std::max(c.a.y(), c.b.y());
    }
    // Conductors meeting at p, counting one that passes through p twice (it leaves p both ways).
    int degree(QPoint p) const
    {
        // An end touching p adds 1 and a line running through p adds 2. At a T joint, where one
        // line ends on the middle of another, the sum is 1 + 2 = 3, the smallest degree that calls
        // for a dot.
        int n = 0;
        for (const Conductor &c : s.conductors)
            n += (p == c.a || p == c.b) ? 1 : on(p, c) ? 2 : 0;
        return n;
    }
    DiagramNets()
    {
        // Every conductor starts as a net of its own, being its own root.
        for (qsizetype i = 0; i < s.conductors.size(); ++i)
            netOf.append(int(i));
        // Follows the links until an entry points to itself. That entry is the root standing for
        // the whole net.
        auto root = [&](int i) {
            while (netOf[i] != i)
                i = netOf[i];
            return i;
        };
        // Two lines are one net when an end of one lies on the other.
        for (qsizetype i = 0; i < s.conductors.size(); ++i)
            for (qsizetype j = 0; j < s.conductors.size(); ++j) {
                // Only the ends are tried, so two lines that merely cross stay separate nets. The
                // loops visit each pair in both orders, so a T joint is found whichever line has
                // its end there. Comparing a line with itself changes nothing.
                const Conductor &a = s.conductors[i], &b = s.conductors[j];
                if (on(a.a, b) || on(a.b, b))
                    netOf[root(int(i))] = root(int(j));
            }
        // Replaces each link by its root. Roots point to themselves and so do not change, which
        // makes it fine to do this in place, in any order.
        for (int &n : netOf)
            n = root(n);
    }
    // Gives the net of the first conductor through p, or -1 when no line passes there. Where two
    // nets cross, the lower conductor index decides, so callers ask about ends, terminals and
    // anchors instead.
    int netAt(QPoint p) const
    {
        for (qsizetype i = 0; i < s.conductors.size(); ++i)
            if (on(p, s.conductors[i]))
                return netOf[i];
        return -1;
    }
    // A net by its pins, flags and symbols ("pin 2", "SPI_CLK", "0V"); "-" when it has none.
    QString name(int net) const
    {
        // The test for net >= 0 matters because an anchor lying off every line also gives -1 and
        // would otherwise lend its name to an unconnected point. Sorting makes the name
        // independent of the order of the anchors.
        QStringList anchors;
        for (const ConnectorDiagram::Anchor &a : s.anchors)
            if (netAt(a.at) == net && net >= 0)
                anchors << a.name;
        anchors.sort();
        return anchors.isEmpty() ? QStringLiteral("-") : anchors.join('+');
    }
    // Each part with the nets it joins; a transistor's base named by the resistor that drives it.
    QStringList parts() const
    {
        QStringList lines;
        for (const ConnectorDiagram::Part &part : s.parts) {
            // The code reads a transistor's terminals as base, collector and emitter, in that
            // order; other parts are described by their first two terminals.
            if (part.value == "NPN") {
                // The base line has no pin or flag, so its own name would be "-". The loop finds
                // the part with one terminal on that net and names the net at its other terminal,
                // 1 - t: a 10K between the base and pin 6 gives "10K to pin 6".
                const int base = netAt(part.terminals[0]);
                QString via;
                for (const ConnectorDiagram::Part &other : s.parts)
                    for (int t : {0, 1})
                        if (other.value != "NPN" && netAt(other.terminals[t]) == base)
                            via = other.value + " to " + name(netAt(other.terminals[1 - t]));
                lines << QString("NPN: base %1, collector %2, emitter %3")
                             .arg(via, name(netAt(part.terminals[1])), name(netAt(part.terminals[2])));
            } else {
                // Sorted so that a part reads the same whichever way round it is drawn: both
                // directions of the 100K give "100K: V+ | pin 10".
                QStringList ends = {name(netAt(part.terminals[0])), name(netAt(part.terminals[1]))};
                ends.sort();
                lines << part.value + ": " + ends.join(" | ");
            }
        }
        return lines;
    }
};

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values
    // The window handed to RunTestStream. It is made anew in init and destroyed in cleanup, so a
    // test may hide it, close it or replace it.
    std::unique_ptr<StandInPanel> m_panel;

    // Runs `steps` one after another, `gapMs` apart, inside the help window's loop, and returns
    // when the loop ends. The steps play the user: they click, press keys and open windows.
    void runStream(std::vector<std::function<void()>> steps, int gapMs = 30)
    {
        // The function has to call itself from a timer, after the call that armed the timer has
        // returned, so it lives on the heap and each timer holds a share of it. It therefore holds
        // itself as well, until it is cleared below.
        auto next = std::make_shared<std::function<void(size_t)>>();
        *next = [steps, gapMs, next](size_t i) {
            if (i >= steps.size())
                return;
            // The following step is armed only after this one returns. A step that runs a modal
            // window therefore holds back the rest of the script, and gapMs counts from its end.
            QTimer::singleShot(gapMs, [steps, gapMs, next, i] {
                steps[i]();
                (*next)(i + 1);
            });
        };
        (*next)(0);
        // A script that fails half-way must not leave the loop running for ever.
        bool timedOut = false;
        QTimer guard;
        // The limit is the script's own length plus five seconds: three steps 30 ms apart get 5090
        // ms. Closing the help window is what lets RunTestStream return, so the script has to do
        // that or the guard does it and the test fails.
        guard.setSingleShot(true);
        guard.callOnTimeout([&] {
            timedOut = true;
            if (Test_Help *help = openHelp())
                help->close();
        });
        guard.start(int(steps.size()) * gapMs + 5000);
        // Blocks until the help window's loop ends. The first step is already armed at this point,
        // since nothing after this call runs until the window is gone.
        RunTestStream(bus(), m_panel.get());
        *next = nullptr; // breaks the cycle
        QVERIFY2(!timedOut, "the help window was still open after the script");
    }

    // Takes a pointer to the member, so a step can name a button before the window holding it
    // exists. A failing QVERIFY here is recorded and leaves press, not the test that called it.
    static void press(QPushButton *Test_Help::*button)
    {
        Test_Help *help = openHelp();
        QVERIFY(help);
        QTest::mouseClick(help->*button, Qt::LeftButton);
    }

private slots:
    void initTestCase() { registerFontSubstitutes(); }
    void init()
    {
        // Must come before the panel is made, because the panel's constructor registers itself
        // with Forms.
        startFreshForms();
        bus.renew();
        m_panel = std::make_unique<StandInPanel>();
        m_panel->move(400, 300);
        m_panel->show();
        // Waits until the panel is really on the screen, since the tests compare positions with it
        // and the stream depends on the panel being shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }
    void cleanup()
    {
        m_panel.reset();
        // Counted after the panel has gone, so the check covers windows left behind by any way of
        // ending a test.
        QCOMPARE(helpWindowsAlive(), 0); // closed windows are destroyed
        QVERIFY(!bus().state().TestStreamOn);
        bus.clear();
    }

    void windowOpensStoppedAndSendsNothing()
    {
        // Made before the window opens, so a write during opening would be recorded too.
        PortRecorder rec(bus());
        std::map<QString, QRect> geometry;
        // The flags start at the opposite of what is expected, so a step that never ran fails the
        // test. All values are copied out inside the step because the window is destroyed before
        // runStream returns.
        bool startEnabled = false, stopEnabled = true, flagsOk = false, centred = false;
        QString title, instructions, heading;
        QFont headingFont, textFont;
        runStream({[&] {
                       Test_Help *h = openHelp();
                       QVERIFY(h);
                       title = h->windowTitle();
                       // Direct children only, so that each geometry is relative to the window
                       // itself and can be compared with the expected rectangles without
                       // conversion.
                       for (QWidget *c : h->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                           geometry[c->objectName()] = c->geometry();
                       geometry["window"] = QRect(QPoint(), h->size());
                       startEnabled = h->cmdStartTestNoOps->isEnabled();
                       stopEnabled = h->cmdStopTestNoOps->isEnabled();
                       // The window type is compared through the mask, leaving out the hint bits.
                       // The window must also have no parent, although it is placed over the
                       // panel.
                       flagsOk = (h->windowFlags() & Qt::WindowType_Mask) == Qt::Tool && h->parentWidget() == nullptr;
                       // manhattanLength adds the horizontal and vertical offsets, so the two
                       // centres may be 2 pixels apart in total, which leaves room for rounding
                       // with odd sizes.
                       centred =
                           (h->frameGeometry().center() - m_panel->frameGeometry().center()).manhattanLength() <= 2;
                       heading = h->lblConnections->text();
                       headingFont = h->lblConnections->font();
                       instructions = h->lblInstructions->storedText();
                       textFont = h->lblInstructions->font();
                       saveScreenshot(h, "help-window");
                   },
                   [] { press(&Test_Help::cmdExit); }},
                  60);
        QVERIFY(rec.writes.empty());
        QCOMPARE(title, QString("KLD7140 and KLD7141 Utility Instructions and Test Stream facility"));
        QVERIFY(flagsOk);
        QVERIFY(centred);
        QVERIFY(startEnabled);
        QVERIFY(!stopEnabled);
        const std::map<QString, QRect> expected = {
            {"window", twipsRect(0, 0, 12732, 6312)},
            {"lblConnections", twipsRect(120, 120, 2652, 252)},
            {"picConnector", twipsRect(120, 480, 6960, 5652)},
            {"lblInstructions", twipsRect(7200, 240, 5508, 5532)},
            {"cmdStartTestNoOps", twipsRect(7080, 5880, 1692, 372)},
            {"cmdStopTestNoOps", twipsRect(9120, 5880, 1572, 372)},
            {"cmdExit", twipsRect(11040, 5880, 1572, 372)},
        };
        // Looking up a name the window does not have yields an empty rectangle, so a renamed or
        // missing control fails here as well.
        for (const auto &[name, rect] : expected)
            QCOMPARE(geometry[name], rect);
        QCOMPARE(heading, QString("Parallel Port Connections"));
        QVERIFY(headingFont.bold() && headingFont.underline());
        QCOMPARE(headingFont.pointSizeF(), 10.2);
        QCOMPARE(textFont.pointSizeF(), 9.0);
        // Four paragraphs joined by LF CR CR, and nothing else that breaks a line.
        QCOMPARE(instructions.size(), 1306);
        // Three joints separate four paragraphs. Each holds one LF and two CRs, hence the counts
        // of 3 and 6 below; any further line break inside a paragraph would raise one of them.
        QCOMPARE(instructions.split(QString("\n\r\r")).size(), 4);
        QCOMPARE(instructions.count('\n'), 3);
        QCOMPARE(instructions.count('\r'), 6);
        QCOMPARE(instructions.count(QString::fromUtf8("I²C")), 3);
        QVERIFY(instructions.startsWith("This utility uses the PC parallel port"));
        QVERIFY(instructions.endsWith("can be used safely at any time."));
    }

    void diagramStaysInsideItsSize()
    {
        // Rendered four times larger on a bigger sheet: no ink outside the drawing's own size.
        const int scale = 4, w = ConnectorDiagram::DrawingWidth, h = ConnectorDiagram::DrawingHeight;
        // The extra 20 units lie to the right of the drawing and below it, and become 80 pixels
        // each way at this scale. Ink found there has passed the size the drawing claims.
        QImage sheet((w + 20) * scale, (h + 20) * scale, QImage::Format_ARGB32);
        sheet.fill(Qt::transparent);
        QPainter painter(&sheet);
        painter.scale(scale, scale);
        ConnectorDiagram::paintDiagram(painter);
        // Drawing has to be finished before the pixels are read.
        painter.end();
        int inkInside = 0, inkOutside = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x)
                if (qAlpha(sheet.pixel(x, y)) != 0)
                    ++((x < w * scale && y < h * scale) ? inkInside : inkOutside);
        QCOMPARE(inkOutside, 0);
        QVERIFY(inkInside > 0);
        // Saved large for reading the small print; the window's own PNG is saved with it.
        QImage paper(sheet.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        // The temporary painter is destroyed at the end of this statement, so the picture is
        // complete when it is saved.
        QPainter(&paper).drawImage(0, 0, sheet);
        const QString dir = qEnvironmentVariable("KLD_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(paper.save(dir + "/connector-diagram-x4.png"));
    }

    void diagramWiringIsTheDesignedCircuit()
    {
        // Read from the drawing's own lines: what a user tracing the diagram would wire.
        const DiagramNets nets;
        QStringList circuit = nets.parts();
        // The set keeps one entry for each root, so each net gives one line however many
        // conductors it has. Two separate nets with the same name still give two lines.
        std::set<int> seen(nets.netOf.begin(), nets.netOf.end());
        for (int net : seen)
            circuit << "net " + nets.name(net);
        // Both lists are sorted and keep their duplicates, so the order of drawing does not matter
        // but the number of equal parts and nets does.
        circuit.sort();
        // "-" is a net without a pin, flag or symbol. The two "net -" lines are the transistor
        // bases, matching the "-" end of each 10K. "BLINK+BLINK" means that two anchors of that
        // name lie on one net.
        QStringList expected = {
            "100K: V+ | pin 10",
            "560: BLINK+BLINK | pin 10",
            "NPN: base 10K to pin 6, collector I2C_SDA, emitter 0V",
            "10K: - | pin 6",
            "4K7: I2C_SDA | V+",
            "NPN: base 10K to pin 5, collector I2C_SCL, emitter 0V",
            "10K: - | pin 5",
            "4K7: I2C_SCL | V+",
            "560: SPI_DIN | pin 4",
            "4K7: SPI_DIN | V+",
            "220pF: 0V | SPI_DIN",
            "560: SPI_CS | pin 3",
            "4K7: SPI_CS | V+",
            "220pF: 0V | SPI_CS",
            "560: SPI_CLK | pin 2",
            "4K7: SPI_CLK | V+",
            "220pF: 0V | SPI_CLK",
            // One V+ for the I2C pull-ups and the 100K, one for the SPI pull-ups; a 0V for each
            // capacitor and emitter; pins 18..25 joined to their own 0V.
            "net V+",
            "net V+",
            "net 0V",
            "net 0V",
            "net 0V",
            "net 0V",
            "net 0V",
            "net 0V+pin 18+pin 19+pin 20+pin 21+pin 22+pin 23+pin 24+pin 25",
            "net BLINK+BLINK",
            "net I2C_SDA",
            "net I2C_SCL",
            "net SPI_DIN",
            "net SPI_CS",
            "net SPI_CLK",
            "net pin 2",
            "net pin 3",
            "net pin 4",
            "net pin 5",
            "net pin 6",
            "net pin 10",
            "net -",
            "net -",
        };
        expected.sort();
        QCOMPARE(circuit, expected);
    }

    void diagramHasNoLooseEnds()
    {
        const DiagramNets nets;
        const ConnectorDiagram::Schematic &s = nets.s;
        QStringList loose;
        auto where = [](QPoint p) { return QString("(%1, %2)").arg(p.x()).arg(p.y()); };
        auto isAnchor = [&](QPoint p) {
            return std::any_of(s.anchors.begin(), s.anchors.end(), [&](const auto &a) { return a.at == p; });
        };
        // A line may end inside a part's outline without meeting another line, since the part
        // itself then takes the connection.
        auto inBody = [&](QPoint p) {
            return std::any_of(s.parts.begin(), s.parts.end(), [&](const auto &part) { return part.body.contains(p); });
        };
        for (const ConnectorDiagram::Conductor &c : s.conductors) {
            // Lines of no length and slanting lines are refused, because DiagramNets::on, and with
            // it the nets and the degrees, depends on straight lines along the axes.
            QVERIFY2(c.a != c.b && (c.a.x() == c.b.x() || c.a.y() == c.b.y()), qPrintable(where(c.a)));
            // Each end meets another line, a part's body, or a pin, flag or symbol.
            for (QPoint end : {c.a, c.b})
                if (nets.degree(end) < 2 && !isAnchor(end) && !inBody(end))
                    loose << "line end " + where(end);
        }
        for (const ConnectorDiagram::Anchor &a : s.anchors)
            if (nets.netAt(a.at) < 0)
                loose << a.name + " " + where(a.at);
        // Part terminals are held to the same rule: at least two line ends, a line passing
        // through, or an anchor at the very same point.
        for (const ConnectorDiagram::Part &part : s.parts)
            for (QPoint t : part.terminals)
                if (nets.degree(t) < 2 && !isAnchor(t))
                    loose << part.value + " lead " + where(t);
        // Comparing with an empty list, rather than testing a flag, makes a failure print the name
        // and position of every loose end.
        QCOMPARE(loose, QStringList());
        // A dot wherever three or more lines meet, and nowhere else.
        QStringList dots;
        // Looking at line ends is enough, since every joint has at least one line ending on it. A
        // crossing without an end there joins nothing and needs no dot.
        for (const ConnectorDiagram::Conductor &c : s.conductors)
            for (QPoint end : {c.a, c.b})
                if (nets.degree(end) >= 3 && !s.dots.contains(end))
                    dots << "no dot at " + where(end);
        for (QPoint d : s.dots)
            if (nets.degree(d) < 3)
                dots << "stray dot at " + where(d);
        // Each line that ends at an undotted joint reports it, so the same place can appear
        // several times.
        dots.removeDuplicates();
        QCOMPARE(dots, QStringList());
    }

    void diagramCrossesOnlyWhereItMust()
    {
        // Lines of different nets crossing without a dot. One V+ above three parallel SPI lines
        // reaches the lower two only across the lines above them (three crossings). The I2C V+
        // feeds the 100K on the BLINK side and both pull-ups: SDA's transistor, from pin 6 to the
        // SDA flag, separates SCL's pull-up from SCL's own line, so one of SCL's must cross it.
        const DiagramNets nets;
        const auto &c = nets.s.conductors;
        QStringList crossings;
        for (qsizetype i = 0; i < c.size(); ++i)
            for (qsizetype j = 0; j < c.size(); ++j) {
                // Line i must be horizontal and line j vertical. Though the loops visit every
                // ordered pair, each crossing is therefore counted once.
                const bool horizontal = c[i].a.y() == c[i].b.y() && c[i].a.x() != c[i].b.x();
                const bool vertical = c[j].a.x() == c[j].b.x() && c[j].a.y() != c[j].b.y();
                if (!horizontal || !vertical)
                    continue;
                // The only point where the two could cross: the vertical line's x with the
                // horizontal line's y. Lines from (0, 10) to (50, 10) and from (20, 0) to (20, 30)
                // give (20, 10). A point that is an end of either line is a joint, not a crossing.
                const QPoint x(c[j].a.x(), c[i].a.y());
                const bool inside = DiagramNets::on(x, c[i]) && DiagramNets::on(x, c[j]) && x != c[i].a && x != c[i].b
                                    && x != c[j].a && x != c[j].b;
                if (!inside)
                    continue;
                // Sorted so that a pair reads the same whichever of the two nets is the horizontal
                // one.
                QStringList pair = {nets.name(nets.netOf[i]), nets.name(nets.netOf[j])};
                pair.sort();
                crossings << pair.join(" x ");
            }
        crossings.sort();
        QCOMPARE(crossings,
                 QStringList({"I2C_SCL x I2C_SDA", "SPI_CLK x SPI_CS", "SPI_CLK x SPI_DIN", "SPI_CS x SPI_DIN"}));
    }

    void diagramLinesAreCrisp_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("the widget, grabbed") << 1;
        QTest::newRow("a screen with twice the pixels") << 2;
    }
    void diagramLinesAreCrisp()
    {
        QFETCH(int, scale);
        const QColor paper(212, 208, 200);
        QImage image;
        // Scale 1 goes through the widget itself. Scale 2 calls paintDiagram on an image with
        // twice the pixels, so it does not need such a screen.
        if (scale == 1) {
            ConnectorDiagram diagram;
            // The widget has to fill its own background with the known paper colour, to give the
            // same ground as the image filled by hand.
            diagram.setAutoFillBackground(true);
            QPalette palette = diagram.palette();
            palette.setColor(QPalette::Window, paper);
            diagram.setPalette(palette);
            diagram.resize(ConnectorDiagram::DrawingWidth, ConnectorDiagram::DrawingHeight);
            image = diagram.grab().toImage();
        } else {
            image = QImage(ConnectorDiagram::DrawingWidth * scale, ConnectorDiagram::DrawingHeight * scale,
                           QImage::Format_RGB32);
            // Set before the painter is made, so that the painter works in drawing units while
            // each unit covers 2 x 2 pixels.
            image.setDevicePixelRatio(scale);
            image.fill(paper);
            QPainter painter(&image);
            ConnectorDiagram::paintDiagram(painter);
        }
        // Position p is turned into pixels by multiplying with scale, so the image must have
        // exactly this width. A grab from a screen with its own scaling would fail here rather
        // than give misleading colours.
        QCOMPARE(image.width(), ConnectorDiagram::DrawingWidth * scale);
        // Every pixel a line covers is the line's own colour, not blended with the paper: away
        // from its ends, the dots and the pins, flags and symbols drawn over it.
        const ConnectorDiagram::Schematic s = ConnectorDiagram::schematic();
        auto near = [](QPoint p, QPoint q, int d) {
            return std::abs(p.x() - q.x()) <= d && std::abs(p.y() - q.y()) <= d;
        };
        int checked = 0;
        QStringList blended;
        for (const ConnectorDiagram::Conductor &c : s.conductors) {
            // The sign of each difference gives a step of one unit along the line: from (10, 5) to
            // (4, 5) it is (-1, 0). The walk reaches c.b only because lines are horizontal or
            // vertical. Both ends are left out.
            const QPoint step((c.b.x() > c.a.x()) - (c.b.x() < c.a.x()), (c.b.y() > c.a.y()) - (c.b.y() < c.a.y()));
            for (QPoint p = c.a + step; p != c.b; p += step) {
                if (std::any_of(s.dots.begin(), s.dots.end(), [&](QPoint d) { return near(p, d, 2); })
                    || std::any_of(s.anchors.begin(), s.anchors.end(), [&](const auto &a) { return near(p, a.at, 3); }))
                    continue;
                // One drawing unit covers scale x scale pixels, and each of them must have the
                // line's colour. A blurred line would show up in part of the block only.
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const QColor seen = image.pixelColor(p.x() * scale + dx, p.y() * scale + dy);
                        ++checked;
                        if (seen != c.colour)
                            blended << QString("(%1, %2) is %3, not %4")
                                           .arg(p.x())
                                           .arg(p.y())
                                           .arg(seen.name(), c.colour.name());
                    }
            }
        }
        // Guards against passing because nearly everything was skipped. At scale 2 more than 1500
        // x 2 x 2 = 6000 pixels must have been compared.
        QVERIFY(checked > 1500 * scale * scale);
        // Only the first five are compared, to keep the message readable; one blended pixel is
        // still enough to fail.
        QCOMPARE(blended.mid(0, 5), QStringList());
    }

    void streamFrames_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("drivers");
        // The SPI counts fit 32 writes for each chip and 3 more for the pass: 3 x 32 + 3 = 99 and
        // 16 x 32 + 3 = 515. With one word per pass, as in the tests below, it is 35. An I2C pass
        // takes 85 writes with four chips in the settings.
        QTest::addColumn<int>("writesPerPass");
        QTest::newRow("SPI, three chips") << true << 3 << 99;
        QTest::newRow("I2C, four chips") << false << 4 << 85;
        QTest::newRow("SPI, sixteen chips, LPT2") << true << 16 << 515;
    }
    void streamFrames()
    {
        QFETCH(bool, spi);
        QFETCH(int, drivers);
        QFETCH(int, writesPerPass);
        BusState &settings = bus().state();
        settings.SpiSelected = spi;
        // Both counts are set, so the settings match the board in whichever mode the row selects.
        settings.SpiDriverCount = settings.I2cDriverCount = int16_t(drivers);
        if (drivers == 16)
            settings.PortAddress = Lpt2Address;
        VirtualBoardFixture board(bus(), drivers, drivers);
        PortRecorder rec(bus());
        size_t atStop = 0;
        bool stoppedState = false;
        runStream({[] { press(&Test_Help::cmdStartTestNoOps); },
                   [] { QCOMPARE(openHelp()->cmdStartTestNoOps->isEnabled(), false); },
                   [&] {
                       press(&Test_Help::cmdStopTestNoOps);
                       // Taken as soon as the click on Stop returns. One more step follows before
                       // Exit, which gives a stream that had not stopped time to be noticed.
                       atStop = rec.writes.size();
                       stoppedState = openHelp()->cmdStartTestNoOps->isEnabled() && !bus().state().TestStreamOn;
                   },
                   [] { press(&Test_Help::cmdExit); }});
        QVERIFY(stoppedState);
        QCOMPARE(rec.writes.size(), atStop); // nothing after Stop
        const std::vector<uint8_t> values = rec.values();
        // At least two passes are required, so that the checks also cover the change from one
        // frame to the next.
        QVERIFY(values.size() >= size_t(2 * writesPerPass));
        // No remainder means that Stop took effect between passes and did not cut a frame short.
        QCOMPARE(values.size() % writesPerPass, size_t(0));
        for (const PortWrite &w : rec.writes)
            QCOMPARE(w.address, int32_t(settings.PortAddress));
        if (spi) {
            for (const std::vector<uint8_t> &frame : spiFrames(values)) {
                QCOMPARE(int(frame.size()), writesPerPass);
                const std::vector<std::string> words = spiWords(frame);
                // Each frame must hold one No-Op word for every chip in the chain, and no other
                // word.
                QCOMPARE(words, std::vector<std::string>(size_t(drivers), NoOpWord));
            }
        } else {
            const auto transactions = i2cTransactions(values);
            QCOMPARE(transactions.size() * 85, values.size());
            for (const std::vector<uint8_t> &t : transactions)
                QCOMPARE(t, std::vector<uint8_t>({0xA0, 0x00, 0xFF}));
        }
        // Every chip the stream reaches takes only No-Ops, so its registers keep their values;
        // on I2C only driver 1 is addressed.
        for (int n = 1; n <= drivers; ++n) {
            // The write count shows what the chips themselves received. With three SPI chips, 198
            // port writes are two passes, so each chip must report 2. On I2C the passes all go to
            // chip 1 and the others must report 0.
            const LedChip &chip = spi ? board.spiChip(n) : board.i2cChip(n);
            QCOMPARE(chip.writeCount(), (spi || n == 1) ? uint64_t(values.size() / writesPerPass) : uint64_t(0));
            QCOMPARE(chip.configuration(), uint8_t(0));
            QCOMPARE(chip.digitCode(0, 0), uint8_t(0));
        }
    }

    void chipTypeChangeTakesEffectAtTheNextPass()
    {
        PortRecorder rec(bus());
        size_t atSwitch = 0;
        runStream({[] { press(&Test_Help::cmdStartTestNoOps); },
                   [&] {
                       // What the panel's KLD7141 option does, run between two passes.
                       bus().state().SpiSelected = false;
                       // Steps run between passes, so this count marks the exact place where the
                       // recording changes from SPI to I2C.
                       atSwitch = rec.writes.size();
                   },
                   [] { press(&Test_Help::cmdExit); }});
        const std::vector<uint8_t> values = rec.values();
        const std::vector<uint8_t> spiPart(values.begin(), values.begin() + long(atSwitch));
        const std::vector<uint8_t> i2cPart(values.begin() + long(atSwitch), values.end());
        // Whole frames of 35 up to the switch show that the SPI pass in progress was completed.
        // The I2C part must likewise consist of whole passes of 85.
        QVERIFY(atSwitch > 0 && atSwitch % 35 == 0);
        QCOMPARE(spiWords(spiPart), std::vector<std::string>(atSwitch / 35, NoOpWord));
        QVERIFY(!i2cPart.empty());
        QCOMPARE(i2cPart.size() % 85, size_t(0));
        QCOMPARE(i2cTransactions(i2cPart).size(), i2cPart.size() / 85);
    }

    void modalWindowPausesTheStream()
    {
        PortRecorder rec(bus());
        size_t atOpen = 0, beforeClose = 0, atClose = 0, openCountInside = 0;
        runStream({[] { press(&Test_Help::cmdStartTestNoOps); },
                   [&] {
                       // A panel command that opens a modal window (About, the font designer).
                       QDialog about(m_panel.get());
                       // Registered as the program's own dialogs are, which brings the number of
                       // open windows to three: panel, help and this one.
                       Forms::add(&about);
                       atOpen = rec.writes.size();
                       // Fires inside the dialog's own event loop, because exec does not return
                       // until accept is called. The stream has had 60 ms by then in which it
                       // could have written.
                       QTimer::singleShot(60, &about, [&] {
                           beforeClose = rec.writes.size();
                           openCountInside = size_t(Forms::openCount());
                           about.accept();
                       });
                       // The outer step is suspended here, so Exit is not pressed before the
                       // dialog has closed and another 40 ms have passed.
                       about.exec();
                       atClose = rec.writes.size();
                   },
                   [] { press(&Test_Help::cmdExit); }},
                  40);
        QVERIFY(atOpen > 0);
        QCOMPARE(openCountInside, size_t(3));
        // Nothing was written while the dialog was open, nor between accept and the return of
        // exec.
        QCOMPARE(beforeClose, atOpen);
        QCOMPARE(atClose, atOpen);
        QVERIFY(rec.writes.size() > atClose); // resumed after the window closed
    }

    void closingTheWindowStopsTheStream_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Exit") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("title-bar close") << 2;
    }
    void closingTheWindowStopsTheStream()
    {
        QFETCH(int, how);
        PortRecorder rec(bus());
        size_t atClose = 0;
        runStream({[] { press(&Test_Help::cmdStartTestNoOps); },
                   [&] {
                       Test_Help *h = openHelp();
                       // Read before the window is closed, so the comparison below allows no write
                       // during the closing or after it.
                       atClose = rec.writes.size();
                       switch (how) {
                       case 0:
                           QTest::mouseClick(h->cmdExit, Qt::LeftButton);
                           break;
                       case 1:
                           // The key press needs the window active, since another window may have
                           // the focus.
                           h->activateWindow();
                           QTest::keyClick(h, Qt::Key_Escape);
                           break;
                       case 2:
                           h->close();
                           break;
                       }
                   }});
        QVERIFY(atClose > 0);
        QCOMPARE(rec.writes.size(), atClose);
        QVERIFY(!bus().state().TestStreamOn);
        // Only the panel is left and the program goes on, in contrast to closing the panel itself.
        QCOMPARE(Forms::openCount(), 1);
        QVERIFY(!Forms::ending());
    }

    void reopenedWindowStartsStopped()
    {
        // The first window is closed with the stream running, which is the case where a running
        // state could be carried over.
        runStream({[] { press(&Test_Help::cmdStartTestNoOps); }, [] { openHelp()->close(); }});
        // Made after the first run, so the writes of that stream are not counted.
        PortRecorder rec(bus());
        bool startEnabled = false, stopEnabled = true;
        runStream({[&] {
                       startEnabled = openHelp()->cmdStartTestNoOps->isEnabled();
                       stopEnabled = openHelp()->cmdStopTestNoOps->isEnabled();
                   },
                   [] { press(&Test_Help::cmdExit); }});
        QVERIFY(startEnabled);
        QVERIFY(!stopEnabled);
        QVERIFY(rec.writes.empty());
    }

    void streamRunsOnlyWithExactlyTwoWindows_data()
    {
        QTest::addColumn<bool>("panelShown");
        QTest::addColumn<bool>("extraForm");
        QTest::newRow("panel hidden") << false << false;
        QTest::newRow("a third program window") << true << true;
    }
    void streamRunsOnlyWithExactlyTwoWindows()
    {
        QFETCH(bool, panelShown);
        QFETCH(bool, extraForm);
        m_panel->setVisible(panelShown);
        QWidget extra;
        // The extra window is registered in both rows but shown only in the second. The first row
        // thus leaves the help window alone on the screen, and the second shows three.
        Forms::add(&extra);
        extra.setVisible(extraForm);
        PortRecorder rec(bus());
        // Called directly, since there is no script and no step is needed to close the window: the
        // loop ends by itself when the number of windows is wrong.
        RunTestStream(bus(), m_panel.get()); // returns after one pump, without waiting for an event
        QVERIFY(rec.writes.empty());
        QCOMPARE(helpWindowsAlive(), 0);
    }

    void closingThePanelEndsEverything_data()
    {
        QTest::addColumn<bool>("exitButton");
        QTest::newRow("panel closed") << false;
        QTest::newRow("panel's Exit") << true;
    }
    void closingThePanelEndsEverything()
    {
        QFETCH(bool, exitButton);
        PortRecorder rec(bus());
        size_t atClose = 0;
        runStream({[] { press(&Test_Help::cmdStartTestNoOps); },
                   [&] {
                       atClose = rec.writes.size();
                       // Both ways end in Forms::endProgram, the second through
                       // StandInPanel::closeEvent.
                       if (exitButton)
                           Forms::endProgram(); // what the panel's Exit does
                       else
                           m_panel->close();
                   }});
        QVERIFY(atClose > 0);
        // The ending state outlasts the call, which is why the next RunTestStream opens no window.
        // The startFreshForms call in init gives the next test a new start.
        QVERIFY(Forms::ending());
        QCOMPARE(rec.writes.size(), atClose);
        QCOMPARE(Forms::openCount(), 0);
        // Once the program is ending the button opens nothing.
        RunTestStream(bus(), m_panel.get());
        QCOMPARE(helpWindowsAlive(), 0);
    }
    void panelButtonRunsTheStream()
    {
        m_panel.reset();
        startFreshForms();
        FormMain panel(bus());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.cmdTestStream->parentWidget(), panel.fraConfig);
        QCOMPARE(panel.cmdTestStream->text(), QString("Port Connections and Help..."));
        PortRecorder rec(bus());
        Test_Help *first = nullptr, *second = nullptr;
        size_t beforeSecondPress = 0, afterSecondPress = 0;
        // The timers are armed before the button is clicked, because that click does not return
        // until the help window closes. They then start the stream, press the button again and
        // leave, 40 ms apart.
        QTimer::singleShot(40, [&] {
            first = openHelp();
            if (first)
                QTest::mouseClick(first->cmdStartTestNoOps, Qt::LeftButton);
        });
        QTimer::singleShot(80, [&] {
            // Counting on both sides of the click shows that the second press sends nothing itself
            // and does not start a second loop inside the first.
            beforeSecondPress = rec.writes.size();
            QTest::mouseClick(panel.cmdTestStream, Qt::LeftButton); // pressed again: to the front only
            afterSecondPress = rec.writes.size();
            second = openHelp();
        });
        QTimer::singleShot(120, [&] {
            if (Test_Help *h = openHelp())
                QTest::mouseClick(h->cmdExit, Qt::LeftButton);
        });
        QTest::mouseClick(panel.cmdTestStream, Qt::LeftButton); // returns when the window closes
        QVERIFY(first);
        QCOMPARE(second, first);
        QCOMPARE(afterSecondPress, beforeSecondPress);
        // The stream went on after the second press, and the next check shows that it wrote whole
        // frames of 35 throughout.
        QVERIFY(rec.writes.size() > afterSecondPress);
        QCOMPARE(rec.writes.size() % 35, size_t(0));
        QCOMPARE(Forms::openCount(), 1);
    }
};

int runConnectionHelpTests(int argc, char **argv)
{
    // The suite is made here, when main already has its QApplication. qExec returns the number of
    // failed tests, which main adds to the other suite's, so 0 means that both passed.
    TestHelp tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_connection_help.moc"
