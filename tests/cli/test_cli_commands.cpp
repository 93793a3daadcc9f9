// One table of cases, each sent twice with the same settings: by the control panel's widgets and by
// the command line's commands. The simulated port must receive the same writes from both.
#include "cli/cli_test_support.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"
#include "ui/common/clickable_label.h"
#include "ui/common/ui_fonts.h"
#include "ui/help/connection_help.h"
#include "ui/panel/form_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace
{
// What a user does on the panel for one case, after the settings are made.
using PanelAction = std::function<void(FormMain &panel, Bus &bus)>;

// Types `hex` into a digit's hex field and presses its plane's write button.
PanelAction writeDigit(int digit, const QString &hex, int plane)
{
    // Captured by copy, since the action runs long after writeDigit has returned. The widgets are
    // found by object name: digit 2 and plane 1 give txtHexDigit2 and cmdDigit2P1. A name the
    // panel lacks would give a null pointer here, so rows must keep to digits and planes it has.
    return [=](FormMain &p, Bus &) {
        p.findChild<QLineEdit *>(QStringLiteral("txtHexDigit%1").arg(digit))->setText(hex);
        p.findChild<QPushButton *>(QStringLiteral("cmdDigit%1P%2").arg(digit).arg(plane))->click();
    };
}

// Writes the characters of `text` to the digits of `plane`, one button after the other.
PanelAction writeText(const QString &text, int plane)
{
    // Each character goes in as the hex of its code, on the digit of its position: "Hi" types 48
    // into digit 0 and 69 into digit 1.
    return [=](FormMain &p, Bus &bus) {
        for (int d = 0; d < text.size(); ++d)
            writeDigit(d, QString::number(text[d].unicode(), 16), plane)(p, bus);
    };
}

// Joins panel steps into one action that runs them in the order given. The steps get no bus; a
// case that needs it builds a PanelAction itself.
PanelAction then(std::initializer_list<std::function<void(FormMain &)>> steps)
{
    // The list must be copied: an initializer_list does not own its elements, and they are gone by
    // the time the action runs.
    std::vector<std::function<void(FormMain &)>> list(steps);
    return [list](FormMain &p, Bus &) {
        for (const auto &step : list)
            step(p);
    };
}

// Finds the help window among the application's top-level widgets, as the panel opens it and hands
// out no pointer here. Hidden ones are passed over; null means that none is on screen.
Test_Help *openHelp()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *help = qobject_cast<Test_Help *>(w); help && help->isVisible())
            return help;
    return nullptr;
}

// The help window's stream: Start, a moment of No-Op passes, Stop, Exit.
void runHelpStream(FormMain &p, Bus &)
{
    // Looks the window up when a timer fires, because it does not exist yet when the timers are
    // set. With no window open the press does nothing.
    auto press = [](QPushButton *Test_Help::*button) {
        if (Test_Help *help = openHelp())
            (help->*button)->click();
    };
    // All three timers are set before the click below, which blocks until the window closes; they
    // fire while it is open. The stream runs for about 60 ms, from 30 to 90, so the number of
    // passes differs from run to run.
    QTimer::singleShot(30, [press] { press(&Test_Help::cmdStartTestNoOps); });
    QTimer::singleShot(90, [press] { press(&Test_Help::cmdStopTestNoOps); });
    QTimer::singleShot(120, [press] { press(&Test_Help::cmdExit); });
    p.cmdTestStream->click(); // returns when the window has closed
}

QString g_fontFile; // a font file with a pattern in it, for the uploads

} // namespace

// Lets a test table's column hold a PanelAction and QFETCH take it out again. It specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PanelAction)

class TestCliCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        registerFontSubstitutes();
        // One character for each dot, all dark but the eleven set below. The highest index is 839,
        // so PixelCount must be greater than that.
        std::string bits(FontLayout::PixelCount, '0');
        for (int i : {0, 14, 15, 16, 17, 18, 19, 20, 38, 420, 839})
            bits[size_t(i)] = '1';
        g_fontFile = m_dir.filePath("KLD7140-1_fonts.txt");
        QVERIFY(writeFontFile(g_fontFile.toStdString(), bits).ok);
    }
    // Qt Test calls this before each row of the table, not just once.
    void init() { startFreshForms(); }

    // Qt Test runs sameWritesAsThePanel once for each row here. Values streamed into a row must
    // follow the order and types of the columns, which is why lambdas are wrapped in PanelAction
    // or come from a function returning one.
    void sameWritesAsThePanel_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("drivers");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<PanelAction>("panel");
        QTest::addColumn<QStringList>("cli");
        const bool SPI = true, I2C = false;

        QTest::newRow("write digit 0 plane 0")
            << SPI << 1 << 1 << false << writeDigit(0, "53", 0) << QStringList{"write", "digit0-plane0", "0x53"};
        // The same write spelled differently: 0x42 stands for digit 2 on plane 1, and 10100101 is
        // 1010 and 0101, that is A5.
        QTest::newRow("write digit 2 plane 1 by address and bits")
            << SPI << 3 << 2 << false << writeDigit(2, "A5", 1) << QStringList{"write", "0x42", "10100101"};
        // Address and data are given without 0x and in lower case, and must still mean digit 3 of
        // plane 0 and 7E.
        QTest::newRow("write digit 3 plane 0 to all, I2C")
            << I2C << 4 << 1 << true << writeDigit(3, "7E", 0) << QStringList{"write", "23", "7e"};
        // The two buttons set on the panel, R and B, must come out as the two set bits of 0x24,
        // binary 00100100.
        QTest::newRow("write the configuration by name, I2C")
            << I2C << 2 << 2 << false
            << then({[](FormMain &p) { p.optRset->setChecked(true); }, [](FormMain &p) { p.optBset->setChecked(true); },
                     [](FormMain &p) { p.cmdConfig->click(); }})
            << QStringList{"write", "config", "0x24"};
        // No --plane is given, so this row also holds the command to plane 0 as its default.
        QTest::newRow("text") << SPI << 2 << 1 << false << writeText("SIPs", 0) << QStringList{"text", "SIPs"};
        QTest::newRow("text on plane 1, I2C")
            << I2C << 3 << 3 << false << writeText("Hi", 1) << QStringList{"text", "Hi", "--plane", "1"};
        QTest::newRow("config, every flag clear")
            << SPI << 1 << 1 << false << then({[](FormMain &p) { p.cmdConfig->click(); }}) << QStringList{"config"};
        QTest::newRow("config E and S") << SPI << 2 << 2 << false
                                        << then({[](FormMain &p) { p.optEset->setChecked(true); },
                                                 [](FormMain &p) { p.optSset->setChecked(true); },
                                                 [](FormMain &p) { p.cmdConfig->click(); }})
                                        << QStringList{"config", "--blink-enable", "--normal"};
        QTest::newRow("config, all five flags, to all, I2C") << I2C << 3 << 1 << true << then({[](FormMain &p) {
            for (QRadioButton *set : {p.optRset, p.optTset, p.optEset, p.optBset, p.optSset})
                set->setChecked(true);
            p.cmdConfig->click();
        }}) << QStringList{"config", "--global-clear", "--reset-blink", "--blink-enable", "--blink-fast", "--normal"};
        // All four bars are set before the first click, and the two buttons are pressed in the
        // order 10, 32. The single intensity command must make its writes in that order too.
        QTest::newRow("intensity") << SPI << 2 << 2 << false << then({[](FormMain &p) {
            p.hsbIntensity0->setValue(15);
            p.hsbIntensity1->setValue(0);
            p.hsbIntensity2->setValue(3);
            p.hsbIntensity3->setValue(15);
            p.cmdIntensity10->click();
            p.cmdIntensity32->click();
        }}) << QStringList{"intensity", "15", "0", "3", "15"};
        QTest::newRow("intensity to all, I2C, sixteen chips") << I2C << 16 << 1 << true << then({[](FormMain &p) {
            p.hsbIntensity0->setValue(7);
            p.hsbIntensity1->setValue(8);
            p.hsbIntensity2->setValue(0);
            p.hsbIntensity3->setValue(1);
            p.cmdIntensity10->click();
            p.cmdIntensity32->click();
        }}) << QStringList{"intensity", "7", "8", "0", "1"};
        QTest::newRow("scan limit 0") << SPI << 1 << 1 << false
                                      << then({[](FormMain &p) { p.hsbScan->setValue(0); },
                                               [](FormMain &p) { p.cmdScan->click(); }})
                                      << QStringList{"scan-limit", "0"};
        // The scan bar is left untouched, so the row also relies on a new panel starting at 1.
        QTest::newRow("scan limit 1, I2C") << I2C << 2 << 1 << false << then({[](FormMain &p) { p.cmdScan->click(); }})
                                           << QStringList{"scan-limit", "1"};
        QTest::newRow("display test on") << SPI << 3 << 3 << false
                                         << then({[](FormMain &p) { p.chkTest->setChecked(true); },
                                                  [](FormMain &p) { p.cmdTest->click(); }})
                                         << QStringList{"test", "on"};
        // The box is not ticked here; the row relies on it being clear on a new panel.
        QTest::newRow("display test off, to all, I2C")
            << I2C << 2 << 1 << true << then({[](FormMain &p) { p.cmdTest->click(); }}) << QStringList{"test", "off"};
        // Fills the bus's font dots directly from the file, without the panel. The leading :: is
        // needed because this variable hides the function of the same name. A failing QVERIFY
        // leaves just this lambda, so the test checks for failure after the action.
        const PanelAction readFontFile = [](FormMain &, Bus &bus) {
            QVERIFY(::readFontFile(g_fontFile.toStdString(), bus.state().FontBits).ok);
        };
        QTest::newRow("upload to the current driver")
            << SPI << 3 << 3 << false << PanelAction([readFontFile](FormMain &p, Bus &bus) {
                   readFontFile(p, bus);
                   p.cmdSendFonts->click();
               })
            << QStringList{"upload", "{fontfile}"};
        // The upload command is the same as in the row above; the --global that the test adds must
        // make it match the button for all drivers.
        QTest::newRow("upload to all drivers, I2C, sixteen chips")
            << I2C << 16 << 1 << true << PanelAction([readFontFile](FormMain &p, Bus &bus) {
                   readFontFile(p, bus);
                   p.cmdSendFontsAll->click();
               })
            << QStringList{"upload", "{fontfile}"};
        // The pattern is started from a label, so a mouse click is sent to a point inside it.
        QTest::newRow("demonstration pattern, I2C, five chips")
            << I2C << 5 << 3 << false
            << then({[](FormMain &p) { QTest::mouseClick(p.lblLoad, Qt::LeftButton, {}, QPoint(2, 2)); }})
            << QStringList{"demo"};
        // {passes} stays a placeholder until the panel has run, since its stream is timed and not
        // counted.
        QTest::newRow("test stream, SPI, three chips")
            << SPI << 3 << 2 << false << PanelAction(runHelpStream) << QStringList{"stream", "--passes", "{passes}"};
        QTest::newRow("test stream, I2C, four chips")
            << I2C << 4 << 1 << false << PanelAction(runHelpStream) << QStringList{"stream", "--passes", "{passes}"};
    }

    void sameWritesAsThePanel()
    {
        QFETCH(bool, spi);
        QFETCH(int, drivers);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(PanelAction, panel);
        QFETCH(QStringList, cli);

        // The panel, set as the row says, then used.
        std::vector<PortWrite> fromPanel;
        {
            // Declared before the panel, which uses it, so it is destroyed after it. The block
            // ends both before the command line runs.
            Bus bus;
            FormMain p(bus);
            showActivePanel(&p);
            (spi ? p.optKLD7140 : p.optKLD7141)->setChecked(true);
            p.hsbDrivers->setValue(drivers);
            p.hsbCurrentDriver->setValue(driver);
            p.chkGlobalWrite->setChecked(global);
            // Attached after the settings are made, so that writes caused by moving the controls
            // stay out of the comparison.
            PortRecorder rec(bus);
            panel(p, bus);
            // A QVERIFY inside the action returns from the action alone; without this check the
            // test would go on after the failure.
            if (QTest::currentTestFailed())
                return;
            fromPanel = rec.writes;
        }
        // An empty list would equal the one runCommandLine returns for a failed run, and the row
        // would pass with nothing compared.
        QVERIFY(!fromPanel.empty());

        // The command line with the same settings.
        QStringList args{"--simulate", spi ? "--spi" : "--i2c", "--drivers", QString::number(drivers),
                         "--driver",   QString::number(driver)};
        if (global)
            args << "--global";
        // Each call gets a bus and recorder of its own, so the trial pass below leaves nothing
        // behind for the real run. A failed run gives an empty list and prints its error as a
        // warning.
        auto runCommandLine = [&args](QStringList words) {
            TestBus bus;
            PortRecorder rec(bus);
            const CliRun run = runCliHere(bus, args + words);
            if (run.status != 0 || !run.err.empty())
                qWarning("%s", run.err.c_str());
            return run.status == 0 ? rec.writes : std::vector<PortWrite>{};
        };
        cli.replaceInStrings("{fontfile}", g_fontFile);
        if (cli.contains("{passes}")) {
            // As many passes as the window's stream made.
            const std::vector<PortWrite> onePass = runCommandLine({"stream", "--passes", "1"});
            // Also keeps the divisions below from dividing by zero.
            QVERIFY(!onePass.empty());
            // The window must have stopped after a whole pass, or the quotient would be rounded
            // down. With 100 writes a pass, 600 panel writes give 6 passes, while 650 fail here.
            QCOMPARE(fromPanel.size() % onePass.size(), size_t(0));
            cli.replaceInStrings("{passes}", QString::number(fromPanel.size() / onePass.size()));
        }
        const std::vector<PortWrite> fromCli = runCommandLine(cli);
        // Compared first because a failure then shows both counts; the next line compares the
        // writes themselves, in order.
        QCOMPARE(fromCli.size(), fromPanel.size());
        QVERIFY(fromCli == fromPanel);
    }
};

// Gives 0 when all tests passed; main adds the results of the three groups into its exit status.
int runCliCommandTests(int argc, char **argv)
{
    TestCliCommands tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_cli_commands.moc"
