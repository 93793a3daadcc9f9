// Random user actions on the panel from a fixed seed: after every action the panel's invariants
// hold and every frame that went out decodes in the virtual chips.
#include "core/bus/bus_state.h"
#include "core/registers/bit_strings.h"
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "support/test_program.h"
#include "ui/common/clickable_label.h"
#include "ui/common/forms.h"
#include "ui/common/ui_fonts.h"
#include "ui/fonts/soft_fonts.h"
#include "ui/help/about.h"
#include "ui/help/connection_help.h"
#include "ui/help/font_instruct.h"
#include "ui/panel/form_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace
{
// The run is reproducible: the same seed gives the same actions. ./test runs the short count;
// KLD_ROBUSTNESS_FULL=1 runs the full one.
constexpr quint32 kSeed = 20261215;
constexpr int kFullActions = 20000;
constexpr int kShortActions = 1500;

// Characters a user can type or paste: digits, hex letters, blanks, symbols, non-ASCII.
const QString kTypeable = QStringLiteral("0123456789abcdefABCDEFxyzXZ  .,-+#*/\\'\"\t²éß€漢😀");

struct Frames {
    int spiFrames = 0;
    int badSpiFrames = 0;
    int i2cTransactions = 0;
    int badI2cTransactions = 0;
};

// Splits the recorded port values into SPI frames (chip select low to high) and I2C transactions,
// and checks each is whole: a multiple of 16 clocked bits, or exactly three bytes.
Frames splitFrames(const BusState &bus, const std::vector<uint8_t> &values)
{
    Frames f;
    bool csHigh = true, clk = false;
    int bits = 0;
    for (uint8_t v : values) {
        const bool cs = v & bus.SpiCsMask, c = v & bus.SpiClkMask;
        if (!cs && c && !clk)
            ++bits;
        if (cs && !csHigh) {
            ++f.spiFrames;
            if (bits == 0 || bits % 16 != 0)
                ++f.badSpiFrames;
            bits = 0;
        }
        csHigh = cs;
        clk = c;
    }
    for (const auto &t : i2cTransactions(values)) {
        ++f.i2cTransactions;
        if (t.size() != 3)
            ++f.badI2cTransactions;
    }
    return f;
}
} // namespace

