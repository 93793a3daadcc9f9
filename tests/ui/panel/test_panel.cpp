// The panel's start state, the blink monitor and the ways the program ends.
#include "app/program_windows.h"
#include "core/bus/bus.h"
#include "core/protocol/port_wiring.h"
#include "support/gui_helpers.h"
#include "support/panel_suite.h"
#include "support/port_recorder.h"
#include "ui/common/forms.h"
#include "ui/common/process_setup.h"
#include "ui/common/ui_fonts.h"
#include "ui/panel/form_main.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <map>
#include <memory>

namespace
{
// An environment of NAME=value entries, looked up as the display checks look up the real one.
class Environment
{
public:
    explicit Environment(const QStringList &entries)
    {
        for (const QString &entry : entries)
            m_values[entry.section('=', 0, 0).toStdString()] = entry.section('=', 1).toStdString();
    }
    const char *operator()(const char *name) const
    {
        const auto found = m_values.find(name);
        return found == m_values.end() ? nullptr : found->second.c_str();
    }

private:
    std::map<std::string, std::string> m_values;
};
} // namespace

class TestPanel : public PanelSuite
{
    Q_OBJECT

private slots:
    void initTestCase() { registerFontSubstitutes(); }
    void init()
    {
        startFreshForms();
        m_bus = std::make_unique<Bus>();
    }
    void cleanup()
    {
        m_panel.reset();
        m_bus.reset();
    }

    void startState()
    {
        PortRecorder rec(*m_bus);
        FormMain &p = openPanel();
        QCOMPARE(p.windowTitle(), QString("KLD7140 (SPI) and KLD7141 (I²C) 5x7 Matrix LED Drivers Test Bench"));
        QCOMPARE(p.size(), QSize(504, 503));
        QCOMPARE(p.cmdExit->text(), QString("E&xit"));
        QCOMPARE(p.cmdExit->geometry(), QRect(432, 248, 65, 25));
        QCOMPARE(p.fraBlink->title(), QString("Blink Phase"));
        QCOMPARE(QApplication::focusWidget(), p.cmdExit);
        const BusState &b = m_bus->state();
        QCOMPARE(b.PortAddress, int16_t(888));
        QCOMPARE(b.BlinkMask, int16_t(64));
        QVERIFY(b.SpiSelected);
        QCOMPARE(b.SpiDriverCount, int16_t(1));
        QCOMPARE(b.I2cDriverCount, int16_t(1));
        QCOMPARE(b.FontBits, std::string(840, ' '));
        QCOMPARE(b.NoOpData, std::string("11111111"));
        QCOMPARE(p.FontRegister, std::string("00000101"));
        QVERIFY(!p.GlobalWrite);
        QCOMPARE(Forms::openCount(), 1);
        QTest::qWait(50);
        QVERIFY(rec.writes.empty()); // nothing is written at start
        saveScreenshot(&p, "panel-start");
    }

    // Every frame's line runs through its caption and clears the first row of controls in it
    // (Port Address, Blink Phase, the flag frames, the chain controls), at the layout's places.
    void framesRunThroughTheirCaptions()
    {
        FormMain &p = openPanel();
        const QString problems = frameProblems(&p);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(p.findChildren<QGroupBox *>().size(), 10);
        QCOMPARE(p.fraBlink->geometry(), QRect(360, 192, 137, 41)); // twips 5400, 2880, 2052 x 612
        saveScreenshot(&p, "panel-frames");
    }

    void captionsAreShownAlone()
    {
        setUpApplication();
        // A display name set for the application would be appended to every title bar on X11 and
        // Wayland ("... Test Bench — name"); without one the platform shows the caption as it is.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        QVERIFY(QApplication::quitOnLastWindowClosed());
    }

