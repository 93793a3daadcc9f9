// The panel window: its controls, load handler and handlers.
#include "ui/panel/form_main.h"

#include "core/bus/bus.h"
#include "core/commands/demo_pattern.h"
#include "core/fonts/font_upload.h"
#include "core/registers/bit_strings.h"
#include "core/registers/register_map.h"
#include "core/registers/register_values.h"
#include "ui/common/app_icon.h"
#include "ui/common/clickable_label.h"
#include "ui/common/forms.h"
#include "ui/common/twips.h"
#include "ui/common/ui_fonts.h"
#include "ui/fonts/soft_fonts.h"
#include "ui/help/about.h"
#include "ui/help/no_op_stream.h"
#include "ui/panel/blink_monitor.h"
#include "ui/panel/panel_rules.h"
#include "ui/panel/panel_widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>

using namespace PanelWidgets;

namespace
{
// A running timer at this interval asks for the blink phase up to about a hundred times a second.
// updateBlinkTimer decides whether it runs at all.
constexpr int kBlinkPollMs = 10;

// Field texts are read one character per position, as the bit-string routines expect: every
// UTF-16 unit becomes one byte, and a character outside Latin-1 becomes '?', which is neither a
// hex digit nor a one bit.
std::string positions(const QString &text) { return text.toLatin1().toStdString(); }
} // namespace