class TestRobustness : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestBus> m_bus;
    std::unique_ptr<TestProgram> m_program; // after the bus, so that it goes first
    FormMain *m_panel = nullptr;
    QRandomGenerator m_rng{kSeed};
    QString m_lastAction;
    int m_helpOpened = 0, m_designerOpened = 0, m_aboutOpened = 0;
    int m_action = 0; // the action under way, so a window poll never outlives its action

    int pick(int n) { return int(m_rng.bounded(n)); }

    template <typename T> QList<T *> usable() const
    {
        QList<T *> out;
        // The panel's own controls: tool windows it owns (the Virtual Bench) are children too.
        for (T *w : m_panel->findChildren<T *>())
            if (w->window() == m_panel && w->isVisible() && w->isEnabled())
                out << w;
        return out;
    }

    void clickButton()
    {
        QList<QAbstractButton *> buttons;
        for (QAbstractButton *b : usable<QAbstractButton>())
            if (!windowButtons().contains(b) && b != m_panel->cmdExit)
                buttons << b;
        QAbstractButton *b = buttons.at(pick(int(buttons.size())));
        m_lastAction = "click " + b->objectName();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    }

    void typeText()
    {
        const QList<QLineEdit *> fields = usable<QLineEdit>();
        QLineEdit *field = fields.at(pick(int(fields.size())));
        QString text;
        for (int n = pick(10); n > 0; --n)
            text += kTypeable.at(pick(int(kTypeable.size())));
        m_lastAction = "type into " + field->objectName() + ": " + text;
        field->setFocus();
        if (pick(3) == 0)
            field->selectAll();
        if (pick(4) == 0) {
            field->insert(text); // a paste
        } else {
            for (QChar ch : text) {
                QKeyEvent press(QEvent::KeyPress, ch == ' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(ch));
                QKeyEvent release(QEvent::KeyRelease, ch == ' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(field, &press);
                QApplication::sendEvent(field, &release);
            }
        }
        if (pick(3) == 0)
            QTest::keyClick(field, Qt::Key_Backspace);
        // Leaving the field runs its tidying.
        if (pick(2) == 0)
            m_panel->cmdExit->setFocus();
    }

    void moveScrollBar()
    {
        const QList<QScrollBar *> bars = usable<QScrollBar>();
        QScrollBar *bar = bars.at(pick(int(bars.size())));
        m_lastAction = "move " + bar->objectName();
        switch (pick(3)) {
        case 0:
            bar->triggerAction(pick(2) ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
            break;
        case 1:
            bar->triggerAction(pick(2) ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
            break;
        default: // a drag of the thumb, released at a random place
            bar->setSliderDown(true);
            bar->setSliderPosition(bar->minimum() + pick(bar->maximum() - bar->minimum() + 1));
            bar->setSliderDown(false);
            break;
        }
    }

    void clickValueLabel()
    {
        const QList<ClickableLabel *> labels = {m_panel->lblIntensityString10, m_panel->lblIntensityString32,
                                                m_panel->lblScanString, m_panel->lblTestString};
        ClickableLabel *label = labels.at(pick(int(labels.size())));
        m_lastAction = "click " + label->objectName();
        QTest::mouseClick(label, Qt::LeftButton);
    }

    template <typename T> static T *openWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        return nullptr;
    }
    static Test_Help *helpWindow() { return openWindow<Test_Help>(); }

    // Runs `act` on the window of type T that the next click opens, as soon as it is open (the
    // click returns only when the window closes again). Polls for a while, within this action only.
    template <typename T> void whenOpen(std::function<void(T *)> act, int triesLeft = 2000)
    {
        const int action = m_action;
        QTimer::singleShot(0, this, [=, this] {
            if (action != m_action)
                return;
            if (T *w = openWindow<T>())
                act(w);
            else if (triesLeft > 0)
                QTimer::singleShot(1, this, [=, this] { whenOpen<T>(act, triesLeft - 1); });
        });
    }

    // Opens the help window, maybe starts the stream, does a few panel actions while it runs
    // (each pauses the stream), then leaves by Exit or Esc.
    void useHelpWindow()
    {
        const bool stream = pick(2);
        const int panelActions = pick(4);
        const bool byEscape = pick(2);
        m_lastAction = QString("help window, stream %1, %2 panel actions").arg(stream).arg(panelActions);
        whenOpen<Test_Help>([=, this](Test_Help *help) {
            ++m_helpOpened;
            if (stream)
                QTest::mouseClick(help->cmdStartTestNoOps, Qt::LeftButton);
            QTimer::singleShot(1, this, [=, this] {
                for (int i = 0; i < panelActions; ++i)
                    panelAction();
                if (Test_Help *h = helpWindow()) {
                    if (byEscape)
                        QTest::keyClick(h, Qt::Key_Escape);
                    else
                        QTest::mouseClick(h->cmdExit, Qt::LeftButton);
                }
            });
        });
        QTest::mouseClick(m_panel->cmdTestStream, Qt::LeftButton);
        QVERIFY2(!helpWindow(), "the help window stayed open");
        QVERIFY(!m_bus->state().TestStreamOn);
    }

    // Opens the font designer, toggles a few pixels, maybe saves, reads back and opens the
    // instructions, then leaves by Exit or Esc.
    void useDesigner()
    {
        const int pixels = pick(6);
        const bool saveAndRead = pick(3) == 0, instructions = pick(4) == 0, byEscape = pick(2);
        QList<int> cells;
        for (int i = 0; i < pixels; ++i)
            cells << pick(FontLayout::PixelCount);
        m_lastAction = QString("designer, %1 pixels, save and read %2").arg(pixels).arg(saveAndRead);
        whenOpen<SoftFonts>([=, this](SoftFonts *designer) {
            ++m_designerOpened;
            for (int cell : cells)
                QTest::mouseClick(designer->pixelWidget(cell), Qt::LeftButton, {}, designer->pixelCenter(cell));
            if (saveAndRead) {
                QTest::mouseClick(designer->cmdWriteFontFile, Qt::LeftButton);
                QTest::mouseClick(designer->cmdReadFontFile, Qt::LeftButton);
            }
            if (instructions) {
                whenOpen<FontInstruct>([](FontInstruct *w) { QTest::keyClick(w, Qt::Key_Escape); });
                QTest::mouseClick(designer->cmdFontInstructions, Qt::LeftButton);
            }
            if (byEscape)
                QTest::keyClick(designer, Qt::Key_Escape);
            else
                QTest::mouseClick(designer->cmdExit, Qt::LeftButton);
        });
        QTest::mouseClick(m_panel->cmdSoftFonts, Qt::LeftButton);
        QVERIFY2(!QApplication::activeModalWidget(), "a window stayed open");
        const std::string &bits = m_bus->state().FontBits;
        QCOMPARE(bits.size(), size_t(840));
        QVERIFY(bits.find_first_not_of("01") == std::string::npos);
    }

    void useAbout()
    {
        const bool byEscape = pick(2);
        m_lastAction = "About";
        whenOpen<About>([=, this](About *about) {
            ++m_aboutOpened;
            if (byEscape)
                QTest::keyClick(about, Qt::Key_Escape);
            else
                QTest::mouseClick(about->cmdOk, Qt::LeftButton);
        });
        QTest::mouseClick(m_panel->cmdAbout, Qt::LeftButton);
        QVERIFY2(!QApplication::activeModalWidget(), "a window stayed open");
    }

    void toggleVirtualBench()
    {
        m_lastAction = "F2";
        QTest::keyClick(m_panel, Qt::Key_F2);
        // The bench never takes the focus from the panel's controls.
        QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget()->window() == m_panel);
    }

    void clickDemonstration()
    {
        m_lastAction = "demonstration hot spot";
        QTest::mouseClick(m_panel->lblLoad, Qt::LeftButton, {}, QPoint(2, 2));
    }

    void panelAction()
    {
        switch (pick(5)) {
        case 0:
        case 1:
            clickButton();
            break;
        case 2:
            typeText();
            break;
        case 3:
            moveScrollBar();
            break;
        default:
            clickValueLabel();
            break;
        }
    }

    // Buttons that open another window; their actions are separate.
    QList<QAbstractButton *> windowButtons() const
    {
        return {m_panel->cmdSoftFonts, m_panel->cmdAbout, m_panel->cmdTestStream};
    }

    void checkInvariants()
    {
        FormMain &p = *m_panel;
        const int count = p.hsbDrivers->value();
        const bool global = p.chkGlobalWrite->isChecked();
        // The chain's enabling table.
        QCOMPARE(p.chkGlobalWrite->isEnabled(), count > 1);
        const bool currentControls = count > 1 && !global;
        QCOMPARE(p.hsbCurrentDriver->isEnabled(), currentControls);
        QCOMPARE(p.lblCurrentDriver->isEnabled(), currentControls);
        QCOMPARE(p.chkAutoInc->isEnabled(), currentControls);
        QCOMPARE(p.GlobalWrite, global);
        // The current driver stays within the chain.
        QVERIFY(p.hsbCurrentDriver->value() >= 1);
        QVERIFY(p.hsbCurrentDriver->value() <= count);
        QCOMPARE(p.hsbCurrentDriver->maximum(), count);
        // Configuration: eight characters of 0 and 1, bits 5, 6 and 1 (positions 1, 2, 7) clear.
        const QString config = p.lblBinConfig->text();
        QCOMPARE(config.size(), 8);
        for (QChar ch : config)
            QVERIFY(ch == '0' || ch == '1');
        QCOMPARE(config.at(0), QChar('0'));
        QCOMPARE(config.at(1), QChar('0'));
        QCOMPARE(config.at(6), QChar('0'));
        QCOMPARE(p.lblHexConfig->text().toStdString(), BinToHex(config.toStdString()));
        // Intensity, scan and test fields match their controls.
        const auto hex2 = [](int v) { return QString::asprintf("%02X", v); };
        QCOMPARE(p.lblIntensityString10->text(), hex2(16 * p.hsbIntensity1->value() + p.hsbIntensity0->value()));
        QCOMPARE(p.lblIntensityString32->text(), hex2(16 * p.hsbIntensity3->value() + p.hsbIntensity2->value()));
        QCOMPARE(p.Intensity10Bits, ParseBin(p.lblIntensityString10->text().toStdString()));
        QCOMPARE(p.Intensity32Bits, ParseBin(p.lblIntensityString32->text().toStdString()));
        QCOMPARE(p.lblScanString->text(), hex2(p.hsbScan->value()));
        QCOMPARE(p.ScanBits, ParseBin(p.lblScanString->text().toStdString()));
        QCOMPARE(p.lblTestString->text(), p.chkTest->isChecked() ? QString("01") : QString("00"));
        QCOMPARE(p.TestModeBits, std::string(p.chkTest->isChecked() ? "00000001" : "00000000"));
        // The port in use and the chip type follow their options.
        QCOMPARE(m_bus->state().PortAddress, p.optLPT1->isChecked() ? Lpt1Address : Lpt2Address);
        QCOMPARE(m_bus->state().SpiSelected, p.optKLD7140->isChecked());
        QVERIFY(!Forms::ending());
    }

    void runActions(int actions)
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        startFreshForms();
        m_bus = std::make_unique<TestBus>();
        PortRecorder rec(*m_bus);
        m_program = std::make_unique<TestProgram>(*m_bus, nullptr, 16, 16);
        const VirtualBoard &board = m_program->board.board;
        m_panel = &m_program->windows.panel();
        m_panel->show();
        m_panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel));

        // Weighted: mostly panel actions, now and then another window or the demonstration.
        const std::vector<std::function<void()>> kinds = {
            [this] { panelAction(); },   [this] { panelAction(); },        [this] { panelAction(); },
            [this] { panelAction(); },   [this] { panelAction(); },        [this] { panelAction(); },
            [this] { panelAction(); },   [this] { panelAction(); },        [this] { panelAction(); },
            [this] { panelAction(); },   [this] { panelAction(); },        [this] { panelAction(); },
            [this] { panelAction(); },   [this] { panelAction(); },        [this] { panelAction(); },
            [this] { panelAction(); },   [this] { panelAction(); },        [this] { panelAction(); },
            [this] { useHelpWindow(); }, [this] { clickDemonstration(); }, [this] { toggleVirtualBench(); },
            [this] { useDesigner(); },   [this] { useAbout(); },
        };
        int frames = 0, transactions = 0;
        for (int i = 0; i < actions; ++i) {
            rec.clear();
            const uint64_t latches = board.chainLatches();
            const uint64_t busWrites = board.busWrites();
            const uint64_t unanswered = board.unansweredBusWrites();
            m_action = i;
            QElapsedTimer took;
            took.start();
            kinds[size_t(pick(int(kinds.size())))]();
            if (qEnvironmentVariableIsSet("KLD_ROBUSTNESS_TRACE"))
                std::fprintf(stderr, "%d %s (%lld ms)\n", i, qPrintable(m_lastAction), took.elapsed());
            QCoreApplication::processEvents();
            if (QTest::currentTestFailed())
                QFAIL("action failed: " + QByteArray::number(i) + ": " + m_lastAction.toUtf8());

            const QByteArray where = QByteArray::number(i) + ": " + m_lastAction.toUtf8();
            checkInvariants();
            if (QTest::currentTestFailed())
                QFAIL("invariant broken after action " + where);
            const Frames f = splitFrames(m_bus->state(), rec.values());
            QVERIFY2(f.badSpiFrames == 0, "broken SPI frame after action " + where);
            QVERIFY2(f.badI2cTransactions == 0, "broken I2C transaction after action " + where);
            // The virtual chips took every frame: each chip-select rise latched, each
            // transaction was answered by a chip on the bus.
            QVERIFY2(board.chainLatches() - latches == uint64_t(f.spiFrames), where);
            QVERIFY2(board.busWrites() - busWrites == uint64_t(f.i2cTransactions), where);
            QVERIFY2(board.unansweredBusWrites() == unanswered, where);
            frames += f.spiFrames;
            transactions += f.i2cTransactions;
        }
        // The run did reach the port in both modes.
        QVERIFY(frames > 0);
        QVERIFY(transactions > 0);
        QVERIFY(m_helpOpened > 0);
        QVERIFY(m_designerOpened > 0);
        QVERIFY(m_aboutOpened > 0);
        qInfo("%d actions, %d SPI frames, %d I2C transactions, help window opened %d times, designer %d, About %d",
              actions, frames, transactions, m_helpOpened, m_designerOpened, m_aboutOpened);
        m_program.reset();
        m_panel = nullptr;
    }

private slots:
    void initTestCase()
    {
        registerFontSubstitutes();
        // The offscreen platform warns on every raise(); thousands of those would hide the result.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &msg) {
            if (!msg.startsWith(QLatin1String("This plugin does not support")))
                previous(type, context, msg);
        });
    }

    void randomActions()
    {
        runActions(qEnvironmentVariableIntValue("KLD_ROBUSTNESS_FULL") ? kFullActions : kShortActions);
    }
    // A run that failed part-way leaves the program open: it goes before the bus it is on.
    void cleanup()
    {
        m_program.reset();
        m_panel = nullptr;
    }
};

QTEST_MAIN(TestRobustness)
#include "test_robustness.moc"
