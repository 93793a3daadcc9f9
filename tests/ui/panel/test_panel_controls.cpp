// The panel's chain, port and chip-type controls, register editors and write commands, driven
// through the real widgets; what the chips receive is read back from the simulated port.
#include "core/bus/bus.h"
#include "core/registers/register_map.h"
#include "support/gui_helpers.h"
#include "support/panel_suite.h"
#include "support/port_recorder.h"
#include "ui/common/clickable_label.h"
#include "ui/common/forms.h"
#include "ui/common/twips.h"
#include "ui/common/ui_fonts.h"
#include "ui/panel/form_main.h"
#include "ui/panel/panel_rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QtTest>

#include <memory>

using Words = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
// The macro specialises a Qt template, so it has to stay at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(Words)

namespace
{
// Joins a register address and a data byte, both as strings of binary digits, into the
// 16-character form that the decoded frames are compared with. The address comes first, which is
// why tests cut a word with substr(0, 8) and substr(8). The lengths are not checked, so pass eight
// digits for each half.
std::string word(std::string_view address, std::string_view data) { return std::string(address) + std::string(data); }
// What a chain position is expected to receive when a write is meant for another driver. Its data
// half is all ones, so a frame filled with zeros would not compare equal to it.
const std::string kNoOp = word("00000000", "11111111");
} // namespace

// Fixture for the control tests. A test works the widgets of one panel, the panel drives the bus,
// and the recorder on that bus collects the port writes, which sentWords() or sentI2c() then
// decode. The panel, bus and recorder live for one test function or one data row. Because the
// class has Q_OBJECT and is defined in a .cpp file, the .moc include at the end of the file has to
// stay.
class TestPanelControls : public PanelSuite
{
    Q_OBJECT

    std::unique_ptr<PortRecorder> m_rec;

    // The words of one SPI frame sent since the last call, highest chain position first.
    Words sentWords()
    {
        // Decode before clearing. The clear is what limits the next call to new writes; without it
        // the words of earlier button presses would turn up again in later comparisons.
        Words w = spiWords(m_rec->values());
        m_rec->clear();
        return w;
    }
    // The I2C counterpart of sentWords(), with the same decode-then-clear order. Each inner vector
    // is one transaction; a single register write is expected as address byte, register, data, for
    // example A0 20 00.
    std::vector<Bytes> sentI2c()
    {
        std::vector<Bytes> t = i2cTransactions(m_rec->values());
        m_rec->clear();
        return t;
    }
    static void typeInto(QLineEdit *field, const QString &text)
    {
        // Focus comes first so that a field edited earlier loses it, as it would for a user.
        // Selecting everything then makes the first key replace the old text instead of being
        // added to it, which matters in fields that are already at their maximum length.
        field->setFocus();
        field->selectAll();
        // With no characters to type the loop below sends no event, so Delete removes the selected
        // text and leaves the field really empty.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        for (QChar ch : text) {
            // QTest::keyClick takes a plain char, which can stand for ASCII only. Characters such
            // as € or é take the other branch.
            if (ch.unicode() < 0x80) {
                QTest::keyClick(field, char(ch.unicode()));
            } else { // no key code: the key event carries the character as its text
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
                // sendEvent delivers synchronously, so the field has handled the character before
                // the next one is sent and the typing order is kept.
                QApplication::sendEvent(field, &press);
                QApplication::sendEvent(field, &release);
            }
        }
    }
    // Tab moves the focus on to the next control of the panel.
    static void leave(QWidget *field) { QTest::keyClick(field, Qt::Key_Tab); }
    // Goes through the bar's value, so the panel reacts to the same value change that a key press
    // causes. Setting the value the bar already has signals nothing, and a value outside 1 to 16
    // is clamped by the bar.
    void setCount(int count) { m_panel->hsbDrivers->setValue(count); }

    // Every reachable state obeys the enabling table of the chain controls.
    void verifyEnablingTable()
    {
        FormMain &p = *m_panel;
        const int count = p.hsbDrivers->value();
        const bool global = p.chkGlobalWrite->isChecked();
        // Choosing a single driver makes sense only with a choice to make and with global write
        // off. With count 3 and the global box checked this is false, while the global box itself
        // stays enabled because it depends on the count alone.
        const bool current = count > 1 && !global;
        QCOMPARE(p.lblCurrentDriver->isEnabled(), current);
        QCOMPARE(p.hsbCurrentDriver->isEnabled(), current);
        QCOMPARE(p.chkAutoInc->isEnabled(), current);
        QCOMPARE(p.chkGlobalWrite->isEnabled(), count > 1);
        QVERIFY(p.hsbDrivers->isEnabled());
        QVERIFY(p.optKLD7140->isEnabled() && p.optKLD7141->isEnabled());
        // GlobalWrite has to mirror the check mark even while the box is disabled, as it is when
        // the count has gone back to 1 with the mark left on.
        QCOMPARE(p.GlobalWrite, global);
        QCOMPARE(p.hsbCurrentDriver->maximum(), count);
        QVERIFY(p.hsbCurrentDriver->value() >= 1 && p.hsbCurrentDriver->value() <= count);
        // Both counts on the bus must follow the bar whichever chip type is selected, so that a
        // later switch of chip type finds the right chain length.
        QCOMPARE(m_bus->state().SpiDriverCount, int16_t(count));
        QCOMPARE(m_bus->state().I2cDriverCount, int16_t(count));
    }