// CustomizeWindowHint turns off the default window buttons, so the title and close hints have to
// be given back one by one. The panel therefore has no minimise or maximise button, and its size
// is fixed.
FormMain::FormMain(Bus &bus, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_bus(bus)
{
    setObjectName("FormMain");
    setWindowTitle(QStringLiteral("KLD7140 (SPI) and KLD7141 (I²C) 5x7 Matrix LED Drivers Test Bench"));
    setWindowIcon(appIcon());
    setFixedSize(twipsSize(7560, 7548));
    setFont(plainFont());
    // The controls come first because connectHandlers and setFocusOrder dereference or pass their
    // pointers. The handlers are connected before Form_Load, since the selections made there count
    // on them to store the port and to fill the configuration labels.
    buildControls();
    connectHandlers();
    setFocusOrder();
    Forms::add(this);

    // The timer is only prepared here. It starts when updateBlinkTimer finds the panel visible,
    // which cannot be before showEvent.
    m_blinkTimer.setInterval(kBlinkPollMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, &FormMain::pollBlink);
    // While a modal window or the test stream holds the thread the poll has nothing to do; a
    // stopped timer also lets the stream's idle loop sleep until a real event.
    m_busyListener = Forms::addBusyListener([this](bool) { updateBlinkTimer(); });
    Form_Load();
}

// The busy listener captures this, so it must be taken off the list before the panel is gone.
// Otherwise the next busy change would call updateBlinkTimer on a destroyed object.
FormMain::~FormMain() { Forms::removeBusyListener(m_busyListener); }

// No handler is connected while this runs, so the start values given to the bars, fields and
// captions reach neither the bus state nor the stored bit strings. Form_Load brings those into
// line afterwards.
void FormMain::buildControls()
{
    buildRegisterTable();

    fraBlink = frame(this, "fraBlink", QStringLiteral("Blink Phase"), twipsRect(5400, 2880, 2052, 612));
    lblBlinkPhase = new QLabel(QStringLiteral("High - Phase 0"), fraBlink);
    lblBlinkPhase->setObjectName("lblBlinkPhase");
    lblBlinkPhase->setFont(uiFont("Courier New", 10.2, true));
    lblBlinkPhase->setAlignment(Qt::AlignCenter);
    lblBlinkPhase->setGeometry(twipsRect(80, 240, 1900, 204));
    // The palette is a copy, so the red takes effect only once setPalette hands it back to the
    // label.
    QPalette red = lblBlinkPhase->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lblBlinkPhase->setPalette(red);

    cmdAbout = button(this, "cmdAbout", QStringLiteral("Abo&ut..."), twipsRect(5400, 3720, 972, 372));
    cmdExit = button(this, "cmdExit", QStringLiteral("E&xit"), twipsRect(6480, 3720, 972, 372));
    // Exit is the cancel button: Esc presses it.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Going through click() sends Esc down the same path as the mouse, ending in cmdExit_Click.
    // The shortcut keeps Qt's default window context, so it acts only while the panel's own window
    // is active.
    connect(esc, &QShortcut::activated, cmdExit, &QPushButton::click);

    buildConfigFlags();
    buildChainControls();

    cmdSoftFonts =
        button(this, "cmdSoftFonts", QStringLiteral("Design User Fonts..."), twipsRect(120, 7080, 2052, 372));
    cmdSendFonts =
        button(this, "cmdSendFonts", QStringLiteral("Send Fonts to Current Driver"), twipsRect(2280, 7080, 2652, 372));
    cmdSendFontsAll =
        button(this, "cmdSendFontsAll", QStringLiteral("Send Fonts to All Drivers"), twipsRect(5040, 7080, 2412, 372));
    for (QPushButton *fonts : {cmdSoftFonts, cmdSendFonts, cmdSendFontsAll})
        fonts->setFont(captionFont());

    // The hidden corner: no caption, no border, the panel's own colour, mouse only.
    lblLoad = place(new ClickableLabel(this), "lblLoad", twipsRect(0, 0, 132, 132));
    lblLoad->setFocusPolicy(Qt::NoFocus);
    // Raising the label puts it on top of its siblings, so a click in that corner reaches it and
    // not a control lying beneath.
    lblLoad->raise();

    // Focus starts on Exit, so Enter or Space right after start ends the program.
    cmdExit->setFocus();
}

// Lays out one row per register in shared columns: name, hex value at 1440, binary value or bar at
// 2040, write button at 3320 and address at 5040, all in twips. Only the digit rows have a second
// button and address, for plane 1. The address captions are plain text: the address that is sent
// comes from the Reg constants in the write handlers.
void FormMain::buildRegisterTable()
{
    lblregisters = caption(this, "lblregisters", QStringLiteral("REGISTER"), {}, Qt::AlignLeft | Qt::AlignTop);
    lblHex = caption(this, "lblHex", QStringLiteral("HEX"), {}, Qt::AlignLeft | Qt::AlignTop);
    lblBinary = caption(this, "lblBinary", QStringLiteral("BINARY"), {}, Qt::AlignLeft | Qt::AlignTop);
    lblAddress = caption(this, "lblAddress", QStringLiteral("ADDRS"), {}, Qt::AlignLeft | Qt::AlignTop);
    Label3 = caption(this, "Label3", QStringLiteral("ADDRS"), {}, Qt::AlignLeft | Qt::AlignTop);
    const std::pair<QLabel *, QPoint> heads[] = {{lblregisters, {360, 10}},
                                                 {lblHex, {1440, 10}},
                                                 {lblBinary, {2280, 12}},
                                                 {lblAddress, {4800, 10}},
                                                 {Label3, {6840, 10}}};
    // The headings were made with an empty rectangle, so adjustSize first gives each the size its
    // text needs. Then move places its top left corner from the twip coordinates.
    for (const auto &[head, at] : heads) {
        head->adjustSize();
        head->move(twips(at.x()), twips(at.y()));
    }

    // Digit rows: the two planes of a digit share its pair of fields.
    static const char *const rowNames[4] = {"lblDigit0", "lblDigit1", "lblDigit2", "lblDigit3"};
    static const char *const hexNames[4] = {"txtHexDigit0", "txtHexDigit1", "txtHexDigit2", "txtHexDigit3"};
    static const char *const binNames[4] = {"txtBinDigit0", "txtBinDigit1", "txtBinDigit2", "txtBinDigit3"};
    static const char *const p0Names[4] = {"cmdDigit0P0", "cmdDigit1P0", "cmdDigit2P0", "cmdDigit3P0"};
    static const char *const p1Names[4] = {"cmdDigit0P1", "cmdDigit1P1", "cmdDigit2P1", "cmdDigit3P1"};
    static const char *const a0Names[4] = {"lblD0P0addrs", "lblD1P0addrs", "lblD2P0addrs", "lblD3P0addrs"};
    static const char *const a1Names[4] = {"lblD0P1addrs", "lblD1P1addrs", "lblD2P1addrs", "lblD3P1addrs"};
    // Digit rows are 360 twips apart: 252, 612, 972, 1332. The binary fields and the plane 1
    // addresses differ from that step in the first rows, so they have tables of their own and
    // cannot be derived from rowTop.
    static constexpr int rowTop[4] = {252, 612, 972, 1332};
    static constexpr int binTop[4] = {252, 600, 972, 1332};
    static constexpr int plane1AddressTop[4] = {240, 600, 972, 1332};
    // These arrays hold the addresses of the member pointers. Assigning through them in the loop
    // fills the named members that the rest of the class uses; an array of plain pointers would
    // only receive copies.
    QLabel **rows[4] = {&lblDigit0, &lblDigit1, &lblDigit2, &lblDigit3};
    QPushButton **plane0[4] = {&cmdDigit0P0, &cmdDigit1P0, &cmdDigit2P0, &cmdDigit3P0};
    QPushButton **plane1[4] = {&cmdDigit0P1, &cmdDigit1P1, &cmdDigit2P1, &cmdDigit3P1};
    QLabel **address0[4] = {&lblD0P0addrs, &lblD1P0addrs, &lblD2P0addrs, &lblD3P0addrs};
    QLabel **address1[4] = {&lblD0P1addrs, &lblD1P1addrs, &lblD2P1addrs, &lblD3P1addrs};
    QLineEdit **hex[4] = {&txtHexDigit0, &txtHexDigit1, &txtHexDigit2, &txtHexDigit3};
    QLineEdit **bin[4] = {&txtBinDigit0, &txtBinDigit1, &txtBinDigit2, &txtBinDigit3};
    for (int d = 0; d < 4; ++d) {
        // The hex and binary fields are stored twice, under their names and in m_hexDigit and
        // m_binDigit, because the digit handlers and eventFilter find them by index. Both copies
        // must point to the same widget.
        const int top = rowTop[d];
        // The digit number completes the captions: row 2 gets "Digit 2" and the addresses "22" and
        // "42". Only the plane 0 button has the ampersand, so Alt+2 presses that one; the same
        // mnemonic on both buttons would be ambiguous.
        const QString n = QString::number(d);
        *rows[d] = caption(this, rowNames[d], QStringLiteral("Digit ") + n, twipsRect(720, top, 1332 - 720, 252));
        *hex[d] = m_hexDigit[d] = field(this, hexNames[d], QStringLiteral("00"), twipsRect(1440, top, 372, 288), 2,
                                        QStringLiteral("Click to directly edit the hex data"));
        *bin[d] = m_binDigit[d] =
            field(this, binNames[d], QStringLiteral("00000000"), twipsRect(2040, binTop[d], 1092, 288), 8,
                  QStringLiteral("Click to directly edit the binary data"));
        *plane0[d] =
            button(this, p0Names[d], QStringLiteral("Write Digit &%1 Plane 0").arg(d), twipsRect(3320, top, 1650, 252));
        *address0[d] = caption(this, a0Names[d], QStringLiteral("2") + n, twipsRect(5040, top, 252, 252));
        *plane1[d] =
            button(this, p1Names[d], QStringLiteral("Write Digit %1 Plane 1").arg(d), twipsRect(5380, top, 1650, 252));
        *address1[d] =
            caption(this, a1Names[d], QStringLiteral("4") + n, twipsRect(7080, plane1AddressTop[d], 252, 252));
    }

    const QString incrementBoth = QStringLiteral("Click to increment both intensities");
    lblIntensity10 =
        caption(this, "lblIntensity10", QStringLiteral("Intensity10"), twipsRect(240, 1932, 1332 - 240, 252));
    lblIntensityString10 = valueLabel(new ClickableLabel(this), "lblIntensityString10", QStringLiteral("00"),
                                      twipsRect(1440, 1920, 372, 252), incrementBoth);
    // A range of 0 to 15 is what one hex digit can hold, so the two bars of a pair fill the two
    // characters of the value label. IntensityMax in Form_Load repeats this limit for clicks on
    // the label.
    hsbIntensity0 = bar(this, "hsbIntensity0", twipsRect(2040, 1692, 1092, 252), 0, 15, 0);
    hsbIntensity1 = bar(this, "hsbIntensity1", twipsRect(2040, 2052, 1092, 252), 0, 15, 0);
    cmdIntensity10 =
        button(this, "cmdIntensity10", QStringLiteral("Write Intensity 10"), twipsRect(3320, 1932, 1650, 252));
    lblDecodeAddrs = caption(this, "lblDecodeAddrs", QStringLiteral("01"), twipsRect(5040, 1932, 252, 252));

    lblIntensity32 =
        caption(this, "lblIntensity32", QStringLiteral("Intensity32"), twipsRect(240, 2532, 1332 - 240, 252));
    lblIntensityString32 = valueLabel(new ClickableLabel(this), "lblIntensityString32", QStringLiteral("00"),
                                      twipsRect(1440, 2532, 372, 252), incrementBoth);
    hsbIntensity2 = bar(this, "hsbIntensity2", twipsRect(2040, 2412, 1092, 252), 0, 15, 0);
    hsbIntensity3 = bar(this, "hsbIntensity3", twipsRect(2040, 2772, 1092, 252), 0, 15, 0);
    cmdIntensity32 =
        button(this, "cmdIntensity32", QStringLiteral("Write Intensity 32"), twipsRect(3320, 2532, 1650, 252));
    lblIntensityAddrs = caption(this, "lblIntensityAddrs", QStringLiteral("02"), twipsRect(5040, 2532, 252, 252));

    // Small digit names beside the intensity bars.
    const QFont digitFont = uiFont("Courier New", 10.2, true);
    // Same pattern as the digit rows: the loop writes through these addresses into the four named
    // members.
    QLabel **digitNames[4] = {&lblIntensity0, &lblIntensity1, &lblIntensity2, &lblIntensity3};
    static const char *const digitNameIds[4] = {"lblIntensity0", "lblIntensity1", "lblIntensity2", "lblIntensity3"};
    static constexpr int digitNameTop[4] = {1704, 2052, 2412, 2772};
    for (int d = 0; d < 4; ++d) {
        *digitNames[d] =
            place(new QLabel(QString::number(d), this), digitNameIds[d], twipsRect(1896, digitNameTop[d], 132, 240));
        (*digitNames[d])->setFont(digitFont);
        (*digitNames[d])->setAlignment(Qt::AlignCenter);
    }

    lblScan = caption(this, "lblScan", QStringLiteral("Scan Limit"), twipsRect(360, 3132, 1332 - 360, 252));
    lblScanString = valueLabel(new ClickableLabel(this), "lblScanString", QStringLiteral("01"),
                               twipsRect(1440, 3132, 372, 252), QStringLiteral("Click to increment the value"));
    // The bar starts at 1, which agrees with the "01" already in the label beside it. ScanMin and
    // ScanMax in Form_Load must stay equal to this range.
    hsbScan = bar(this, "hsbScan", twipsRect(2040, 3132, 1092, 252), 0, 1, 1);
    cmdScan = button(this, "cmdScan", QStringLiteral("Write &Scan Limit"), twipsRect(3320, 3132, 1650, 252));
    lblScanAddrs = caption(this, "lblScanAddrs", QStringLiteral("03"), twipsRect(5040, 3132, 252, 252));

    const QString toggleTest = QStringLiteral("Click to toggle Test Mode on and off");
    lblTest = caption(this, "lblTest", QStringLiteral("Test Mode"), twipsRect(360, 3492, 1332 - 360, 252));
    lblTestString = valueLabel(new ClickableLabel(this), "lblTestString", QStringLiteral("00"),
                               twipsRect(1440, 3492, 372, 252), toggleTest);
    chkTest = checkBox(this, "chkTest", QStringLiteral("Test Mode"), twipsRect(2040, 3492, 1092, 252));
    chkTest->setToolTip(toggleTest);
    cmdTest = button(this, "cmdTest", QStringLiteral("Write &Test Mode"), twipsRect(3320, 3492, 1650, 252));
    lblTestAddrs = caption(this, "lblTestAddrs", QStringLiteral("07"), twipsRect(5040, 3492, 252, 252));

    const QString flagsBelow = QStringLiteral("Click the flags below to change the configuration data");
    lblconfig = caption(this, "lblconfig", QStringLiteral("Configuration"), twipsRect(120, 3852, 1332 - 120, 252));
    lblHexConfig =
        valueLabel(new QLabel(this), "lblHexConfig", QStringLiteral("00"), twipsRect(1440, 3852, 372, 252), flagsBelow);
    // This label is more than a display: it holds the configuration bits. setConfigFlag reads its
    // text, changes one position and writes it back, and cmdConfig_Click sends it, so it has to
    // start with all eight positions present.
    lblBinConfig = valueLabel(new QLabel(this), "lblBinConfig", QStringLiteral("00000000"),
                              twipsRect(2040, 3852, 1092, 252), flagsBelow);
    cmdConfig = button(this, "cmdConfig", QStringLiteral("Write &Configuration"), twipsRect(3320, 3852, 1650, 252));
    lblConfigAddrs = caption(this, "lblConfigAddrs", QStringLiteral("04"), twipsRect(5040, 3852, 252, 252));
}

// Builds one frame per configuration bit from a table. The frames for R and T are 852 high and the
// others 1332, because E, B and S also carry a line of status text; the help button uses the space
// left under the two short ones.
void FormMain::buildConfigFlags()
{
    fraConfig =
        frame(this, "fraConfig", QStringLiteral("Configuration Register flags"), twipsRect(120, 4200, 7332, 1680));
    // One row of the table: where to store the created widgets, their object names, the frame's
    // title and position, and the letter of the bit for the option captions.
    struct Flag {
        QGroupBox **frame;
        const char *frameName;
        const char *title;
        int left, height;
        QRadioButton **set, **clear;
        const char *setName, *clearName;
        char letter;
    };
    const Flag flags[] = {
        {&fraR, "fraR", "Global Clear", 120, 852, &optRset, &optRclear, "optRset", "optRclear", 'R'},
        {&fraT, "fraT", "Reset Blink", 1560, 852, &optTset, &optTclear, "optTset", "optTclear", 'T'},
        {&fraBlinkEnable, "fraBlinkEnable", "Blink Enable", 3000, 1332, &optEset, &optEclear, "optEset", "optEclear",
         'E'},
        {&fraBlinkRate, "fraBlinkRate", "Blink Rate", 4440, 1332, &optBset, &optBclear, "optBset", "optBclear", 'B'},
        {&fraShutdown, "fraShutdown", "Shutdown", 5880, 1332, &optSset, &optSclear, "optSset", "optSclear", 'S'},
    };
    // The pairing of set and clear in a row must match the handlers: connectHandlers ties the
    // named members, not the table, to setting or clearing the bit.
    for (const Flag &f : flags) {
        *f.frame = frame(fraConfig, f.frameName, QString::fromLatin1(f.title), twipsRect(f.left, 240, 1332, f.height));
        *f.set = option(*f.frame, f.setName, QStringLiteral("%1 bit set").arg(QLatin1Char(f.letter)),
                        twipsRect(120, 240, 1150, 252));
        *f.clear = option(*f.frame, f.clearName, QStringLiteral("%1 bit clear").arg(QLatin1Char(f.letter)),
                          twipsRect(120, 600, 1150, 192));
        // Each flag is its own choice.
        exclusive(this, *f.set, *f.clear);
    }
    // Makes the status line under a pair of options. The clear option ends at 600 + 192 = 792 and
    // the text starts at 840. It is empty here and gets its first words when Form_Load selects the
    // clear options and their handlers run.
    const auto status = [](QGroupBox *parent, const char *name, int height) {
        auto *label =
            caption(parent, name, QString(), twipsRect(120, 840, 1100, height), Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        return label;
    };
    lblE = status(fraBlinkEnable, "lblE", 396);
    lblB = status(fraBlinkRate, "lblB", 384);
    lblS = status(fraShutdown, "lblS", 396);

    // Sits below the R and T frames, which end at 240 + 852 = 1092, and ends at 120 + 2772 = 2892,
    // just left of the E frame at 3000. Taller R or T frames would run into it.
    cmdTestStream = button(fraConfig, "cmdTestStream", QStringLiteral("Port Connections and Help..."),
                           twipsRect(120, 1200, 2772, 372));
    cmdTestStream->setFont(captionFont());
}

void FormMain::buildChainControls()
{
    fraPortAddress = frame(this, "fraPortAddress", QStringLiteral("Port Address"), twipsRect(5400, 1800, 2052, 972));
    // The address in the caption is only text. The value used for the bus is Lpt1Address or
    // Lpt2Address, stored by the option's handler, so a changed constant needs a changed caption
    // too.
    optLPT1 = option(fraPortAddress, "optLPT1", QStringLiteral("LPT1 - 378h"), twipsRect(240, 240, 1212, 252));
    optLPT2 = option(fraPortAddress, "optLPT2", QStringLiteral("LPT2 - 278h"), twipsRect(240, 600, 1212, 252));
    exclusive(this, optLPT1, optLPT2);

    fraCascade =
        frame(this, "fraCascade", QStringLiteral("Cascaded SPI Driver Configuration"), twipsRect(120, 6000, 5892, 972));
    lblCurrentDriver =
        caption(fraCascade, "lblCurrentDriver", QStringLiteral("Current Driver is 1"), twipsRect(20, 276, 2172, 252));
    lblCurrentDriver->setToolTip(QStringLiteral("This driver is the one that is written"));
    // The disabled state has to be set by hand here and on the controls below. The driver count
    // starts at 1 and loading does not change it, so hsbDrivers_Change, which would work the state
    // out, does not run at start.
    lblCurrentDriver->setEnabled(false);
    hsbCurrentDriver = bar(fraCascade, "hsbCurrentDriver", twipsRect(2280, 240, 1092, 252), 1, 1, 1);
    hsbCurrentDriver->setEnabled(false);
    chkGlobalWrite = checkBox(fraCascade, "chkGlobalWrite", QStringLiteral("Enable global driver write"),
                              twipsRect(3600, 240, 2172, 252));
    chkGlobalWrite->setToolTip(QStringLiteral("When checked, all drivers are written with the same data at once. "
                                              "Otherwise, only the Current Driver is written"));
    chkGlobalWrite->setEnabled(false);
    lblDrivers =
        caption(fraCascade, "lblDrivers", QStringLiteral("Number of Drivers is 1"), twipsRect(20, 624, 2172, 252));
    lblDrivers->setToolTip(QStringLiteral("Number of drivers arranged as daisy-chain. Driver 1 is the first"));
    // The count starts at 1, matching the current-driver bar's range of 1 to 1. The upper end is
    // set again from MaxDrivers in Form_Load, so the two have to agree.
    hsbDrivers = bar(fraCascade, "hsbDrivers", twipsRect(2280, 600, 1092, 252), 1, 16, 1);
    chkAutoInc =
        checkBox(fraCascade, "chkAutoInc", QStringLiteral("Enable auto-increment"), twipsRect(3600, 600, 2172, 252));
    chkAutoInc->setToolTip(QStringLiteral("When checked, Current Driver increments after each write"));
    chkAutoInc->setEnabled(false);

    fraSPIorI2C = frame(this, "fraSPIorI2C", QStringLiteral("Driver type"), twipsRect(6120, 6000, 1332, 972));
    optKLD7140 = option(fraSPIorI2C, "optKLD7140", QStringLiteral("KLD7140"), twipsRect(120, 240, 1032, 252));
    optKLD7141 = option(fraSPIorI2C, "optKLD7141", QStringLiteral("KLD7141"), twipsRect(120, 600, 1032, 192));
    exclusive(this, optKLD7140, optKLD7141);
}

// Ties each control to its handler through small helpers, one for each kind of event. The choice
// of signal matters: clicked answers a press, while toggled and valueChanged also answer changes
// made from code, which Form_Load and the label handlers depend on.
void FormMain::connectHandlers()
{
    using Handler = void (FormMain::*)();
    const auto onClick = [this](QAbstractButton *control, Handler handler) {
        connect(control, &QAbstractButton::clicked, this, handler);
    };
    // An option runs its handler when it becomes selected, by mouse, keyboard or code; selecting
    // the selected option does nothing.
    const auto onSelect = [this](QRadioButton *control, Handler handler) {
        // In an exclusive pair, toggled fires for the option that goes off as well as for the one
        // that goes on. Without the test on checked, choosing LPT2 would also run optLPT1_Click,
        // the handler of the port being left.
        connect(control, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked)
                (this->*handler)();
        });
    };
    // A check box runs its handler whenever its mark changes, by the user or by code.
    const auto onToggle = [this](QCheckBox *control, Handler handler) {
        // The new state is not passed on: the handlers read isChecked() themselves, so they can
        // also be called directly, as Form_Load does with chkTest_Click.
        connect(control, &QCheckBox::toggled, this, [this, handler] { (this->*handler)(); });
    };
    // Change: every new value (arrows, track, thumb released, or set from code).
    const auto onChange = [this](QScrollBar *control, Handler handler) {
        connect(control, &QScrollBar::valueChanged, this, [this, handler] { (this->*handler)(); });
    };
    // Scroll: the thumb being dragged.
    const auto onScroll = [this](QScrollBar *control, Handler handler) {
        // sliderMoved reports a drag only, so the scroll handlers lead to the same refresh as the
        // change handlers, and those read the slider position instead of the value.
        connect(control, &QScrollBar::sliderMoved, this, [this, handler] { (this->*handler)(); });
    };
    const auto onLabel = [this](ClickableLabel *control, Handler handler) {
        connect(control, &ClickableLabel::clicked, this, handler);
    };

    onClick(cmdExit, &FormMain::cmdExit_Click);
    onClick(cmdAbout, &FormMain::cmdAbout_Click);
    onLabel(lblLoad, &FormMain::lblLoad_Click);

    onSelect(optKLD7140, &FormMain::optKLD7140_Click);
    onSelect(optKLD7141, &FormMain::optKLD7141_Click);
    onChange(hsbCurrentDriver, &FormMain::hsbCurrentDriver_Change);
    onChange(hsbDrivers, &FormMain::hsbDrivers_Change);
    onToggle(chkGlobalWrite, &FormMain::chkGlobalWrite_Click);
    onSelect(optLPT1, &FormMain::optLPT1_Click);
    onSelect(optLPT2, &FormMain::optLPT2_Click);
    // This uses clicked, so the setChecked in Form_Load does not emit the signal, while pressing
    // the option that is already selected does. toggled comes before clicked, so PortAddress
    // already holds the new address when portOptionChosen goes out.
    connect(optLPT1, &QRadioButton::clicked, this, [this] { emit portOptionChosen(Lpt1Address); });
    connect(optLPT2, &QRadioButton::clicked, this, [this] { emit portOptionChosen(Lpt2Address); });

    // Each of these buttons sends one register through writeCommand. They are connected by
    // clicked, so nothing is written to a driver merely because a value on the panel changed.
    const std::pair<QPushButton *, Handler> writes[] = {
        {cmdDigit0P0, &FormMain::cmdDigit0P0_Click},
        {cmdDigit1P0, &FormMain::cmdDigit1P0_Click},
        {cmdDigit2P0, &FormMain::cmdDigit2P0_Click},
        {cmdDigit3P0, &FormMain::cmdDigit3P0_Click},
        {cmdDigit0P1, &FormMain::cmdDigit0P1_Click},
        {cmdDigit1P1, &FormMain::cmdDigit1P1_Click},
        {cmdDigit2P1, &FormMain::cmdDigit2P1_Click},
        {cmdDigit3P1, &FormMain::cmdDigit3P1_Click},
        {cmdIntensity10, &FormMain::cmdIntensity10_Click},
        {cmdIntensity32, &FormMain::cmdIntensity32_Click},
        {cmdScan, &FormMain::cmdScan_Click},
        {cmdTest, &FormMain::cmdTest_Click},
        {cmdConfig, &FormMain::cmdConfig_Click},
    };
    for (const auto &[control, handler] : writes)
        onClick(control, handler);

    // Hex fields change on every edit, typed or set from code; the binary fields have no change
    // handler. Both kinds tidy themselves when the focus moves on (eventFilter).
    const Handler hexChange[4] = {&FormMain::txtHexDigit0_Change, &FormMain::txtHexDigit1_Change,
                                  &FormMain::txtHexDigit2_Change, &FormMain::txtHexDigit3_Change};
    for (int d = 0; d < 4; ++d) {
        // textChanged also fires for setText, so the tidying in hexDigitLostFocus and
        // binDigitLostFocus passes through hexDigitChange again whenever the hex text really
        // changes.
        connect(m_hexDigit[d], &QLineEdit::textChanged, this, hexChange[d]);
        // The panel watches the fields' events from outside, so ordinary QLineEdit objects will
        // do. Without these filters the lost-focus tidying would not happen.
        m_hexDigit[d]->installEventFilter(this);
        m_binDigit[d]->installEventFilter(this);
    }

    // Both bars of a pair end in the same refresh, because the register value is made from the two
    // positions together. Bars 0 and 1 share one register, bars 2 and 3 the other.
    onChange(hsbIntensity0, &FormMain::hsbIntensity0_Change);
    onScroll(hsbIntensity0, &FormMain::hsbIntensity0_Scroll);
    onChange(hsbIntensity1, &FormMain::hsbIntensity1_Change);
    onScroll(hsbIntensity1, &FormMain::hsbIntensity1_Scroll);
    onChange(hsbIntensity2, &FormMain::hsbIntensity2_Change);
    onScroll(hsbIntensity2, &FormMain::hsbIntensity2_Scroll);
    onChange(hsbIntensity3, &FormMain::hsbIntensity3_Change);
    onScroll(hsbIntensity3, &FormMain::hsbIntensity3_Scroll);
    onLabel(lblIntensityString10, &FormMain::lblIntensityString10_Click);
    onLabel(lblIntensityString32, &FormMain::lblIntensityString32_Click);
    onChange(hsbScan, &FormMain::hsbScan_Change);
    onScroll(hsbScan, &FormMain::hsbScan_Scroll);
    onLabel(lblScanString, &FormMain::lblScanString_Click);
    onToggle(chkTest, &FormMain::chkTest_Click);
    onLabel(lblTestString, &FormMain::lblTestString_Click);

    // Selecting clear and selecting set are separate handlers. Since onSelect drops the option
    // going off, one choice by the user changes the flag once.
    onSelect(optRclear, &FormMain::optRclear_Click);
    onSelect(optRset, &FormMain::optRset_Click);
    onSelect(optTclear, &FormMain::optTclear_Click);
    onSelect(optTset, &FormMain::optTset_Click);
    onSelect(optEclear, &FormMain::optEclear_Click);
    onSelect(optEset, &FormMain::optEset_Click);
    onSelect(optBclear, &FormMain::optBclear_Click);
    onSelect(optBset, &FormMain::optBset_Click);
    onSelect(optSclear, &FormMain::optSclear_Click);
    onSelect(optSset, &FormMain::optSset_Click);
    onClick(cmdTestStream, &FormMain::cmdTestStream_Click);

    onClick(cmdSoftFonts, &FormMain::cmdSoftFonts_Click);
    onClick(cmdSendFonts, &FormMain::cmdSendFonts_Click);
    onClick(cmdSendFontsAll, &FormMain::cmdSendFontsAll_Click);
}