    // Before Qt starts, the program decides whether a window system can be reached at all.
    void displayCheck_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<bool>("available");
        QTest::newRow("nothing set") << QStringList{"HOME=/root"} << false;
        QTest::newRow("empty DISPLAY") << QStringList{"DISPLAY="} << false;
        QTest::newRow("X11") << QStringList{"DISPLAY=:0"} << true;
        QTest::newRow("Wayland") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << true;
        QTest::newRow("Wayland socket handed over") << QStringList{"WAYLAND_SOCKET=5"} << true;
        QTest::newRow("platform chosen") << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
    }
    void displayCheck()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, available);
        const Environment lookup(environment);
        QCOMPARE(displayAvailable(lookup), available);
    }

    // A display named but not opened: the words name every variable that named one and pass on
    // what Qt's platform plugins reported.
    void displayNotOpenedMessage_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("X11, Qt's words") << QStringList{"DISPLAY=:97", "HOME=/root"}
                                         << QStringList{"qt.qpa.xcb: could not connect to display :97"}
                                         << "kld-testbench: the display could not be opened (DISPLAY=:97).";
        QTest::newRow("Wayland and X11")
            << QStringList{"WAYLAND_DISPLAY=wayland-9", "DISPLAY=localhost:10.0"} << QStringList{}
            << "kld-testbench: the display could not be opened (DISPLAY=localhost:10.0, WAYLAND_DISPLAY=wayland-9).";
        QTest::newRow("platform chosen")
            << QStringList{"QT_QPA_PLATFORM=eglfs", "DISPLAY="}
            << QStringList{"qt.qpa.plugin: Could not find the Qt platform plugin \"eglfs\"", "second line"}
            << "kld-testbench: the display could not be opened (QT_QPA_PLATFORM=eglfs).";
    }
    void displayNotOpenedMessage()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, details);
        QFETCH(QString, firstLine);
        const Environment lookup(environment);
        std::vector<std::string> lines;
        for (const QString &line : details)
            lines.push_back(line.toStdString());
        const QStringList message =
            QString::fromStdString(::displayNotOpenedMessage(lookup, lines)).split('\n', Qt::SkipEmptyParts);
        QStringList expected{firstLine,
                             "It is a graphical program and needs one: start it from a desktop session, over SSH with",
                             "\"ssh -X\", or under \"xvfb-run kld-testbench\"."};
        if (!details.isEmpty())
            expected << "What Qt reported:";
        for (const QString &line : details)
            expected << "  " + line;
        QCOMPARE(message, expected);
    }

    // While the application is built, Qt's messages are held back; then they go their usual way,
    // in order, and the earlier handler is back.
    void displayOpenGuardPassesMessagesOn()
    {
        static QStringList seen;
        seen.clear();
        const QtMessageHandler before =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
                seen << QString::fromLatin1(context.category) + ": " + text;
            });
        {
            DisplayOpenGuard guard;
            QMessageLogger(nullptr, 0, nullptr, "qt.qpa.test").warning("first");
            QMessageLogger(nullptr, 0, nullptr, "qt.qpa.test").info("second");
            QVERIFY(seen.isEmpty());
            guard.finish();
            QCOMPARE(seen, (QStringList{"qt.qpa.test: first", "qt.qpa.test: second"}));
        }
        qWarning("after");
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.last(), QString("default: after"));
        qInstallMessageHandler(before);
    }

    void blinkLabelFollowsTheLine_data()
    {
        QTest::addColumn<int>("portAddress");
        QTest::addColumn<bool>("high");
        QTest::newRow("LPT1 high") << 888 << true;
        QTest::newRow("LPT1 low") << 888 << false;
        QTest::newRow("LPT2 high") << 632 << true;
        QTest::newRow("LPT2 low") << 632 << false;
    }
    void blinkLabelFollowsTheLine()
    {
        QFETCH(int, portAddress);
        QFETCH(bool, high);
        // Only the status register one above the selected data register carries the level.
        std::vector<int32_t> reads;
        m_bus->chooser().setSimulatedBlinkSource([&](int32_t base) {
            reads.push_back(base + 1);
            return base == portAddress && high;
        });
        FormMain &p = openPanel();
        m_bus->state().PortAddress = int16_t(portAddress);
        p.pollBlink();
        QCOMPARE(reads.back(), portAddress + 1);
        QCOMPARE(p.lblBlinkPhase->text(), QString(high ? "High - Phase 0" : "Low - Phase 1"));
        QCOMPARE(p.lblBlinkPhase->palette().color(QPalette::WindowText), high ? QColor(255, 0, 0) : QColor(0, 255, 0));
        // The timer keeps it current without a direct call.
        m_bus->chooser().setSimulatedBlinkSource([](int32_t) { return true; });
        QTRY_COMPARE(p.lblBlinkPhase->text(), QString("High - Phase 0"));
        m_bus->chooser().setSimulatedBlinkSource({});
    }

    // While a handler holds the thread (a modal window, the test stream) the blink label stays as
    // it was, and follows the line again once the handler returns.
    void blinkPollWaitsWhileBusy()
    {
        bool blink = true;
        m_bus->chooser().setSimulatedBlinkSource([&](int32_t) { return blink; });
        FormMain &p = openPanel();
        QTRY_COMPARE(p.lblBlinkPhase->text(), QString("High - Phase 0"));
        {
            Forms::BusyScope outer;
            Forms::BusyScope inner;
            blink = false;
            QTest::qWait(60);
            QCOMPARE(p.lblBlinkPhase->text(), QString("High - Phase 0"));
        }
        QTRY_COMPARE(p.lblBlinkPhase->text(), QString("Low - Phase 1"));
        m_bus->chooser().setSimulatedBlinkSource({});
    }

    void programEnds_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Esc") << 0;
        QTest::newRow("Enter at start") << 1;
        QTest::newRow("Space at start") << 2;
        QTest::newRow("Exit clicked") << 3;
        QTest::newRow("panel closed") << 4;
    }
    void programEnds()
    {
        QFETCH(int, how);
        FormMain &p = openPanel();
        QVERIFY(!Forms::ending());
        switch (how) {
        case 0:
            QTest::keyClick(&p, Qt::Key_Escape);
            break;
        case 1:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case 2:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            break;
        case 3:
            QTest::mouseClick(p.cmdExit, Qt::LeftButton);
            break;
        case 4:
            p.close();
            break;
        }
        QVERIFY(Forms::ending());
        QVERIFY(!p.isVisible());
        QCOMPARE(Forms::openCount(), 0);
    }
};

int runControlTests(int argc, char **argv);
int runFontCommandTests(int argc, char **argv);
int runDemoPatternTests(int argc, char **argv);

// Four fixtures in one executable: start-up and ending, the controls, the font commands, the
// demonstration pattern.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPanel startUp;
    const int failedStartUp = QTest::qExec(&startUp, argc, argv);
    return failedStartUp + runControlTests(argc, argv) + runFontCommandTests(argc, argv)
           + runDemoPatternTests(argc, argv);
}

#include "test_panel.moc"
