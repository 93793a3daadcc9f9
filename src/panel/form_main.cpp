// The panel window: its controls, load handler and handlers.
#include "panel/form_main.h"

#include "bus/bus_state.h"
#include "bus/port_access.h"
#include "panel/blink_monitor.h"
#include "ui/app_icon.h"
#include "ui/forms.h"
#include "ui/twips.h"
#include "ui/ui_fonts.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
constexpr int kBlinkPollMs = 10;
} // namespace

FormMain::FormMain(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName("FormMain");
    setWindowTitle(QStringLiteral("KLD7140 (SPI) and KLD7141 (I²C) 5x7 Matrix LED Drivers Test Bench"));
    setWindowIcon(appIcon());
    setFixedSize(twipsSize(7560, 7548));
    buildControls();
    Forms::add(this);

    // A port that no real device serves is reported once, after the current handler returns.
    PortAccess::instance().setFailureListener([this](const PortChoice &choice) {
        QPointer<FormMain> self(this);
        PortChoice copy = choice;
        QMetaObject::invokeMethod(this, [self, copy] { if (self) self->showPortNotice(copy); }, Qt::QueuedConnection);
    });

    m_blinkTimer.setInterval(kBlinkPollMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, &FormMain::pollBlink);
    Form_Load();
}

FormMain::~FormMain()
{
    PortAccess::instance().setFailureListener({});
}

void FormMain::buildControls()
{
    const QFont frameFont = uiFont("MS Sans Serif", 7.8, true);

    fraBlink = new QGroupBox(QStringLiteral("Blink Phase"), this);
    fraBlink->setObjectName("fraBlink");
    fraBlink->setFont(frameFont);
    fraBlink->setGeometry(twipsRect(5400, 2880, 2052, 612));
    lblBlinkPhase = new QLabel(QStringLiteral("High - Phase 0"), fraBlink);
    lblBlinkPhase->setObjectName("lblBlinkPhase");
    lblBlinkPhase->setFont(uiFont("Courier New", 10.2, true));
    lblBlinkPhase->setAlignment(Qt::AlignCenter);
    lblBlinkPhase->setGeometry(twipsRect(80, 240, 1900, 204));
    QPalette red = lblBlinkPhase->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lblBlinkPhase->setPalette(red);

    cmdExit = new QPushButton(QStringLiteral("E&xit"), this);
    cmdExit->setObjectName("cmdExit");
    cmdExit->setGeometry(twipsRect(6480, 3720, 972, 372));
    cmdExit->setAutoDefault(true);
    connect(cmdExit, &QPushButton::clicked, this, &FormMain::cmdExit_Click);
    // Exit is the cancel button: Esc presses it.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, cmdExit, &QPushButton::click);

    // Focus starts on Exit, so Enter or Space right after start ends the program.
    cmdExit->setFocus();
}

// Load handler: BusState defaults and the start-up actions of the panel's controls.
void FormMain::Form_Load()
{
    BusState &bus = busState();
    // 1. Centre on the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    // 2.
    ScanMin = 0;
    ScanMax = 1;
    IntensityMax = 15;
    MaxDrivers = 16;
    // 3-5: driver-count limits, LPT1, the five clear flags (chain and register controls).
    // 6.
    bus.PortAddress = Lpt1Address;
    bus.SpiClkMask = 1;
    bus.SpiCsMask = 2;
    bus.SpiDinMask = 4;
    bus.I2cSclMask = 8;
    bus.I2cSdaMask = 16;
    bus.BlinkMask = 64;
    // 7.
    GlobalWrite = false;
    // 8.
    bus.I2cAddressPattern = "1010000x";
    bus.NoOpAddress = "00000000";
    bus.NoOpData = "11111111";
    FontRegister = "00000101";
    // 9.
    bus.SpiDriverCount = 1;
    bus.I2cDriverCount = 1;
    // 10-11: register refreshes and the KLD7140 selection (register and chain controls).
    bus.SpiSelected = true;
    // 12.
    bus.FontBits = std::string(840, ' ');
    m_loaded = true;
}

void FormMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The poll starts once the panel is shown.
    if (!m_blinkTimer.isActive())
        m_blinkTimer.start();
}

void FormMain::pollBlink()
{
    // While a handler holds the thread (a modal window, the test stream) the poll waits.
    if (Forms::busy() || Forms::ending())
        return;
    ShowBlinkPhase(lblBlinkPhase);
}

void FormMain::cmdExit_Click()
{
    m_blinkTimer.stop();
    Forms::endProgram();
}

void FormMain::closeEvent(QCloseEvent *event)
{
    // Closing the panel ends the program, whatever other window is open.
    m_blinkTimer.stop();
    event->accept();
    Forms::endProgram();
}

void FormMain::showPortNotice(const PortChoice &choice)
{
    if (Forms::ending())
        return;
    // A tool window that never takes the focus: Enter right after start still presses Exit.
    auto *notice = new QWidget(this, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    notice->setObjectName("portNotice");
    notice->setWindowTitle(QStringLiteral("Parallel port"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    auto *text = new QLabel(QString::fromStdString(portFailureMessage(choice)), notice);
    text->setObjectName("portNoticeText");
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *ok = new QPushButton(QStringLiteral("OK"), notice);
    ok->setFocusPolicy(Qt::NoFocus);
    connect(ok, &QPushButton::clicked, notice, &QWidget::close);
    auto *layout = new QVBoxLayout(notice);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignRight);
    notice->resize(420, notice->heightForWidth(420));
    notice->show();
    if (isActiveWindow() || QApplication::activeWindow() == notice)
        activateWindow();
}