void FormMain::setFocusOrder()
{
    // Exit first, then the register rows, the port, About, the flags and the help button; the
    // intensity, scan and test controls and the chain, chip-type and font controls after them.
    QWidget *const order[] = {
        cmdExit,          txtHexDigit0,    txtBinDigit0, cmdDigit0P0,    cmdDigit0P1,    txtHexDigit1,  txtBinDigit1,
        cmdDigit1P0,      cmdDigit1P1,     txtHexDigit2, txtBinDigit2,   cmdDigit2P0,    cmdDigit2P1,   txtHexDigit3,
        txtBinDigit3,     cmdDigit3P0,     cmdDigit3P1,  cmdIntensity10, cmdIntensity32, cmdScan,       cmdTest,
        cmdConfig,        optLPT1,         optLPT2,      cmdAbout,       optRset,        optRclear,     optTset,
        optTclear,        optEset,         optEclear,    optBset,        optBclear,      optSset,       optSclear,
        cmdTestStream,    hsbIntensity3,   hsbScan,      chkTest,        hsbIntensity0,  hsbIntensity1, hsbIntensity2,
        hsbCurrentDriver, chkGlobalWrite,  hsbDrivers,   chkAutoInc,     optKLD7140,     optKLD7141,    cmdSoftFonts,
        cmdSendFonts,     cmdSendFontsAll,
    };
    // setTabOrder links two widgets at a time, so the list is walked pair by pair from the front:
    // first Exit to the digit 0 hex field, then that field to its binary field. A control must
    // appear only once, since naming it again would move it within the chain. Disabled controls
    // keep their place and are skipped by Tab until they are enabled.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Load handler: BusState defaults and the start-up actions of the panel's controls.
void FormMain::Form_Load()
{
    // The steps below depend on their order. loadBusDefaults runs after the LPT1 selection, so
    // what it puts in the state is what stays. It runs before the KLD7140 selection, which writes
    // SpiSelected and needs the address pattern for its captions.
    BusState &bus = m_bus.state();
    // 1. Centre on the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The whole screen counts here, not the area free of task bars. On a screen 1920 pixels
        // wide with its left edge at 0, a panel of 504 pixels lands at (1920 - 504) / 2 = 708.
        // Adding area.x() keeps this right when the screen does not start at 0. With no primary
        // screen the position is left to the window system.
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    // 2.
    ScanMin = 0;
    // These limits serve the click handlers of the value labels: the scan label wraps between
    // ScanMin and ScanMax, and the intensity labels stop at IntensityMax.
    ScanMax = 1;
    IntensityMax = 15;
    MaxDrivers = 16;
    // 3.
    hsbCurrentDriver->setMaximum(1);
    // Both bars stand at 1, inside their limits, so setting the maximum fires no valueChanged and
    // the chain controls keep their disabled start state.
    hsbDrivers->setMaximum(MaxDrivers);
    // 4.
    optLPT1->setChecked(true);
    // 5.
    for (QRadioButton *clear : {optRclear, optTclear, optEclear, optBclear, optSclear})
        clear->setChecked(true);
    // 6., 8., 9. and 12.: the port, its line masks, the fixed bit strings, the chain lengths and
    // the blank font store.
    loadBusDefaults(bus);
    // 7.
    GlobalWrite = false;
    // 8.
    FontRegister = Reg::UserFont.bits;
    // 10.
    hsbIntensity0_Change();
    // The bars and the test box already stand at their start values, so no signal would run these
    // handlers. The direct calls fill the stored bit strings; without them a press of a write
    // button before a bar is moved would have no data to send.
    hsbIntensity2_Change();
    hsbScan_Change();
    chkTest_Click();
    // 11. Selecting runs the handler only the first time, so it runs once more here.
    optKLD7140->setChecked(true);
    // A second run does no harm, since it stores the same flag and rebuilds the same captions from
    // the state.
    optKLD7140_Click();
    m_loaded = true;
}

void FormMain::showEvent(QShowEvent *event)
{
    // isVisible() is already true when the show event arrives, so the updateBlinkTimer call below
    // can start the timer. Earlier calls, made while the panel was hidden, could only stop it.
    QWidget::showEvent(event);
    // The poll starts once the panel is shown.
    updateBlinkTimer();
}

void FormMain::setBlinkPolled(bool polled)
{
    // An unchanged wish returns early. A changed one is only recorded, and updateBlinkTimer weighs
    // it against the other conditions, so passing true while the panel is busy does not start the
    // timer at once.
    if (polled == m_blinkPolled)
        return;
    m_blinkPolled = polled;
    updateBlinkTimer();
}

void FormMain::updateBlinkTimer()
{
    // The one place that decides whether the poll runs; showEvent, setBlinkPolled and the busy
    // listener all come here after a change. A running timer is left alone, because start() on an
    // active QTimer begins its interval again and frequent calls would keep putting off the next
    // poll.
    const bool run = m_blinkPolled && isVisible() && !Forms::busy() && !Forms::ending();
    if (!run)
        m_blinkTimer.stop();
    else if (!m_blinkTimer.isActive())
        m_blinkTimer.start();
}

// Repeats part of the test in updateBlinkTimer, so a tick that still arrives in a busy or ending
// state returns before it touches the bus.
void FormMain::pollBlink()
{
    // While a handler holds the thread (a modal window, the test stream) the poll waits.
    if (Forms::busy() || Forms::ending())
        return;
    ShowBlinkPhase(m_bus, lblBlinkPhase);
}

void FormMain::cmdExit_Click()
{
    // The timer stops first so that no further poll goes to the bus while the program is being
    // ended.
    m_blinkTimer.stop();
    Forms::endProgram();
}

void FormMain::closeEvent(QCloseEvent *event)
{
    // Closing the panel ends the program, whatever other window is open.
    m_blinkTimer.stop();
    // The event is accepted before the program is ended, so the window itself does not hold up its
    // own closing. The Exit button reaches endProgram without this event.
    event->accept();
    Forms::endProgram();
}

bool FormMain::eventFilter(QObject *watched, QEvent *event)
{
    // Focus loss counts only when the focus moves to another control of the panel: not when
    // another window becomes active, nor when a field's own context menu opens.
    if (event->type() == QEvent::FocusOut) {
        // The cast is valid only because the event type was checked just before: a FocusOut event
        // is a QFocusEvent.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // The watched object is compared with the stored pointers to find its digit. The
            // filter sees the event before the field does, so the tidying happens before the
            // field's own focus handling.
            for (int d = 0; d < 4; ++d) {
                if (watched == m_hexDigit[d])
                    hexDigitLostFocus(d);
                else if (watched == m_binDigit[d])
                    binDigitLostFocus(d);
            }
        }
    }
    // The filter only looks on. The base class does not swallow the event, so the field still gets
    // its FocusOut and can, for instance, hide its cursor.
    return QWidget::eventFilter(watched, event);
}