private slots:
    // QTest calls this slot once, ahead of the first test, so the substitutes are registered
    // before any panel of this class opens.
    void initTestCase() { registerFontSubstitutes(); }
    // QTest calls this before each test function and again before each data row, so no row sees
    // the edits or port writes of the one before.
    void init()
    {
        startFreshForms();
        m_bus = std::make_unique<Bus>();
        // The recorder takes the bus by reference, so the bus must exist first. It is attached
        // before a test opens the panel, which lets startState() detect writes made while the
        // panel opens.
        m_rec = std::make_unique<PortRecorder>(*m_bus);
    }
    void cleanup()
    {
        // Teardown runs from user to used: first the panel, then the recorder built on the bus,
        // and the bus last.
        m_panel.reset();
        m_rec.reset();
        m_bus.reset();
    }

    // ---- Pure rules ----

    void signBlankNumbers_data()
    {
        // A number that is not negative gets a blank where a minus sign would stand. That blank
        // explains the two spaces in captions such as "Current Driver is  1": one belongs to the
        // caption, the other to the number.
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << " 1";
        QTest::newRow("12") << 12 << " 12";
        QTest::newRow("16") << 16 << " 16";
        QTest::newRow("negative keeps its sign") << -3 << "-3";
    }
    void signBlankNumbers()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        // The column is declared as int, a type QTest can store without further registration; the
        // cast narrows it for the call. The values in the table are far inside the 16-bit range.
        QCOMPARE(Panel::signBlank(int16_t(n)), text);
    }

    // ---- Start state and layout ----

    void startState()
    {
        FormMain &p = openPanel();
        QCOMPARE(p.lblCurrentDriver->text(), QString("Current Driver is  1"));
        QCOMPARE(p.lblDrivers->text(), QString("Number of Drivers is 1")); // one blank until the count first changes
        QCOMPARE(p.fraCascade->title(), QString("Cascaded SPI Driver Configuration"));
        QVERIFY(p.optKLD7140->isChecked() && !p.optKLD7141->isChecked());
        QVERIFY(p.optLPT1->isChecked() && !p.optLPT2->isChecked());
        // The global and auto-increment boxes start unmarked as well as disabled, so raising the
        // count later does not switch on either behaviour by itself.
        QVERIFY(!p.chkGlobalWrite->isChecked() && !p.chkAutoInc->isChecked() && !p.chkTest->isChecked());
        QCOMPARE(p.hsbDrivers->minimum(), 1);
        QCOMPARE(p.hsbDrivers->maximum(), 16);
        QCOMPARE(p.hsbCurrentDriver->minimum(), 1);
        verifyEnablingTable();
        for (QLineEdit *hex : {p.txtHexDigit0, p.txtHexDigit1, p.txtHexDigit2, p.txtHexDigit3})
            QCOMPARE(hex->text(), QString("00"));
        for (QLineEdit *bin : {p.txtBinDigit0, p.txtBinDigit1, p.txtBinDigit2, p.txtBinDigit3})
            QCOMPARE(bin->text(), QString("00000000"));
        QCOMPARE(p.lblIntensityString10->text(), QString("00"));
        QCOMPARE(p.lblIntensityString32->text(), QString("00"));
        // The scan limit is the one register shown here that does not start at zero. The label,
        // ScanBits and the value of hsbScan must agree on 1, or the first write of the register
        // would send something other than what is displayed.
        QCOMPARE(p.lblScanString->text(), QString("01"));
        QCOMPARE(p.lblTestString->text(), QString("00"));
        QCOMPARE(p.lblBinConfig->text(), QString("00000000"));
        QCOMPARE(p.lblHexConfig->text(), QString("00"));
        QCOMPARE(p.lblE->text(), QString("Blink is disabled"));
        QCOMPARE(p.lblB->text(), QString("Blink Rate is slow"));
        QCOMPARE(p.lblS->text(), QString("Shutdown mode"));
        for (QRadioButton *clear : {p.optRclear, p.optTclear, p.optEclear, p.optBclear, p.optSclear})
            QVERIFY(clear->isChecked());
        QCOMPARE(p.Intensity10Bits, std::string("00000000"));
        QCOMPARE(p.ScanBits, std::string("00000001"));
        QCOMPARE(p.TestModeBits, std::string("00000000"));
        for (QScrollBar *bar : {p.hsbIntensity0, p.hsbIntensity1, p.hsbIntensity2, p.hsbIntensity3})
            QVERIFY(bar->minimum() == 0 && bar->maximum() == 15 && bar->value() == 0);
        // The scan bar has just two positions and starts at the upper one, which is why the first
        // click on its label wraps to 0 in scanLabelClicksWrap().
        QVERIFY(p.hsbScan->minimum() == 0 && p.hsbScan->maximum() == 1 && p.hsbScan->value() == 1);
        // Gives the event loop 20 ms, so that work the panel may have queued while opening runs
        // before the recorder is checked. Without the wait a delayed write could go unnoticed.
        QTest::qWait(20);
        QVERIFY(m_rec->writes.empty());
        saveScreenshot(&p, "panel-controls-start");
    }

    void controlsSitWhereTheLayoutPutsThem_data()
    {
        // The rows are a sample from the different frames and not a full list. Coordinates are in
        // twips and relative to the parent, so a control inside a frame is measured from that
        // frame.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twipsGeometry"); // relative to the parent frame or window
        QTest::newRow("lblLoad") << "lblLoad" << QRect(0, 0, 132, 132);
        QTest::newRow("txtHexDigit0") << "txtHexDigit0" << QRect(1440, 252, 372, 288);
        QTest::newRow("txtBinDigit1") << "txtBinDigit1" << QRect(2040, 600, 1092, 288);
        QTest::newRow("cmdDigit3P0") << "cmdDigit3P0" << QRect(3320, 1332, 1650, 252);
        QTest::newRow("cmdDigit2P1") << "cmdDigit2P1" << QRect(5380, 972, 1650, 252);
        QTest::newRow("lblD0P1addrs") << "lblD0P1addrs" << QRect(7080, 240, 252, 252);
        QTest::newRow("lblDigit2") << "lblDigit2" << QRect(720, 972, 612, 252);
        QTest::newRow("lblconfig") << "lblconfig" << QRect(120, 3852, 1212, 252);
        QTest::newRow("lblIntensityString10") << "lblIntensityString10" << QRect(1440, 1920, 372, 252);
        // The register rows are 360 twips apart. This bar is at 1692, and hsbIntensity3 three rows
        // further down is at 1692 + 3 * 360 = 2772.
        QTest::newRow("hsbIntensity0") << "hsbIntensity0" << QRect(2040, 1692, 1092, 252);
        QTest::newRow("hsbIntensity3") << "hsbIntensity3" << QRect(2040, 2772, 1092, 252);
        QTest::newRow("lblIntensity1") << "lblIntensity1" << QRect(1896, 2052, 132, 240);
        QTest::newRow("chkTest") << "chkTest" << QRect(2040, 3492, 1092, 252);
        QTest::newRow("lblBinConfig") << "lblBinConfig" << QRect(2040, 3852, 1092, 252);
        QTest::newRow("cmdConfig") << "cmdConfig" << QRect(3320, 3852, 1650, 252);
        QTest::newRow("lblConfigAddrs") << "lblConfigAddrs" << QRect(5040, 3852, 252, 252);
        QTest::newRow("fraPortAddress") << "fraPortAddress" << QRect(5400, 1800, 2052, 972);
        QTest::newRow("optLPT2") << "optLPT2" << QRect(240, 600, 1212, 252);
        QTest::newRow("cmdAbout") << "cmdAbout" << QRect(5400, 3720, 972, 372);
        QTest::newRow("fraConfig") << "fraConfig" << QRect(120, 4200, 7332, 1680);
        QTest::newRow("fraT") << "fraT" << QRect(1560, 240, 1332, 852);
        QTest::newRow("fraShutdown") << "fraShutdown" << QRect(5880, 240, 1332, 1332);
        QTest::newRow("optBclear") << "optBclear" << QRect(120, 600, 1150, 192);
        QTest::newRow("lblE") << "lblE" << QRect(120, 840, 1100, 396);
        QTest::newRow("lblB") << "lblB" << QRect(120, 840, 1100, 384);
        QTest::newRow("cmdTestStream") << "cmdTestStream" << QRect(120, 1200, 2772, 372);
        QTest::newRow("fraCascade") << "fraCascade" << QRect(120, 6000, 5892, 972);
        QTest::newRow("lblCurrentDriver") << "lblCurrentDriver" << QRect(20, 276, 2172, 252);
        QTest::newRow("hsbDrivers") << "hsbDrivers" << QRect(2280, 600, 1092, 252);
        QTest::newRow("chkAutoInc") << "chkAutoInc" << QRect(3600, 600, 2172, 252);
        QTest::newRow("fraSPIorI2C") << "fraSPIorI2C" << QRect(6120, 6000, 1332, 972);
        QTest::newRow("optKLD7141") << "optKLD7141" << QRect(120, 600, 1032, 192);
        QTest::newRow("cmdSoftFonts") << "cmdSoftFonts" << QRect(120, 7080, 2052, 372);
        QTest::newRow("cmdSendFonts") << "cmdSendFonts" << QRect(2280, 7080, 2652, 372);
        QTest::newRow("cmdSendFontsAll") << "cmdSendFontsAll" << QRect(5040, 7080, 2412, 372);
    }
    // The expected rectangle goes through twipsRect(), so the table can stay in twips and the
    // comparison is made in whole pixels at the scale that function uses.
    void controlsSitWhereTheLayoutPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twipsGeometry);
        FormMain &p = openPanel();
        // Lookup is by object name, so renaming a control breaks its row here. The check that
        // follows stops the test before a null pointer is used.
        auto *w = p.findChild<QWidget *>(name);
        QVERIFY(w);
        const QRect g = twipsGeometry;
        QCOMPARE(w->geometry(), twipsRect(g.x(), g.y(), g.width(), g.height()));
    }

    void captionsTipsAndLimits_data()
    {
        // An empty third column asserts that the control has no tool tip. Captions are listed with
        // their ampersands because the text property returns them unprocessed; the letter after
        // the ampersand is the access key that accessKeysPressTheirButtons() relies on.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        const QString hexTip = "Click to directly edit the hex data", binTip = "Click to directly edit the binary data";
        const QString testTip = "Click to toggle Test Mode on and off";
        const QString flagTip = "Click the flags below to change the configuration data";
        QTest::newRow("txtHexDigit3") << "txtHexDigit3"
                                      << "00" << hexTip;
        QTest::newRow("txtBinDigit3") << "txtBinDigit3"
                                      << "00000000" << binTip;
        QTest::newRow("cmdDigit0P0") << "cmdDigit0P0"
                                     << "Write Digit &0 Plane 0"
                                     << "";
        QTest::newRow("cmdDigit3P1") << "cmdDigit3P1"
                                     << "Write Digit 3 Plane 1"
                                     << "";
        QTest::newRow("cmdIntensity32") << "cmdIntensity32"
                                        << "Write Intensity 32"
                                        << "";
        QTest::newRow("cmdScan") << "cmdScan"
                                 << "Write &Scan Limit"
                                 << "";
        QTest::newRow("cmdTest") << "cmdTest"
                                 << "Write &Test Mode"
                                 << "";
        QTest::newRow("cmdConfig") << "cmdConfig"
                                   << "Write &Configuration"
                                   << "";
        QTest::newRow("lblIntensityString32") << "lblIntensityString32"
                                              << "00"
                                              << "Click to increment both intensities";
        QTest::newRow("lblScanString") << "lblScanString"
                                       << "01"
                                       << "Click to increment the value";
        QTest::newRow("lblTestString") << "lblTestString"
                                       << "00" << testTip;
        QTest::newRow("chkTest") << "chkTest"
                                 << "Test Mode" << testTip;
        QTest::newRow("lblHexConfig") << "lblHexConfig"
                                      << "00" << flagTip;
        QTest::newRow("lblBinConfig") << "lblBinConfig"
                                      << "00000000" << flagTip;
        QTest::newRow("lblregisters") << "lblregisters"
                                      << "REGISTER"
                                      << "";
        QTest::newRow("Label3") << "Label3"
                                << "ADDRS"
                                << "";
        QTest::newRow("lblD2P1addrs") << "lblD2P1addrs"
                                      << "42"
                                      << "";
        QTest::newRow("lblTestAddrs") << "lblTestAddrs"
                                      << "07"
                                      << "";
        QTest::newRow("lblIntensity32") << "lblIntensity32"
                                        << "Intensity32"
                                        << "";
        QTest::newRow("optSset") << "optSset"
                                 << "S bit set"
                                 << "";
        QTest::newRow("optRclear") << "optRclear"
                                   << "R bit clear"
                                   << "";
        QTest::newRow("lblCurrentDriver") << "lblCurrentDriver"
                                          << "Current Driver is  1"
                                          << "This driver is the one that is written";
        QTest::newRow("chkGlobalWrite") << "chkGlobalWrite"
                                        << "Enable global driver write"
                                        << "When checked, all drivers are written with the same data at once. "
                                           "Otherwise, only the Current Driver is written";
        QTest::newRow("lblDrivers") << "lblDrivers"
                                    << "Number of Drivers is 1"
                                    << "Number of drivers arranged as daisy-chain. Driver 1 is the first";
        QTest::newRow("chkAutoInc") << "chkAutoInc"
                                    << "Enable auto-increment"
                                    << "When checked, Current Driver increments after each write";
        QTest::newRow("optLPT1") << "optLPT1"
                                 << "LPT1 - 378h"
                                 << "";
        QTest::newRow("cmdAbout") << "cmdAbout"
                                  << "Abo&ut..."
                                  << "";
        QTest::newRow("cmdTestStream") << "cmdTestStream"
                                       << "Port Connections and Help..."
                                       << "";
        QTest::newRow("cmdSendFontsAll") << "cmdSendFontsAll"
                                         << "Send Fonts to All Drivers"
                                         << "";
        QTest::newRow("lblLoad") << "lblLoad"
                                 << ""
                                 << "";
    }
    void captionsTipsAndLimits()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        FormMain &p = openPanel();
        QObject *o = p.findChild<QObject *>(name);
        QVERIFY(o);
        // Reading through the property system lets one test cover line edits, labels, check boxes,
        // radio buttons and push buttons, which have no common C++ base with a text() method.
        QCOMPARE(o->property("text").toString(), text);
        QCOMPARE(o->property("toolTip").toString(), toolTip);
    }

    void fieldsAndValueLabelsLookAlike()
    {
        FormMain &p = openPanel();
        // The length limits are part of how input is read. They hold a hex field to two digits and
        // a binary field to eight, and the typing tests depend on surplus keys being dropped by
        // the field itself.
        for (QLineEdit *hex : {p.txtHexDigit0, p.txtHexDigit3})
            QCOMPARE(hex->maxLength(), 2);
        for (QLineEdit *bin : {p.txtBinDigit0, p.txtBinDigit3})
            QCOMPARE(bin->maxLength(), 8);
        // Editable fields and the labels that show register values belong in one list because they
        // must share one typeface and size; otherwise the hex and binary columns would not line up
        // visually.
        const QList<QWidget *> fieldLike = {p.txtHexDigit2,  p.txtBinDigit2, p.lblIntensityString10, p.lblScanString,
                                            p.lblTestString, p.lblHexConfig, p.lblBinConfig};
        for (QWidget *w : fieldLike) {
            QCOMPARE(w->font().family(), QString("Courier New"));
            QCOMPARE(w->font().pointSizeF(), 9.0);
            QVERIFY(!w->font().bold());
        }
        // A range-for over a braced list needs one element type. The intensity label is a
        // ClickableLabel, so it is cast to QLabel to match the plain labels after it.
        for (QLabel *l : {static_cast<QLabel *>(p.lblIntensityString10), p.lblHexConfig, p.lblBinConfig}) {
            QCOMPARE(l->alignment(), Qt::AlignCenter);
            QVERIFY(l->frameShape() != QFrame::NoFrame);
            QVERIFY(l->autoFillBackground());
            // Base is the palette role for the background of text entry widgets. Making the window
            // colour equal to it gives these labels the look of a field.
            QCOMPARE(l->palette().color(QPalette::Window), l->palette().color(QPalette::Base));
            QCOMPARE(l->focusPolicy(), Qt::NoFocus); // cannot be typed into
        }
        // Captions: bold 7.8-point, right-aligned; the frames' bold font does not reach the options.
        for (QLabel *l : {p.lblDigit0, p.lblconfig, p.lblD3P1addrs, p.lblDrivers}) {
            QVERIFY(l->font().bold());
            QCOMPARE(l->font().pointSizeF(), 7.8);
            QVERIFY(l->alignment() & Qt::AlignRight);
        }
        // Qt passes a frame's font on to its children unless they set their own. The frame title
        // is bold, so the options inside must override it to stay regular.
        QVERIFY(p.fraConfig->font().bold());
        QVERIFY(!p.optEset->font().bold());
        QVERIFY(p.lblE->wordWrap());
        QCOMPARE(p.lblIntensity2->font().pointSizeF(), 10.2);
        QVERIFY(p.lblIntensity2->font().bold());
        // The hot spot is invisible and mouse-only.
        QCOMPARE(p.lblLoad->frameShape(), QFrame::NoFrame);
        QVERIFY(!p.lblLoad->autoFillBackground());
        QCOMPARE(p.lblLoad->focusPolicy(), Qt::NoFocus);
    }

    void focusOrder()
    {
        FormMain &p = openPanel();
        // Make every control focusable for the walk, as with eight chained drivers.
        setCount(8);
        const QStringList expected = {
            "cmdExit",        "txtHexDigit0", "txtBinDigit0", "cmdDigit0P0",   "cmdDigit0P1",   "txtHexDigit1",
            "txtBinDigit1",   "cmdDigit1P0",  "cmdDigit1P1",  "txtHexDigit2",  "txtBinDigit2",  "cmdDigit2P0",
            "cmdDigit2P1",    "txtHexDigit3", "txtBinDigit3", "cmdDigit3P0",   "cmdDigit3P1",   "cmdIntensity10",
            "cmdIntensity32", "cmdScan",      "cmdTest",      "cmdConfig",     "optLPT1",       "optLPT2",
            "cmdAbout",       "optRset",      "optRclear",    "optTset",       "optTclear",     "optEset",
            "optEclear",      "optBset",      "optBclear",    "optSset",       "optSclear",     "cmdTestStream",
            "hsbIntensity3",  "hsbScan",      "chkTest",      "hsbIntensity0", "hsbIntensity1", "hsbIntensity2",
        };
        // The focus chain is a ring of widgets. The walk starts at cmdExit and ends when it comes
        // round again; the do-while form is needed so that cmdExit is recorded and the loop does
        // not stop before its first step.
        QStringList chain;
        QWidget *w = p.cmdExit;
        do {
            // The ring also contains labels, frames and the window itself, and these conditions
            // filter it to controls that can take focus now. Both options of a pair are listed
            // because they are both in the ring, although the Tab key stops just once for the
            // pair.
            if (w->focusPolicy() != Qt::NoFocus && w->isEnabled() && w->isVisibleTo(&p) && w->window() == &p)
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w != p.cmdExit);
        // The two parts are compared separately, so a failure shows whether the order broke in the
        // register and configuration area or among the chain, chip-type and font controls.
        QCOMPARE(chain.mid(0, expected.size()), expected);
        // The remaining controls follow, each once.
        const QStringList rest = {"hsbCurrentDriver", "chkGlobalWrite", "hsbDrivers",   "chkAutoInc",     "optKLD7140",
                                  "optKLD7141",       "cmdSoftFonts",   "cmdSendFonts", "cmdSendFontsAll"};
        QCOMPARE(chain.mid(expected.size()), rest);
        // Tab really walks it: from Exit into the register table.
        QCOMPARE(QApplication::focusWidget(), p.cmdExit);
        QTest::keyClick(p.cmdExit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), p.txtHexDigit0);
    }

    // Each bar shows when Tab lands on it, and its thumb leaves every value room to show.
    void barsShowFocusAndProportionateThumbs_data()
    {
        QTest::addColumn<QString>("name"); // with two drivers, so every bar is a stop
        // The loop adds one row per bar. hsbCurrentDriver is among them, and it is enabled only
        // with more than one driver, hence the count of two set in the test.
        for (const char *name :
             {"hsbIntensity3", "hsbScan", "hsbIntensity0", "hsbIntensity1", "hsbIntensity2", "hsbCurrentDriver"})
            QTest::newRow(name) << QString(name);
        QTest::newRow("hsbDrivers") << QString("hsbDrivers");
    }
    void barsShowFocusAndProportionateThumbs()
    {
        QFETCH(QString, name);
        FormMain &p = openPanel();
        setCount(2);
        auto *bar = p.findChild<QScrollBar *>(name);
        QVERIFY(bar);
        // Taken while the focus is still elsewhere, as the reference picture for the comparison
        // below. Moving this after the Tab loop would compare the focused bar with itself.
        const QImage unfocused = bar->grab().toImage();
        QWidget *w = p.cmdExit;
        w->setFocus();
        // The bound of 60 turns an unreachable bar into a failed comparison and not an endless
        // loop. w is refreshed after each Tab because the next key has to go to the widget that
        // now has the focus.
        for (int i = 0; i < 60 && w != bar; ++i) {
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        }
        QCOMPARE(QApplication::focusWidget(), bar);
        QVERIFY2(bar->grab().toImage() != unfocused, "focus is not drawn");
        if (name == "hsbIntensity3")
            saveScreenshot(&p, "panel-bar-focus");

        // The thumb is one value's share of the track, or half the bar's height where that is
        // too short to grab; each step of the value moves it at least two pixels.
        QStyleOptionSlider option;
        // The style option is filled in by hand because the bar's own initStyleOption() is
        // protected. The range, step and page values must be copied from the bar, since the style
        // works out the thumb size from them.
        option.initFrom(bar);
        option.orientation = Qt::Horizontal;
        option.state |= QStyle::State_Horizontal;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        // Placing the thumb at the minimum gives it a defined position. The checks below use just
        // its width and that of the groove.
        option.sliderPosition = option.sliderValue = bar->minimum();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        const QRect groove =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
        const QRect thumb =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        const int values = bar->maximum() - bar->minimum() + 1;
        // Integer division rounds the share down, so the next check allows one pixel more. On a
        // groove of 64 pixels, for example, 16 values give a share of 4; for a bar 16 pixels high
        // the limit is then the larger of 4 + 1 and 16 / 2, which is 8.
        const int share = groove.width() / values;
        QVERIFY2(thumb.width() <= std::max(share + 1, bar->height() / 2),
                 qPrintable(QStringLiteral("thumb %1 of %2").arg(thumb.width()).arg(groove.width())));
        // The lower bound keeps the thumb large enough to grab, with one pixel allowed for
        // rounding.
        QVERIFY(thumb.width() >= bar->height() / 2 - 1);
        // The thumb travels the groove minus its own width, divided into one step fewer than there
        // are values. With 16 values that makes 15 steps. The inner maximum avoids dividing by
        // zero if a bar ever has a single value.
        QVERIFY2((groove.width() - thumb.width()) / std::max(1, values - 1) >= 2,
                 qPrintable(QStringLiteral("%1 values share %2 px").arg(values).arg(groove.width() - thumb.width())));
    }

    // An option pair is one Tab stop, at whichever option is selected.
    void tabEntersAnOptionPairAtItsSelection_data()
    {
        QTest::addColumn<QStringList>("clicked");
        QTest::addColumn<QStringList>("tabFrom"); // Tab from the first, then on to the last
        QTest::addColumn<QStringList>("landsOn");
        // tabFrom and landsOn are parallel lists. Here Tab from cmdAbout has to skip optRset and
        // land on optRclear, the selected one, and Tab from there goes on to the next pair, not to
        // the other option of the same pair.
        QTest::newRow("flags at start") << QStringList{} << QStringList{"cmdAbout", "optRclear"}
                                        << QStringList{"optRclear", "optTclear"};
        // With T set by mouse, the stop for that pair moves to optTset. The second hop shows that
        // the E pair, which was not touched, is still entered at its clear option.
        QTest::newRow("flag set by mouse")
            << QStringList{"optTset"} << QStringList{"optRclear", "optTset"} << QStringList{"optTset", "optEclear"};
        QTest::newRow("LPT2") << QStringList{"optLPT2"} << QStringList{"cmdConfig", "optLPT2"}
                              << QStringList{"optLPT2", "cmdAbout"};
        QTest::newRow("KLD7141") << QStringList{"optKLD7141"} << QStringList{"hsbDrivers", "optKLD7141"}
                                 << QStringList{"optKLD7141", "cmdSoftFonts"};
    }
    void tabEntersAnOptionPairAtItsSelection()
    {
        QFETCH(QStringList, clicked);
        QFETCH(QStringList, tabFrom);
        QFETCH(QStringList, landsOn);
        FormMain &p = openPanel();
        // The clicks come first because the expected stop depends on which option is selected when
        // Tab is pressed.
        for (const QString &name : clicked)
            QTest::mouseClick(p.findChild<QWidget *>(name), Qt::LeftButton);
        for (int i = 0; i < tabFrom.size(); ++i) {
            auto *from = p.findChild<QWidget *>(tabFrom[i]);
            // Focus is set directly on the start widget of each hop, so one hop does not depend on
            // where the previous one ended.
            from->setFocus();
            QTest::keyClick(from, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), landsOn[i]);
        }
    }

    // ---- Chip type, chain and port ----

    void countChangesCaptionsLimitAndEnabling()
    {
        FormMain &p = openPanel();
        setCount(2);
        // Two blanks now, against one in the start state: after the first change the caption is
        // built with the number's sign blank.
        QCOMPARE(p.lblDrivers->text(), QString("Number of Drivers is  2"));
        QCOMPARE(p.hsbCurrentDriver->maximum(), 2);
        verifyEnablingTable();
        QVERIFY(p.hsbCurrentDriver->isEnabled() && p.chkGlobalWrite->isEnabled());
        setCount(12);
        QCOMPARE(p.lblDrivers->text(), QString("Number of Drivers is  12"));

        // Count 5, driver 4, count lowered to 3: the driver follows it down and stays there.
        setCount(5);
        p.hsbCurrentDriver->setValue(4);
        QCOMPARE(p.lblCurrentDriver->text(), QString("Current Driver is  4"));
        // Lowering the maximum makes the bar clamp its own value from 4 to 3, and the caption has
        // to follow that indirect change as well.
        setCount(3);
        QCOMPARE(p.hsbCurrentDriver->value(), 3);
        QCOMPARE(p.lblCurrentDriver->text(), QString("Current Driver is  3"));
        QCOMPARE(p.hsbCurrentDriver->maximum(), 3);
        // Raising the count again must not bring back the earlier driver 4; the clamped value is
        // the current one from here on.
        setCount(9);
        QCOMPARE(p.hsbCurrentDriver->value(), 3);
        verifyEnablingTable();
    }

    void countFollowsAReleasedThumbOnly()
    {
        FormMain &p = openPanel();
        // Imitates a drag: thumb pressed, moved to 5, not released yet. The value stays at 1 in
        // the meantime, which in Qt requires tracking to be off on this bar; with tracking on, the
        // bus would see each position the thumb passes.
        p.hsbDrivers->setSliderDown(true);
        p.hsbDrivers->setSliderPosition(5);
        QCOMPARE(p.lblDrivers->text(), QString("Number of Drivers is 1"));
        QCOMPARE(m_bus->state().SpiDriverCount, int16_t(1));
        // Releasing the thumb commits the position as the value. The caption and the bus count
        // change in this one step.
        p.hsbDrivers->setSliderDown(false);
        QCOMPARE(p.lblDrivers->text(), QString("Number of Drivers is  5"));
        QCOMPARE(m_bus->state().SpiDriverCount, int16_t(5));
    }

    void loweringTheCountShowsTheNewDriverInI2cForm()
    {
        FormMain &p = openPanel();
        QTest::mouseClick(p.optKLD7141, Qt::LeftButton);
        setCount(5);
        p.hsbCurrentDriver->setValue(4);
        // The address shown is the base 1010000 plus the driver number minus one, so driver 4
        // gives 1010000 + 011 = 1010011.
        QCOMPARE(p.lblCurrentDriver->text(), QString("Current Addrs 1010011x"));
        // The change of driver comes from the bar clamping 4 to 3, not from a user action on it.
        // The caption must still be written in address form, with offset 2.
        setCount(3);
        QCOMPARE(p.lblCurrentDriver->text(), QString("Current Addrs 1010010x"));
    }

    void chipTypeCaptions_data()
    {
        QTest::addColumn<int>("driver");
        QTest::addColumn<QString>("spiCaption");
        QTest::addColumn<QString>("i2cCaption");
        QTest::newRow("1") << 1 << "Current Driver is  1"
                           << "Current Addrs 1010000x";
        QTest::newRow("2") << 2 << "Current Driver is  2"
                           << "Current Addrs 1010001x";
        QTest::newRow("4") << 4 << "Current Driver is  4"
                           << "Current Addrs 1010011x";
        // The highest driver uses the largest offset: 16 - 1 = 15, and 1010000 + 1111 = 1011111.
        QTest::newRow("16") << 16 << "Current Driver is  16"
                            << "Current Addrs 1011111x";
    }
    void chipTypeCaptions()
    {
        QFETCH(int, driver);
        QFETCH(QString, spiCaption);
        QFETCH(QString, i2cCaption);
        FormMain &p = openPanel();
        // The count must go up first. At a count of 1 the current-driver bar has a maximum of 1
        // and would clamp the driver under test.
        setCount(16);
        p.hsbCurrentDriver->setValue(driver);
        p.chkAutoInc->setChecked(true);
        QTest::mouseClick(p.optKLD7141, Qt::LeftButton);
        // The bus flag is checked along with the captions, since a caption alone would not show
        // that later writes use the other protocol.
        QVERIFY(!m_bus->state().SpiSelected);
        QCOMPARE(p.lblCurrentDriver->text(), i2cCaption);
        QCOMPARE(p.fraCascade->title(), QString("Multiple I²C Driver Configuration with base address 1010000x"));
        QTest::mouseClick(p.optKLD7140, Qt::LeftButton);
        QVERIFY(m_bus->state().SpiSelected);
        QCOMPARE(p.lblCurrentDriver->text(), spiCaption);
        QCOMPARE(p.fraCascade->title(), QString("Cascaded SPI Driver Configuration"));
        // The chip type leaves the chain alone.
        QCOMPARE(p.hsbDrivers->value(), 16);
        // The driver number survives the trip to I2C and back; only its presentation changes
        // between number and address.
        QCOMPARE(p.hsbCurrentDriver->value(), driver);
        QVERIFY(p.chkAutoInc->isChecked());
    }

    void globalWriteLocksTheCurrentDriver()
    {
        FormMain &p = openPanel();
        setCount(3);
        // A real mouse click works here because a count of 3 has enabled the box. With one driver
        // it is disabled and would ignore the click.
        QTest::mouseClick(p.chkGlobalWrite, Qt::LeftButton);
        QVERIFY(p.chkGlobalWrite->isChecked());
        QVERIFY(p.GlobalWrite);
        QVERIFY(!p.hsbCurrentDriver->isEnabled() && !p.lblCurrentDriver->isEnabled() && !p.chkAutoInc->isEnabled());
        verifyEnablingTable();
        QTest::mouseClick(p.chkGlobalWrite, Qt::LeftButton);
        QVERIFY(!p.GlobalWrite);
        verifyEnablingTable();

        // Checked, then the count goes back to 1: the box keeps its mark and GlobalWrite stays on.
        p.chkGlobalWrite->setChecked(true);
        // Going back to one driver disables the box without clearing it, so the mode is still on
        // although the user cannot change it until the count rises again.
        setCount(1);
        QVERIFY(p.chkGlobalWrite->isChecked());
        QVERIFY(p.GlobalWrite);
        verifyEnablingTable();
        // The mark was kept, so the current-driver controls stay locked as soon as there are two
        // drivers, with no new click on the box.
        setCount(2);
        QVERIFY(p.chkGlobalWrite->isEnabled() && p.chkGlobalWrite->isChecked());
        QVERIFY(!p.hsbCurrentDriver->isEnabled());
        verifyEnablingTable();
    }

    void enablingTableHoldsAfterEveryHandler()
    {
        FormMain &p = openPanel();
        // A fixed seed makes the sequence of actions the same in each run, so the step number in a
        // failure message is enough to reproduce it.
        QRandomGenerator rng(7140);
        for (int step = 0; step < 300; ++step) {
            switch (rng.bounded(6)) {
            case 0:
                setCount(1 + int(rng.bounded(16)));
                break;
            case 1:
                p.chkGlobalWrite->setChecked(!p.chkGlobalWrite->isChecked());
                break;
            case 2:
                // Deliberately ranges up to 16 whatever the count is. With five drivers a request
                // for 12 is clamped to 5 by the bar, and the table must hold after that too.
                p.hsbCurrentDriver->setValue(1 + int(rng.bounded(16)));
                break;
            case 3:
                (rng.bounded(2) ? p.optKLD7140 : p.optKLD7141)->setChecked(true);
                break;
            case 4:
                p.chkAutoInc->setChecked(!p.chkAutoInc->isChecked());
                break;
            case 5:
                // Called without a write, which exercises the step to the next driver on its own,
                // in states where the auto-increment box is unmarked or disabled as well.
                p.IncrementCurrentDriver();
                break;
            }
            verifyEnablingTable();
            // A failing QCOMPARE inside the helper returns from the helper only. This check stops
            // the loop at the first bad state and adds the step number.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QString("after step %1").arg(step)));
        }
    }

    void countReachesBothBusCounts()
    {
        FormMain &p = openPanel();
        // I2C is selected before the count changes, so the SPI count checked below is updated
        // while SPI is not the active chip type.
        QTest::mouseClick(p.optKLD7141, Qt::LeftButton);
        // Keyboard: the count bar steps by one per arrow key.
        p.hsbDrivers->setFocus();
        QTest::keyClick(p.hsbDrivers, Qt::Key_Right);
        QTest::keyClick(p.hsbDrivers, Qt::Key_Right);
        QCOMPARE(p.hsbDrivers->value(), 3);
        QCOMPARE(m_bus->state().SpiDriverCount, int16_t(3));
        QCOMPARE(m_bus->state().I2cDriverCount, int16_t(3));
        QCOMPARE(p.lblDrivers->text(), QString("Number of Drivers is  3"));
    }

    void portChoiceMovesEveryWrite()
    {
        FormMain &p = openPanel();
        QTest::mouseClick(p.optLPT2, Qt::LeftButton);
        // The address is compared in decimal: 632 is 278h, and the 888 expected for LPT1 further
        // down is the 378h of that option's caption.
        QCOMPARE(m_bus->state().PortAddress, int16_t(632));
        QTest::mouseClick(p.cmdDigit0P0, Qt::LeftButton);
        // The size is checked before the loop, because a loop over an empty recording would pass
        // without having compared anything.
        QCOMPARE(m_rec->writes.size(), size_t(35));
        for (const PortWrite &w : m_rec->writes)
            QCOMPARE(w.address, 632);
        // Clearing separates the two ports; otherwise the writes to 632 would still be in the list
        // when the loop below expects 888.
        m_rec->clear();
        QTest::mouseClick(p.optLPT1, Qt::LeftButton);
        QCOMPARE(m_bus->state().PortAddress, int16_t(888));
        QTest::mouseClick(p.cmdScan, Qt::LeftButton);
        QVERIFY(!m_rec->writes.empty());
        for (const PortWrite &w : m_rec->writes)
            QCOMPARE(w.address, 888);
    }

    // ---- Write commands ----

    void eachButtonWritesItsRegisterAtStart_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        // In each expected word the first eight digits are the register and the last eight the
        // data. For digits the register is 001000 for plane 0 or 010000 for plane 1, followed by
        // the digit number in two bits, so digit 2 on plane 1 is 01000010.
        QTest::newRow("Digit 0 plane 0") << "cmdDigit0P0"
                                         << "0010000000000000";
        QTest::newRow("Digit 1 plane 0") << "cmdDigit1P0"
                                         << "0010000100000000";
        QTest::newRow("Digit 2 plane 0") << "cmdDigit2P0"
                                         << "0010001000000000";
        QTest::newRow("Digit 3 plane 0") << "cmdDigit3P0"
                                         << "0010001100000000";
        QTest::newRow("Digit 0 plane 1") << "cmdDigit0P1"
                                         << "0100000000000000";
        QTest::newRow("Digit 1 plane 1") << "cmdDigit1P1"
                                         << "0100000100000000";
        QTest::newRow("Digit 2 plane 1") << "cmdDigit2P1"
                                         << "0100001000000000";
        QTest::newRow("Digit 3 plane 1") << "cmdDigit3P1"
                                         << "0100001100000000";
        QTest::newRow("Intensity 10") << "cmdIntensity10"
                                      << "0000000100000000";
        QTest::newRow("Intensity 32") << "cmdIntensity32"
                                      << "0000001000000000";
        // The one row whose data is not zero, because the scan limit starts at 1.
        QTest::newRow("Scan limit") << "cmdScan"
                                    << "0000001100000001";
        QTest::newRow("Test mode") << "cmdTest"
                                   << "0000011100000000";
        QTest::newRow("Configuration") << "cmdConfig"
                                       << "0000010000000000";
    }
    void eachButtonWritesItsRegisterAtStart()
    {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        FormMain &p = openPanel();
        auto *b = p.findChild<QPushButton *>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        // Counts raw port writes in addition to the decoded word, so an extra or repeated frame is
        // caught at the level of the port.
        QCOMPARE(m_rec->writes.size(), size_t(35)); // one frame for one chip
        QCOMPARE(sentWords(), Words{expected.toStdString()});
        // The same write to a chain of two goes to driver 1 only, as a single-driver write.
        setCount(2);
        QTest::mouseClick(b, Qt::LeftButton);
        // The frame is shifted out for the highest position first, so the no-op for driver 2
        // precedes the word for driver 1.
        QCOMPARE(sentWords(), (Words{kNoOp, expected.toStdString()}));
    }

    void accessKeysPressTheirButtons_data()
    {
        // Only the address half is listed because these rows are about which button a key reaches;
        // the data is covered by eachButtonWritesItsRegisterAtStart().
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("address");
        QTest::newRow("Alt+0") << int(Qt::Key_0) << "00100000";
        QTest::newRow("Alt+3") << int(Qt::Key_3) << "00100011";
        QTest::newRow("Alt+S") << int(Qt::Key_S) << "00000011";
        QTest::newRow("Alt+T") << int(Qt::Key_T) << "00000111";
        QTest::newRow("Alt+C") << int(Qt::Key_C) << "00000100";
    }
    void accessKeysPressTheirButtons()
    {
        QFETCH(int, key);
        QFETCH(QString, address);
        FormMain &p = openPanel();
        QTest::keyClick(&p, Qt::Key(key), Qt::AltModifier);
        // A button triggered by its access key is animated in Qt, and the click follows a short
        // time after the key. The recorder is therefore polled; a direct check would come too
        // early.
        QTRY_VERIFY(!m_rec->writes.empty());
        const Words w = sentWords();
        QCOMPARE(w.size(), size_t(1));
        QCOMPARE(QString::fromStdString(w[0].substr(0, 8)), address);
    }

    // The access key moves the focus to its button before the click, so the field being typed in
    // is tidied first and the HEX column shows what was sent.
    void accessKeyTidiesTheFieldBeingTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("binAfter");
        QTest::addColumn<QString>("hexAfter");
        // Binary input fills from the left: "1" becomes 10000000, hex 80. Hex input, in the last
        // row, reads as a number, so "5" becomes 05.
        QTest::newRow("binary 1, Alt+0") << "txtBinDigit0"
                                         << "1" << int(Qt::Key_0) << "cmdDigit0P0"
                                         << "10000000"
                                         << "80";
        // The x takes up a position and reads as 0, so 11x1 is 1101 and is then filled up to
        // 11010000, hex D0.
        QTest::newRow("binary 11x1, Alt+2") << "txtBinDigit2"
                                            << "11x1" << int(Qt::Key_2) << "cmdDigit2P0"
                                            << "11010000"
                                            << "D0";
        QTest::newRow("hex 5, Alt+3") << "txtHexDigit3"
                                      << "5" << int(Qt::Key_3) << "cmdDigit3P0"
                                      << "00000101"
                                      << "05";
    }
    void accessKeyTidiesTheFieldBeingTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(QString, binAfter);
        QFETCH(QString, hexAfter);
        FormMain &p = openPanel();
        auto *edit = p.findChild<QLineEdit *>(field);
        typeInto(edit, typed);
        QTest::keyClick(edit, Qt::Key(key), Qt::AltModifier);
        // The focus has to have moved already when the key event returns, before the delayed
        // click. That order is what lets the field be tidied in time for the write.
        QCOMPARE(QApplication::focusWidget(), p.findChild<QWidget *>(button));
        // The last character of the field name is the digit number, from which the names of both
        // fields of that row are built.
        const int digit = field.right(1).toInt();
        QCOMPARE(p.findChild<QLineEdit *>(QStringLiteral("txtBinDigit%1").arg(digit))->text(), binAfter);
        QCOMPARE(p.findChild<QLineEdit *>(QStringLiteral("txtHexDigit%1").arg(digit))->text(), hexAfter);
        QTRY_VERIFY(!m_rec->writes.empty());
        // Compares the sent data with the tidied binary text, so the display and the chip cannot
        // disagree. The register address is that of plane 0, since the access keys in this table
        // belong to plane 0 buttons.
        QCOMPARE(sentWords(), Words{word(Reg::digit(0, digit).bits, binAfter.toStdString())});
    }

    void enterPressesTheFocusedWriteButton()
    {
        FormMain &p = openPanel();
        p.cmdTest->setFocus();
        QTest::keyClick(p.cmdTest, Qt::Key_Return);
        // Read at once and without polling: unlike an access key, Return on a focused button
        // clicks it during the key event.
        QCOMPARE(sentWords(), Words{word("00000111", "00000000")});
    }

    void autoIncrementWalksTheChain_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::newRow("SPI chain") << true;
        QTest::newRow("I2C bus") << false;
    }
    void autoIncrementWalksTheChain()
    {
        QFETCH(bool, spi);
        FormMain &p = openPanel();
        if (!spi)
            QTest::mouseClick(p.optKLD7141, Qt::LeftButton);
        // The count must be raised before the next line, because the auto-increment box is
        // disabled with a single driver and would ignore the mouse click.
        setCount(3);
        QTest::mouseClick(p.chkAutoInc, Qt::LeftButton);
        QVERIFY(p.chkAutoInc->isChecked());
        const std::string data = word("00100000", "00000000");
        // Four writes on a chain of three, so the last one shows the wrap from driver 3 back to
        // driver 1.
        for (int expected : {1, 2, 3, 1}) {
            // Checked before the click: the write goes to the current driver and the step to the
            // next one comes afterwards. Stepping first would send the first write to driver 2.
            QCOMPARE(p.hsbCurrentDriver->value(), expected);
            QTest::mouseClick(p.cmdDigit0P0, Qt::LeftButton);
            if (spi) {
                Words want(3, kNoOp);
                // For driver 1 the index is 3 - 1 = 2, the last word of the frame; for driver 3 it
                // is 0, the first.
                want[size_t(3 - expected)] = data; // highest chain position is shifted first
                QCOMPARE(sentWords(), want);
            } else {
                // The address byte grows by two per driver, so driver 2 is A0 + 2 = A2. An I2C
                // write is one transaction for the current driver, with nothing sent for the
                // others, unlike the no-op words on the SPI chain.
                QCOMPARE(sentI2c(), (std::vector<Bytes>{{uint8_t(0xA0 + 2 * (expected - 1)), 0x20, 0x00}}));
            }
        }
        // After the wrap the fourth write went to driver 1, which leaves driver 2 current, and the
        // caption has to show it in the form of the selected chip type.
        QCOMPARE(p.hsbCurrentDriver->value(), 2);
        QCOMPARE(p.lblCurrentDriver->text(), spi ? QString("Current Driver is  2") : QString("Current Addrs 1010001x"));
    }

    void globalWriteReachesEveryDriverAndHoldsTheCurrentOne_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::newRow("SPI chain") << true;
        QTest::newRow("I2C bus") << false;
    }
    void globalWriteReachesEveryDriverAndHoldsTheCurrentOne()
    {
        QFETCH(bool, spi);
        FormMain &p = openPanel();
        if (!spi)
            QTest::mouseClick(p.optKLD7141, Qt::LeftButton);
        setCount(3);
        // Driver 2 is chosen because it is neither the first nor the last, so both a step forward
        // and a reset to 1 would be noticed.
        p.hsbCurrentDriver->setValue(2);
        p.chkAutoInc->setChecked(true);
        QTest::mouseClick(p.chkGlobalWrite, Qt::LeftButton);
        // Three buttons from different register groups, so that holding the current driver is
        // tested for configuration, intensity and digit writes.
        for (QPushButton *b : {p.cmdConfig, p.cmdIntensity32, p.cmdDigit1P1}) {
            QTest::mouseClick(b, Qt::LeftButton);
            if (spi) {
                const Words w = sentWords();
                QCOMPARE(w.size(), size_t(3));
                // Three equal words alone would also fit a frame of no-ops, so that case is
                // excluded explicitly.
                QVERIFY(w[0] == w[1] && w[1] == w[2] && w[0] != kNoOp);
            } else {
                const std::vector<Bytes> t = sentI2c();
                // On the I2C bus a global write takes one transaction per driver, at A0, A2 and A4
                // in that order.
                QCOMPARE(t.size(), size_t(3));
                for (int i = 0; i < 3; ++i)
                    QCOMPARE(t[size_t(i)][0], uint8_t(0xA0 + 2 * i));
            }
            // Auto-increment is still marked at this point; global write has to overrule it,
            // because a write to all drivers has no next driver.
            QCOMPARE(p.hsbCurrentDriver->value(), 2);
        }
    }

    void autoIncrementWithOneDriverStaysOnDriverOne()
    {
        FormMain &p = openPanel();
        setCount(3);
        p.chkAutoInc->setChecked(true);
        p.hsbCurrentDriver->setValue(3);
        // This clamps the current driver from 3 to 1 and disables the auto-increment box, but the
        // box keeps its mark. The write below therefore runs with the step requested and nowhere
        // to go, and must end on driver 1.
        setCount(1);
        QTest::mouseClick(p.cmdScan, Qt::LeftButton);
        QCOMPARE(p.hsbCurrentDriver->value(), 1);
        QCOMPARE(sentWords(), Words{word("00000011", "00000001")});
    }

    void globalWriteWithTheCountBackAtOne()
    {
        FormMain &p = openPanel();
        setCount(2);
        p.chkGlobalWrite->setChecked(true);
        setCount(1);
        QTest::mouseClick(p.cmdTest, Qt::LeftButton);
        // One word and not two: the length of a global frame follows the present count, not the
        // count at which the box was checked.
        QCOMPARE(sentWords(), Words{word("00000111", "00000000")});
        QVERIFY(p.GlobalWrite);
        QCOMPARE(p.hsbCurrentDriver->value(), 1);
    }

    // ---- Digit editors ----

    void hexFieldFollowsKeystrokesAndTidiesWhenLeft_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("binWhileTyping");
        QTest::addColumn<QString>("hexAfter");
        // The hex text is read from the left up to the first character that is not a hex digit. So
        // "1G" is 1, while "G1" and " F" are 0 because they stop at once.
        QTest::newRow("5") << "5"
                           << "00000101"
                           << "05";
        QTest::newRow("53") << "53"
                            << "01010011"
                            << "53";
        QTest::newRow("lower case") << "a5"
                                    << "10100101"
                                    << "A5";
        QTest::newRow("emptied") << ""
                                 << "00000000"
                                 << "00";
        QTest::newRow("letter first") << "G1"
                                      << "00000000"
                                      << "00";
        QTest::newRow("digit then letter") << "1G"
                                           << "00000001"
                                           << "01";
        QTest::newRow("blank then digit") << " F"
                                          << "00000000"
                                          << "00";
        // The field's length limit drops the third key, so the value comes from 7F and is not
        // shifted along to F3.
        QTest::newRow("three typed, two kept") << "7F3"
                                               << "01111111"
                                               << "7F";
        QTest::newRow("non-Latin-1") << "€5"
                                     << "00000000"
                                     << "00";
        QTest::newRow("Latin-1 letter") << "5é"
                                        << "00000101"
                                        << "05";
    }
    void hexFieldFollowsKeystrokesAndTidiesWhenLeft()
    {
        QFETCH(QString, typed);
        QFETCH(QString, binWhileTyping);
        QFETCH(QString, hexAfter);
        FormMain &p = openPanel();
        typeInto(p.txtHexDigit1, typed);
        // While the focus stays in the field, the text remains as typed, with lower-case letters
        // and invalid characters included. Correcting it at this point would disturb the user
        // between two keys.
        QCOMPARE(p.txtHexDigit1->text(), typed.left(2));
        QCOMPARE(p.txtBinDigit1->text(), binWhileTyping);
        leave(p.txtHexDigit1);
        QCOMPARE(QApplication::focusWidget(), p.txtBinDigit1);
        QCOMPARE(p.txtHexDigit1->text(), hexAfter);
        // Tidying rewrites the hex text but must leave the value alone, so the binary field reads
        // the same as before the Tab.
        QCOMPARE(p.txtBinDigit1->text(), binWhileTyping);
        QVERIFY(m_rec->writes.empty()); // editing sends nothing
    }

    void binaryFieldTidiesOnlyWhenLeft_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("binAfter");
        QTest::addColumn<QString>("hexAfter");
        // Each typed character stands for the bit at its position: '1' is a one and anything else
        // a zero. Positions that were not typed are filled with zeros on the right.
        QTest::newRow("1") << "1"
                           << "10000000"
                           << "80";
        QTest::newRow("11x1") << "11x1"
                              << "11010000"
                              << "D0";
        QTest::newRow("00000002") << "00000002"
                                  << "00000000"
                                  << "00";
        // Filling up on the right moves nothing: seven ones give 11111110, hex FE, and not 7F.
        QTest::newRow("seven ones") << "1111111"
                                    << "11111110"
                                    << "FE";
        QTest::newRow("emptied") << ""
                                 << "00000000"
                                 << "00";
        QTest::newRow("nine typed, eight kept") << "000000011"
                                                << "00000001"
                                                << "01";
        QTest::newRow("blanks and symbols") << "1 1#1!1?"
                                            << "10101010"
                                            << "AA";
        // The euro sign takes up the first position as a zero, so the 1 behind it stays in the
        // second, giving 01000000.
        QTest::newRow("non-Latin-1 keeps positions") << "€1"
                                                     << "01000000"
                                                     << "40";
        // The test for a one is for the character '1' itself and not for a digit value, otherwise
        // the superscript would set the top bit.
        QTest::newRow("superscript one is not a one") << "¹1"
                                                      << "01000000"
                                                      << "40";
    }
    void binaryFieldTidiesOnlyWhenLeft()
    {
        QFETCH(QString, typed);
        QFETCH(QString, binAfter);
        QFETCH(QString, hexAfter);
        FormMain &p = openPanel();
        typeInto(p.txtBinDigit2, typed);
        QCOMPARE(p.txtBinDigit2->text(), typed.left(8));
        QCOMPARE(p.txtHexDigit2->text(), QString("00")); // untouched while typing
        leave(p.txtBinDigit2);
        QCOMPARE(QApplication::focusWidget(), p.cmdDigit2P0);
        QCOMPARE(p.txtBinDigit2->text(), binAfter);
        QCOMPARE(p.txtHexDigit2->text(), hexAfter);
        QVERIFY(m_rec->writes.empty());
        // Space presses the button that Tab has just reached, so the write happens by keyboard
        // alone and after the field was tidied.
        QTest::keyClick(p.cmdDigit2P0, Qt::Key_Space);
        QCOMPARE(sentWords(), Words{word("00100010", binAfter.toStdString())});
    }

    void pastedTextIsCutToTheLimitAndReadByPosition()
    {
        FormMain &p = openPanel();
        // A character outside the BMP is two positions, as the field's own length limit counts it.
        QGuiApplication::clipboard()->setText(QString::fromUtf8("\xF0\x9F\x98\x80"
                                                                "1\t1\n1111"));
        p.txtBinDigit0->setFocus();
        p.txtBinDigit0->selectAll();
        QTest::keySequence(p.txtBinDigit0, QKeySequence::Paste);
        // Bounds the length instead of naming the text, so the test does not depend on how the
        // line edit itself treats the tab and the line break. The loop below then judges whatever
        // the field kept.
        QVERIFY(p.txtBinDigit0->text().size() <= 8);
        QVERIFY(!p.txtBinDigit0->text().isEmpty());
        // Must be captured before the click. Once the focus leaves, the field is rewritten to
        // eight binary digits and the pasted characters are gone.
        const std::string sent = p.txtBinDigit0->text().toLatin1().toStdString();
        QTest::mouseClick(p.cmdDigit0P1, Qt::LeftButton); // focus moves first, tidying the field
        const Words w = sentWords();
        QCOMPARE(w.size(), size_t(1));
        // The data half of the word equals the tidied text, so what the user sees after the click
        // is what was sent.
        QCOMPARE(QString::fromStdString(w[0].substr(8)), p.txtBinDigit0->text());
        QCOMPARE(p.txtHexDigit0->text().size(), 2);
        // Whatever was pasted, only '1' at positions 1..8 became one bits.
        for (size_t i = 0; i < 8; ++i)
            QCOMPARE(w[0][8 + i], i < sent.size() && sent[i] == '1' ? '1' : '0');

        QGuiApplication::clipboard()->setText("fF0");
        p.txtHexDigit0->setFocus();
        p.txtHexDigit0->selectAll();
        QTest::keySequence(p.txtHexDigit0, QKeySequence::Paste);
        // Still lower and upper case mixed: a paste is held to two characters, but tidying waits
        // until the focus leaves. The binary field, checked next, follows the pasted value at
        // once.
        QCOMPARE(p.txtHexDigit0->text(), QString("fF"));
        QCOMPARE(p.txtBinDigit0->text(), QString("11111111"));
    }

    void typedHexIsSentOnBothPlanes()
    {
        FormMain &p = openPanel();
        typeInto(p.txtHexDigit2, "A5");
        QCOMPARE(p.txtBinDigit2->text(), QString("10100101"));
        QTest::mouseClick(p.cmdDigit2P0, Qt::LeftButton);
        QTest::mouseClick(p.cmdDigit2P1, Qt::LeftButton);
        // Decodes the recording directly because two clicks are read together. Nothing was cleared
        // between them, so the words appear in the order of the clicks, with the same data for
        // both planes.
        QCOMPARE(spiWords(m_rec->values()), (Words{word("00100010", "10100101"), word("01000010", "10100101")}));
    }

    void untidiedBinaryFieldSendsWhatItReadsAs()
    {
        FormMain &p = openPanel();
        typeInto(p.txtBinDigit3, "1");
        // The write runs while the field still holds "1", before any focus change.
        p.cmdDigit3P0_Click();
        QCOMPARE(sentWords(), Words{word("00100011", "10000000")});
        // The write reads the field as 10000000 without changing it, so a user still typing keeps
        // the text and the cursor.
        QCOMPARE(p.txtBinDigit3->text(), QString("1"));
        // The x keeps its position as a zero, so 1x1 is read as 101 and filled up to 10100000.
        typeInto(p.txtBinDigit3, "1x1");
        p.cmdDigit3P1_Click();
        QCOMPARE(sentWords(), Words{word("01000011", "10100000")});
    }

    void switchingWindowsIsNoFocusLoss()
    {
        FormMain &p = openPanel();
        p.activateWindow();
        // Activation is up to the window system and can arrive later than the request, so it is
        // polled here and again below.
        QTRY_COMPARE(QApplication::activeWindow(), &p);
        typeInto(p.txtHexDigit0, "5");
        QWidget other;
        other.setObjectName("other");
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // An untidied "5" shows that losing the focus to another window is not treated as leaving
        // the field. Tidying here would change half-typed input whenever the user looked something
        // up elsewhere.
        QCOMPARE(p.txtHexDigit0->text(), QString("5"));
        other.close();
        p.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &p);
        QCOMPARE(p.txtHexDigit0->text(), QString("5"));
        p.txtHexDigit0->setFocus();
        QCOMPARE(QApplication::focusWidget(), p.txtHexDigit0);
        p.cmdExit->setFocus(); // another control of the panel: now the field is tidied
        QCOMPARE(p.txtHexDigit0->text(), QString("05"));
    }

    // ---- Intensity, scan limit, display test ----

    void intensityBarsMakeTheByte_data()
    {
        // pair32 selects which two bars and which register a row uses. The first digit of each
        // pair name is the high half of the byte: bar 3 or 1 gives the upper four bits, bar 2 or 0
        // the lower four.
        QTest::addColumn<bool>("pair32");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("bits");
        QTest::newRow("10: F0") << false << 15 << 0 << "F0"
                                << "11110000";
        QTest::newRow("10: 0F") << false << 0 << 15 << "0F"
                                << "00001111";
        // Different halves reveal swapped bars: 3 is 0011 and 10 is 1010, so the byte is 00111010,
        // shown as 3A.
        QTest::newRow("10: 3A") << false << 3 << 10 << "3A"
                                << "00111010";
        QTest::newRow("32: F0") << true << 15 << 0 << "F0"
                                << "11110000";
        QTest::newRow("32: 0F") << true << 0 << 15 << "0F"
                                << "00001111";
        QTest::newRow("32: FF") << true << 15 << 15 << "FF"
                                << "11111111";
    }
    void intensityBarsMakeTheByte()
    {
        QFETCH(bool, pair32);
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(QString, hex);
        QFETCH(QString, bits);
        FormMain &p = openPanel();
        (pair32 ? p.hsbIntensity3 : p.hsbIntensity1)->setValue(high);
        (pair32 ? p.hsbIntensity2 : p.hsbIntensity0)->setValue(low);
        QCOMPARE((pair32 ? p.lblIntensityString32 : p.lblIntensityString10)->text(), hex);
        // Moving a bar changes the display and the stored bits; the chip gets the value when the
        // write button is pressed.
        QVERIFY(m_rec->writes.empty());
        QTest::mouseClick(pair32 ? p.cmdIntensity32 : p.cmdIntensity10, Qt::LeftButton);
        QCOMPARE(sentWords(), Words{word(pair32 ? "00000010" : "00000001", bits.toStdString())});
    }

    void intensityLabelFollowsADraggedThumb()
    {
        FormMain &p = openPanel();
        // The same imitation of a drag as for the driver count, but here the label has to follow
        // the thumb before release. Position 7 on the upper bar shows as 70 while the value is
        // still 0.
        p.hsbIntensity1->setSliderDown(true);
        p.hsbIntensity1->setSliderPosition(7);
        QCOMPARE(p.lblIntensityString10->text(), QString("70"));
        QCOMPARE(p.hsbIntensity1->value(), 0); // the value itself is set on release
        p.hsbIntensity1->setSliderDown(false);
        QCOMPARE(p.hsbIntensity1->value(), 7);
        QCOMPARE(p.lblIntensityString10->text(), QString("70"));
        QCOMPARE(p.Intensity10Bits, std::string("01110000"));
        // The keyboard moves a focused bar too.
        p.hsbIntensity0->setFocus();
        // One arrow step on the lower bar changes the second hex digit only, from 70 to 71.
        QTest::keyClick(p.hsbIntensity0, Qt::Key_Right);
        QCOMPARE(p.lblIntensityString10->text(), QString("71"));
    }

    void intensityLabelClicksStopAtFifteen()
    {
        FormMain &p = openPanel();
        QStringList seen;
        // A click raises both halves by one, so the display runs 11, 22 and so on to FF at the
        // fifteenth click. The sixteenth shows that it stops there and does not wrap to 00.
        for (int i = 0; i < 16; ++i) {
            QTest::mouseClick(p.lblIntensityString10, Qt::LeftButton);
            seen << p.lblIntensityString10->text();
        }
        QCOMPARE(seen.first(), QString("11"));
        QCOMPARE(seen.at(14), QString("FF"));
        QCOMPARE(seen.last(), QString("FF"));
        QCOMPARE(p.Intensity10Bits, std::string("11111111"));
        QCOMPARE(p.lblIntensityString32->text(), QString("00")); // the other pair is untouched

        // Starts the other pair at F3. The upper half is already at its limit and stays, the lower
        // half still goes up, and the result is F4: the halves are limited separately and no carry
        // passes between them.
        p.hsbIntensity3->setValue(15);
        p.hsbIntensity2->setValue(3);
        QTest::mouseClick(p.lblIntensityString32, Qt::LeftButton);
        QCOMPARE(p.lblIntensityString32->text(), QString("F4"));
        QVERIFY(m_rec->writes.empty());
    }

    void scanLabelClicksWrap()
    {
        FormMain &p = openPanel();
        QStringList seen;
        Words sent;
        // Three clicks cover both directions: from the starting 1 to 0, back to 1, and to 0 again.
        // The register is written after each one, so the stored bits are tested along with the
        // label.
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(p.lblScanString, Qt::LeftButton);
            seen << p.lblScanString->text();
            QTest::mouseClick(p.cmdScan, Qt::LeftButton);
            sent.push_back(sentWords().at(0));
        }
        QCOMPARE(seen, (QStringList{"00", "01", "00"}));
        QCOMPARE(sent,
                 (Words{word("00000011", "00000000"), word("00000011", "00000001"), word("00000011", "00000000")}));
    }

    void testModeToggles()
    {
        FormMain &p = openPanel();
        // The label is a second handle for the check box: a click must change the box, the text
        // and the bits that are sent, all together.
        QTest::mouseClick(p.lblTestString, Qt::LeftButton);
        QVERIFY(p.chkTest->isChecked());
        QCOMPARE(p.lblTestString->text(), QString("01"));
        QTest::mouseClick(p.cmdTest, Qt::LeftButton);
        QCOMPARE(sentWords(), Words{word("00000111", "00000001")});
        QTest::mouseClick(p.lblTestString, Qt::LeftButton);
        QVERIFY(!p.chkTest->isChecked());
        QCOMPARE(p.lblTestString->text(), QString("00"));
        QTest::mouseClick(p.cmdTest, Qt::LeftButton);
        QCOMPARE(sentWords(), Words{word("00000111", "00000000")});
        // The box itself, by keyboard.
        p.chkTest->setFocus();
        // Space acts on the box directly, the other way round from the label clicks above, and the
        // label and TestModeBits have to follow.
        QTest::keyClick(p.chkTest, Qt::Key_Space);
        QCOMPARE(p.lblTestString->text(), QString("01"));
        QCOMPARE(p.TestModeBits, std::string("00000001"));
    }

    // A double click is one click and a double click, which the labels ignore: one action.
    void doubleClickActsOnce_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shownAfter"); // the label's text; empty for the hot spot
        // The number of port writes one action is expected to cause. It is zero for the register
        // labels, since clicking them edits without sending.
        QTest::addColumn<int>("portWrites");
        QTest::newRow("demonstration hot spot") << "lblLoad" << QString() << 1407 + 2210;
        QTest::newRow("intensity 10") << "lblIntensityString10"
                                      << "11" << 0;
        QTest::newRow("intensity 32") << "lblIntensityString32"
                                      << "11" << 0;
        // Each expected text tells one action from two. The scan limit goes from 01 to 00 once and
        // would be back at 01 after a second step; the intensity labels would read 22.
        QTest::newRow("scan limit") << "lblScanString"
                                    << "00" << 0;
        QTest::newRow("test mode") << "lblTestString"
                                   << "01" << 0;
    }
    void doubleClickActsOnce()
    {
        QFETCH(QString, label);
        QFETCH(QString, shownAfter);
        QFETCH(int, portWrites);
        FormMain &p = openPanel();
        auto *target = p.findChild<ClickableLabel *>(label);
        QVERIFY(target);
        // One fixed point near the corner keeps the whole sequence at the same spot and inside
        // even the small hot spot, which is 132 twips wide.
        const QPoint at(2, 2);
        // What the window system delivers for a double click: press, release, double-click press,
        // release (QTest's mouseDClick sends only the third).
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        // The second half of the double click. If the label acted on this event as well, the write
        // count and the text below would both show a second action.
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
        QCOMPARE(int(m_rec->writes.size()), portWrites);
        if (!shownAfter.isEmpty())
            QCOMPARE(target->text(), shownAfter);
        // The next single click acts again.
        m_rec->clear();
        // Shows that the ignored event leaves the label ready: one plain click must again cause
        // one full action, with the same number of port writes as before.
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QCOMPARE(int(m_rec->writes.size()), portWrites);
        if (!shownAfter.isEmpty())
            QVERIFY(target->text() != shownAfter);
    }

    // ---- Configuration flags ----

    void configurationFlags_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("bin");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QStringList>("status"); // lblE, lblB, lblS
        // Short names for the status texts in lblE, lblB and lblS. Blink, rate and shutdown each
        // have their own label, so a row can combine them freely.
        const QString off = "Blink is disabled", on = "Blink is enabled", slow = "Blink Rate is slow",
                      fast = "Blink Rate is fast", shut = "Shutdown mode", normal = "Normal mode";
        // From the left the flags are R, T, E, B, a bit that is zero in every row, and S, after
        // two leading zeros. E and S together give 00001001, which is 09.
        QTest::newRow("E and S") << QStringList{"optEset", "optSset"} << "00001001"
                                 << "09" << QStringList{on, slow, normal};
        QTest::newRow("E, S, then R") << QStringList{"optEset", "optSset", "optRset"} << "00101001"
                                      << "29" << QStringList{on, slow, normal};
        // T has no status text of its own, so this row must leave the three labels as they were at
        // the start. R, added in the row above, likewise changes just the byte.
        QTest::newRow("T alone") << QStringList{"optTset"} << "00010000"
                                 << "10" << QStringList{off, slow, shut};
        QTest::newRow("B alone") << QStringList{"optBset"} << "00000100"
                                 << "04" << QStringList{off, fast, shut};
        QTest::newRow("all five") << QStringList{"optRset", "optTset", "optEset", "optBset", "optSset"} << "00111101"
                                  << "3D" << QStringList{on, fast, normal};
        QTest::newRow("set then cleared") << QStringList{"optEset", "optBset", "optEclear", "optBclear"} << "00000000"
                                          << "00" << QStringList{off, slow, shut};
        // Clicking an option that is already selected must change nothing. A handler that toggled
        // the bit would turn S off again on the second click.
        QTest::newRow("already selected") << QStringList{"optSclear", "optSset", "optSset"} << "00000001"
                                          << "01" << QStringList{off, slow, normal};
    }
    void configurationFlags()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, bin);
        QFETCH(QString, hex);
        QFETCH(QStringList, status);
        FormMain &p = openPanel();
        // The clicks run in list order, which matters for rows where a later option undoes an
        // earlier one.
        for (const QString &name : selected) {
            auto *opt = p.findChild<QRadioButton *>(name);
            QVERIFY(opt);
            QTest::mouseClick(opt, Qt::LeftButton);
            QVERIFY(opt->isChecked());
        }
        QCOMPARE(p.lblBinConfig->text(), bin);
        QCOMPARE(p.lblHexConfig->text(), hex);
        QCOMPARE((QStringList{p.lblE->text(), p.lblB->text(), p.lblS->text()}), status);
        QVERIFY(m_rec->writes.empty());
        QTest::mouseClick(p.cmdConfig, Qt::LeftButton);
        // The flags reach the chip with this button and not before; the data half must equal the
        // binary label.
        QCOMPARE(sentWords(), Words{word("00000100", bin.toStdString())});
    }

    void flagOptionsOfOneFrameExcludeEachOtherOnly()
    {
        FormMain &p = openPanel();
        p.optEset->setChecked(true);
        QVERIFY(!p.optEclear->isChecked());
        // Radio buttons exclude each other within their parent widget. Were the options not in
        // separate frames, setting E would clear the choices of the other flags and of the port.
        QVERIFY(p.optBclear->isChecked() && p.optSclear->isChecked() && p.optLPT1->isChecked());
        // The keyboard moves between the two options of a frame.
        p.optEset->setFocus();
        // An arrow key in a group of radio buttons moves the focus and the selection together, so
        // the flag's bits and status text must change without a click.
        QTest::keyClick(p.optEset, Qt::Key_Down);
        QVERIFY(p.optEclear->isChecked());
        QCOMPARE(p.lblBinConfig->text(), QString("00000000"));
        QCOMPARE(p.lblE->text(), QString("Blink is disabled"));
    }

    void editingSendsNothing()
    {
        FormMain &p = openPanel();
        typeInto(p.txtHexDigit0, "3C");
        leave(p.txtHexDigit0);
        typeInto(p.txtBinDigit0, "101");
        leave(p.txtBinDigit0);
        p.hsbIntensity0->setValue(9);
        p.hsbIntensity3->setValue(4);
        p.hsbScan->setValue(0);
        QTest::mouseClick(p.lblIntensityString10, Qt::LeftButton);
        QTest::mouseClick(p.lblScanString, Qt::LeftButton);
        QTest::mouseClick(p.lblTestString, Qt::LeftButton);
        QTest::mouseClick(p.optRset, Qt::LeftButton);
        // From here on the chain, chip-type and port controls are changed with edited register
        // values in place, to show that switching any of them does not resend the registers.
        setCount(4);
        p.hsbCurrentDriver->setValue(3);
        p.chkGlobalWrite->setChecked(true);
        QTest::mouseClick(p.optKLD7141, Qt::LeftButton);
        QTest::mouseClick(p.optLPT2, Qt::LeftButton);
        // Lets queued or delayed work run before the recorder is checked, as in startState(), so
        // that a late write would still be counted.
        QTest::qWait(20);
        QVERIFY(m_rec->writes.empty());
        saveScreenshot(&p, "panel-controls-edited");
    }
};

// Entry point for a runner that has several suites. qExec() needs a QApplication to exist already
// because the tests use widgets. It returns zero when all tests passed, and the arguments are
// handed on so that single test functions can be chosen on the command line.
int runControlTests(int argc, char **argv)
{
    TestPanelControls tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_panel_controls.moc"