// ---- Chip type, chain and port ----

void FormMain::optKLD7140_Click()
{
    // The flag is stored first because hsbCurrentDriver_Change, called at the end, reads it from
    // the bus state to choose the wording of the driver caption. Selecting the chip sends nothing
    // to a driver by itself.
    m_bus.state().SpiSelected = true;
    fraCascade->setTitle(Panel::cascadeCaption(true, m_bus.state().I2cAddressPattern));
    hsbCurrentDriver_Change();
}

void FormMain::optKLD7141_Click()
{
    // Mirror of the KLD7140 handler. The driver count and current driver stay as they are; only
    // the flag and the two captions change.
    m_bus.state().SpiSelected = false;
    fraCascade->setTitle(Panel::cascadeCaption(false, m_bus.state().I2cAddressPattern));
    hsbCurrentDriver_Change();
}

void FormMain::hsbCurrentDriver_Change()
{
    // Only the caption is refreshed here. The current driver is not copied anywhere: each write
    // reads the bar at that moment, so the bar itself is the stored value. Its range of 1 to 16 at
    // most fits easily in int16_t.
    const BusState &bus = m_bus.state();
    lblCurrentDriver->setText(
        Panel::currentDriverCaption(bus.SpiSelected, int16_t(hsbCurrentDriver->value()), bus.I2cAddressPattern));
}

void FormMain::hsbDrivers_Change()
{
    // Example: lowering the count from 8 to 3 with driver 6 current first sets the bar to 3, which
    // refreshes its caption, and then lowers its maximum to 3. Raising the count leaves the
    // current driver where it is and only widens the range.
    const int16_t count = int16_t(hsbDrivers->value());
    lblDrivers->setText(QStringLiteral("Number of Drivers is ") + Panel::signBlank(count));
    // Lower the current driver before the limit, so its caption never shows one beyond the count.
    if (hsbCurrentDriver->value() > count)
        hsbCurrentDriver->setValue(count);
    hsbCurrentDriver->setMaximum(count);
    applyChainEnabling();
    // The count is stored for both chip types at once, so switching between KLD7140 and KLD7141
    // needs no further update.
    m_bus.state().SpiDriverCount = count;
    m_bus.state().I2cDriverCount = count;
}

void FormMain::chkGlobalWrite_Click()
{
    // GlobalWrite mirrors the box and goes along with each register write. The font buttons do not
    // use it, because they fix their own choice.
    GlobalWrite = chkGlobalWrite->isChecked();
    applyChainEnabling();
}

// With one driver nothing but the count can be changed; a checked global box keeps its mark and
// GlobalWrite, and locks the current-driver controls until it is unchecked.
void FormMain::applyChainEnabling()
{
    // Both inputs are read from the controls, not passed in, so a change of the count and a change
    // of the box end in the same result. Both handlers must call this after their change.
    const Panel::ChainEnabling state = Panel::chainEnabling(hsbDrivers->value(), chkGlobalWrite->isChecked());
    chkGlobalWrite->setEnabled(state.globalWriteBox);
    // The list type is spelled out because the three controls have different classes, and a bare
    // braced list of mixed pointers has no type to deduce.
    for (QWidget *control : std::initializer_list<QWidget *>{lblCurrentDriver, hsbCurrentDriver, chkAutoInc})
        control->setEnabled(state.currentDriverControls);
}

void FormMain::IncrementCurrentDriver()
{
    // The check marks decide, whether or not the boxes are enabled.
    if (!chkAutoInc->isChecked() || chkGlobalWrite->isChecked())
        return;
    // setValue runs hsbCurrentDriver_Change, which updates the caption. The bar also keeps the
    // result within 1 and the driver count, so with a single driver it stays at 1.
    hsbCurrentDriver->setValue(Panel::nextDriver(int16_t(hsbCurrentDriver->value()), int16_t(hsbDrivers->value())));
}

// Only the address in the bus state changes; no data is sent. A later write uses the port stored
// here.
void FormMain::optLPT1_Click() { m_bus.state().PortAddress = Lpt1Address; }
void FormMain::optLPT2_Click() { m_bus.state().PortAddress = Lpt2Address; }

// ---- Write commands ----

void FormMain::writeCommand(std::string_view address, const std::string &data)
{
    // The write goes to the driver that is current at the click; the increment follows it.
    m_bus.WriteDriverRegister(address, data, int16_t(hsbCurrentDriver->value()), GlobalWrite);
    // All register buttons pass through this function, so auto-increment treats digits,
    // intensities, scan limit, test mode and configuration alike. Stepping before the write would
    // send the data to the following driver.
    IncrementCurrentDriver();
}

// A digit write sends the binary field as it stands, tidied or not: only '1' is a one bit.
std::string FormMain::binaryDigitText(int digit) const { return positions(m_binDigit[digit]->text()); }

// Reg::digit takes the plane first and the digit second, the reverse of the order in the handler
// names: cmdDigit1P0 asks for digit(0, 1). Swapping them would still compile and write another
// digit's register.
void FormMain::cmdDigit0P0_Click() { writeCommand(Reg::digit(0, 0).bits, binaryDigitText(0)); }
void FormMain::cmdDigit1P0_Click() { writeCommand(Reg::digit(0, 1).bits, binaryDigitText(1)); }
void FormMain::cmdDigit2P0_Click() { writeCommand(Reg::digit(0, 2).bits, binaryDigitText(2)); }
void FormMain::cmdDigit3P0_Click() { writeCommand(Reg::digit(0, 3).bits, binaryDigitText(3)); }
// Plane 1 sends the same binary field as plane 0 of that digit; only the register differs. To give
// the two planes different patterns, the field is edited between the two writes.
void FormMain::cmdDigit0P1_Click() { writeCommand(Reg::digit(1, 0).bits, binaryDigitText(0)); }
void FormMain::cmdDigit1P1_Click() { writeCommand(Reg::digit(1, 1).bits, binaryDigitText(1)); }
void FormMain::cmdDigit2P1_Click() { writeCommand(Reg::digit(1, 2).bits, binaryDigitText(2)); }
void FormMain::cmdDigit3P1_Click() { writeCommand(Reg::digit(1, 3).bits, binaryDigitText(3)); }
// The intensity, scan and test writes send the strings stored by the last refresh, not the
// widgets. Any new way of changing those controls must therefore run the matching refresh handler,
// or an old value goes out.
void FormMain::cmdIntensity10_Click() { writeCommand(Reg::Intensity10.bits, Intensity10Bits); }
void FormMain::cmdIntensity32_Click() { writeCommand(Reg::Intensity32.bits, Intensity32Bits); }
void FormMain::cmdScan_Click() { writeCommand(Reg::ScanLimit.bits, ScanBits); }
void FormMain::cmdTest_Click() { writeCommand(Reg::DisplayTest.bits, TestModeBits); }
// The configuration has no string member of its own, so the label text is what is sent.
void FormMain::cmdConfig_Click() { writeCommand(Reg::Configuration.bits, positions(lblBinConfig->text())); }

// ---- Digit editors ----

// The binary field follows the hex field keystroke by keystroke.
void FormMain::hexDigitChange(int digit)
{
    // Typing 3 and then C runs this twice, with "3" and then with "3C". Setting the binary field
    // cannot start a loop, because that field has no change handler.
    m_binDigit[digit]->setText(QString::fromStdString(ParseBin(positions(m_hexDigit[digit]->text()))));
}

// Leaving the hex field shows what was read from it, in two upper-case digits.
void FormMain::hexDigitLostFocus(int digit)
{
    // The digits are taken from the binary field, which hexDigitChange has kept up to date, and
    // not from the typed text. If this alters the hex text, textChanged runs hexDigitChange once
    // more, and the binary field is rewritten from the tidied digits.
    m_hexDigit[digit]->setText(QString::fromStdString(BinToHex(positions(m_binDigit[digit]->text()))));
}

// Leaving the binary field rewrites both fields from the bits it was read as.
void FormMain::binDigitLostFocus(int digit)
{
    // Setting the hex field normally rewrites the binary field through its change handler.
    m_hexDigit[digit]->setText(QString::fromStdString(BinToHex(positions(m_binDigit[digit]->text()))));
    // This line is still needed: when the hex digits come out the same as before, textChanged does
    // not fire, and an untidy binary text would stay on screen.
    m_binDigit[digit]->setText(QString::fromStdString(ParseBin(positions(m_hexDigit[digit]->text()))));
}

// textChanged does not say which field sent it, so each of these small handlers supplies the
// digit's index.
void FormMain::txtHexDigit0_Change() { hexDigitChange(0); }
void FormMain::txtHexDigit1_Change() { hexDigitChange(1); }
void FormMain::txtHexDigit2_Change() { hexDigitChange(2); }
void FormMain::txtHexDigit3_Change() { hexDigitChange(3); }
void FormMain::txtHexDigit0_LostFocus() { hexDigitLostFocus(0); }
void FormMain::txtHexDigit1_LostFocus() { hexDigitLostFocus(1); }
void FormMain::txtHexDigit2_LostFocus() { hexDigitLostFocus(2); }
void FormMain::txtHexDigit3_LostFocus() { hexDigitLostFocus(3); }
void FormMain::txtBinDigit0_LostFocus() { binDigitLostFocus(0); }
void FormMain::txtBinDigit1_LostFocus() { binDigitLostFocus(1); }
void FormMain::txtBinDigit2_LostFocus() { binDigitLostFocus(2); }
void FormMain::txtBinDigit3_LostFocus() { binDigitLostFocus(3); }

// ---- Intensity, scan limit and display test ----

// The refreshes read the thumb position: it is the value, and while a thumb is dragged it is
// where the thumb is, so the labels follow the drag.
void FormMain::hsbIntensity0_Change()
{
    // The value is always built from both bars, whichever one moved. The hex text goes to the
    // label and its bits to Intensity10Bits, which wait there until Write Intensity 10 is pressed.
    Intensity10Hex = intensityPairHex(hsbIntensity0->sliderPosition(), hsbIntensity1->sliderPosition());
    lblIntensityString10->setText(QString::fromStdString(Intensity10Hex));
    Intensity10Bits = ParseBin(Intensity10Hex);
}
void FormMain::hsbIntensity0_Scroll() { hsbIntensity0_Change(); }
void FormMain::hsbIntensity1_Change() { hsbIntensity0_Change(); }
void FormMain::hsbIntensity1_Scroll() { hsbIntensity0_Change(); }

void FormMain::hsbIntensity2_Change()
{
    // The same refresh for digits 2 and 3, with the bits kept in Intensity32Bits for Write
    // Intensity 32.
    Intensity32Hex = intensityPairHex(hsbIntensity2->sliderPosition(), hsbIntensity3->sliderPosition());
    lblIntensityString32->setText(QString::fromStdString(Intensity32Hex));
    Intensity32Bits = ParseBin(Intensity32Hex);
}
void FormMain::hsbIntensity2_Scroll() { hsbIntensity2_Change(); }
void FormMain::hsbIntensity3_Change() { hsbIntensity2_Change(); }
void FormMain::hsbIntensity3_Scroll() { hsbIntensity2_Change(); }

// Both digits step up together and stop at the maximum; no wrap-around.
void FormMain::lblIntensityString10_Click()
{
    // Each bar is tested by itself, so a gap between the two closes at the top: 12 and 15 become
    // 13 and 15, and after two more clicks both stand at 15.
    if (hsbIntensity0->value() < IntensityMax)
        hsbIntensity0->setValue(hsbIntensity0->value() + 1);
    if (hsbIntensity1->value() < IntensityMax)
        hsbIntensity1->setValue(hsbIntensity1->value() + 1);
    // A bar that moved has already run this refresh through its change signal. The direct call
    // repeats it with the same result, and also covers the case where both bars are at the maximum
    // and no signal fires.
    hsbIntensity0_Change();
}

void FormMain::lblIntensityString32_Click()
{
    // Follows the same rule as the label for digits 1 and 0: separate tests, steps of one, and a
    // stop at IntensityMax.
    if (hsbIntensity2->value() < IntensityMax)
        hsbIntensity2->setValue(hsbIntensity2->value() + 1);
    if (hsbIntensity3->value() < IntensityMax)
        hsbIntensity3->setValue(hsbIntensity3->value() + 1);
    hsbIntensity2_Change();
}

void FormMain::hsbScan_Change()
{
    // Keeps the label text and the stored bits in step, both made from the same hex string. The
    // write button sends ScanBits as they stand after this call.
    ScanHex = scanLimitHex(hsbScan->sliderPosition());
    lblScanString->setText(QString::fromStdString(ScanHex));
    ScanBits = ParseBin(ScanHex);
}
void FormMain::hsbScan_Scroll() { hsbScan_Change(); }

// Unlike the intensities, the scan limit wraps.
void FormMain::lblScanString_Click()
{
    // With the limits 0 and 1, a click simply flips the value: 1 goes to 0, and 0 to 1. The bar's
    // change signal already refreshes the label, and the call at the end repeats that harmlessly.
    if (hsbScan->value() == ScanMax)
        hsbScan->setValue(ScanMin);
    else
        hsbScan->setValue(hsbScan->value() + 1);
    hsbScan_Change();
}

void FormMain::chkTest_Click()
{
    // Despite its name, this runs on any change of the mark, and directly at load. It prepares the
    // bits and the label only; the driver enters or leaves test mode when Write Test Mode sends
    // TestModeBits.
    const bool on = chkTest->isChecked();
    TestModeBits = displayTestBits(on);
    lblTestString->setText(on ? QStringLiteral("01") : QStringLiteral("00"));
}

void FormMain::lblTestString_Click()
{
    // Changing the mark already runs chkTest_Click through toggled. The second call reads the same
    // mark and gives the same result.
    chkTest->setChecked(!chkTest->isChecked());
    chkTest_Click();
}

// ---- Configuration flags ----

void FormMain::setConfigFlag(int bit, bool set)
{
    // The current bits are read from the label, one position is changed, and the result goes back,
    // so flags chosen earlier carry over. The hex label is made from the same string, so the two
    // displays agree. Nothing is sent until Write Configuration is pressed.
    const std::string bits = withConfigFlag(positions(lblBinConfig->text()), bit, set);
    lblBinConfig->setText(QString::fromStdString(bits));
    lblHexConfig->setText(QString::fromStdString(BinToHex(bits)));
}

void FormMain::optRclear_Click() { setConfigFlag(Reg::ConfigR, false); }
void FormMain::optRset_Click() { setConfigFlag(Reg::ConfigR, true); }
void FormMain::optTclear_Click() { setConfigFlag(Reg::ConfigT, false); }
void FormMain::optTset_Click() { setConfigFlag(Reg::ConfigT, true); }

void FormMain::optEclear_Click()
{
    // The E, B and S handlers also put the meaning of the bit into words. These texts are written
    // only here and in the matching set handler, so a change in wording or polarity has to be made
    // in both.
    setConfigFlag(Reg::ConfigE, false);
    lblE->setText(QStringLiteral("Blink is disabled"));
}

void FormMain::optEset_Click()
{
    setConfigFlag(Reg::ConfigE, true);
    lblE->setText(QStringLiteral("Blink is enabled"));
}

void FormMain::optBclear_Click()
{
    setConfigFlag(Reg::ConfigB, false);
    lblB->setText(QStringLiteral("Blink Rate is slow"));
}

void FormMain::optBset_Click()
{
    setConfigFlag(Reg::ConfigB, true);
    lblB->setText(QStringLiteral("Blink Rate is fast"));
}

void FormMain::optSclear_Click()
{
    // The sense of this bit is easy to misread: clear means shutdown, and set means normal
    // operation. Form_Load selects the clear option, so a configuration written straight after
    // start asks for shutdown until S is set.
    setConfigFlag(Reg::ConfigS, false);
    lblS->setText(QStringLiteral("Shutdown mode"));
}

void FormMain::optSset_Click()
{
    setConfigFlag(Reg::ConfigS, true);
    lblS->setText(QStringLiteral("Normal mode"));
}

// ---- Commands whose windows and uploads live elsewhere ----

void FormMain::cmdSoftFonts_Click() { SoftFonts::showModal(m_bus.state(), this); }

// The whole store to one driver or all; the 121 writes hold the thread, so the cursor says so.
void FormMain::uploadFonts(const std::string &fontRegister, int16_t driver, bool global)
{
    // Qt keeps override cursors on a stack, so this call needs exactly one matching
    // restoreOverrideCursor after the upload.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // FontBits is read from the bus state at the moment of the click, so the upload sends the
    // store as it stands then.
    UploadFonts(m_bus, fontRegister, m_bus.state().FontBits, driver, global);
    QApplication::restoreOverrideCursor();
}

void FormMain::cmdSendFonts_Click()
{
    // Global is fixed by the button, whatever the global-write box says.
    uploadFonts(FontRegister, int16_t(hsbCurrentDriver->value()), false);
    // The step comes after the whole store has gone to one driver, not after each of its writes.
    // It follows the same two check boxes as a register write.
    IncrementCurrentDriver();
}

// With the global flag set there is no single driver to move on from, so no increment follows,
// although the bar's value is still passed along.
void FormMain::cmdSendFontsAll_Click() { uploadFonts(FontRegister, int16_t(hsbCurrentDriver->value()), true); }

void FormMain::cmdAbout_Click() { About::showModal(this); }

void FormMain::cmdTestStream_Click()
{
    // Returns when the help window closes; its loop runs every other event meanwhile.
    RunTestStream(m_bus, this);
}

// Reached by the mouse through the captionless label in the top left corner. The pattern gets the
// bus alone: it does not pass through writeCommand, so neither the current-driver bar nor
// GlobalWrite is handed over and no auto-increment follows.
void FormMain::lblLoad_Click() { SendDemonstrationPattern(m_bus); }
