// The Virtual Bench window: building it, refreshing what changed, recording to VCD.
#include "ui/virtual_bench/virtual_bench.h"

#include "core/board/virtual_board.h"
#include "core/bus/bus_state.h"
#include "core/ports/port_access.h"
#include "ui/virtual_bench/bench_placement.h"
#include "ui/virtual_bench/hardware_dialog.h"
#include "ui/virtual_bench/led_display.h"
#include "ui/virtual_bench/trace_view.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int kColumns = 2; // displays per row in each group
constexpr int kHandBackMs = 300;
constexpr int kMinimumDisplayHeight = 220; // about two rows of displays always in sight

int32_t panelAddress()
{
    const int16_t address = busState().PortAddress;
    return address ? address : Lpt1Address;
}
} // namespace

VirtualBench::VirtualBench(VirtualBoard &board, PortAccess &access, QWidget *panel)
    : QWidget(panel, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_board(board), m_access(access)
{
    setObjectName("VirtualBench");
    setWindowTitle(QStringLiteral("Virtual Bench"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    buildControls();

    m_access.addTap(&m_capture);
    // A command ends when its handler gives the event loop control back: the dispatcher wakes on
    // every pass (the test stream's passes included), which costs nothing per write.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_capture.close(); });
    // A port that stops being served (or is chosen and fails later) is shown here; the listener
    // runs on the write path, so the window opens once the current handler has returned.
    m_failureListener = m_access.addFailureListener([this](const PortChoice &) {
        QPointer<VirtualBench> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->showWithoutFocus();
            },
            Qt::QueuedConnection);
    });

    m_timer.setInterval(RefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &VirtualBench::refresh);
    refresh();
}

VirtualBench::~VirtualBench()
{
    stopRecording();
    m_access.removeFailureListener(m_failureListener);
    m_access.removeTap(&m_capture);
}

void VirtualBench::buildControls()
{
    auto *layout = new QVBoxLayout(this);

    lblPortStatus = new QLabel(this);
    lblPortStatus->setObjectName("lblPortStatus");
    lblPortStatus->setWordWrap(true);
    lblPortStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPortStatus->setMargin(6);
    lblPortStatus->setAutoFillBackground(true);
    cmdTryAgain = new QPushButton(QStringLiteral("Try again"), this);
    cmdTryAgain->setObjectName("cmdTryAgain");
    cmdTryAgain->setToolTip(QStringLiteral("Tries the chosen hardware for this address again"));
    cmdTryAgain->hide(); // only while the chosen hardware has failed
    cmdHardware = new QPushButton(QStringLiteral("Hardware…"), this);
    cmdHardware->setObjectName("cmdHardware");
    cmdHardware->setToolTip(QStringLiteral("Chooses what serves this address: a parallel port, a USB adapter, "
                                           "or the simulated port"));
    auto *status = new QHBoxLayout;
    status->addWidget(lblPortStatus, 1);
    status->addWidget(cmdTryAgain, 0, Qt::AlignTop);
    status->addWidget(cmdHardware, 0, Qt::AlignTop);
    layout->addLayout(status);
    connect(cmdTryAgain, &QPushButton::clicked, this, &VirtualBench::cmdTryAgain_Click);
    connect(cmdHardware, &QPushButton::clicked, this, &VirtualBench::cmdHardware_Click);

    auto *sizes = new QHBoxLayout;
    spnChainLength = new QSpinBox(this);
    spnChainLength->setObjectName("spnChainLength");
    spnChainLength->setRange(1, VirtualBoard::MaxChips);
    spnChainLength->setValue(m_board.chainLength());
    spnBusSize = new QSpinBox(this);
    spnBusSize->setObjectName("spnBusSize");
    spnBusSize->setRange(1, VirtualBoard::MaxChips);
    spnBusSize->setValue(m_board.busSize());
    chkFollowPanel = new QCheckBox(QStringLiteral("Follow the panel's driver count"), this);
    chkFollowPanel->setObjectName("chkFollowPanel");
    auto *chainLabel = new QLabel(QStringLiteral("SPI chain length:"), this);
    chainLabel->setBuddy(spnChainLength);
    auto *busLabel = new QLabel(QStringLiteral("I²C chips:"), this);
    busLabel->setBuddy(spnBusSize);
    sizes->addWidget(chainLabel);
    sizes->addWidget(spnChainLength);
    sizes->addSpacing(12);
    sizes->addWidget(busLabel);
    sizes->addWidget(spnBusSize);
    sizes->addSpacing(12);
    sizes->addWidget(chkFollowPanel);
    sizes->addStretch();
    layout->addLayout(sizes);
    connect(spnChainLength, &QSpinBox::valueChanged, this, [this](int n) {
        m_board.setChainLength(n);
        updateSizes();
    });
    connect(spnBusSize, &QSpinBox::valueChanged, this, [this](int n) {
        m_board.setBusSize(n);
        updateSizes();
    });
    connect(chkFollowPanel, &QCheckBox::toggled, this, [this](bool on) {
        spnChainLength->setEnabled(!on);
        spnBusSize->setEnabled(!on);
        refresh();
    });

    auto *displays = new QWidget;
    auto *groups = new QHBoxLayout(displays);
    groups->setContentsMargins(0, 0, 0, 0);
    m_spiGroup = new QGroupBox(QStringLiteral("KLD7140 SPI chain"), displays);
    m_i2cGroup = new QGroupBox(QStringLiteral("KLD7141 I²C bus"), displays);
    for (bool spi : {true, false}) {
        QGroupBox *group = spi ? m_spiGroup : m_i2cGroup;
        auto *grid = new QGridLayout(group);
        grid->setSpacing(6);
        for (int n = 1; n <= VirtualBoard::MaxChips; ++n) {
            auto *d = new LedDisplay(m_board, spi, n, group);
            grid->addWidget(d, (n - 1) / kColumns, (n - 1) % kColumns);
            (spi ? m_spiDisplays : m_i2cDisplays)[size_t(n - 1)] = d;
        }
        grid->setRowStretch(VirtualBoard::MaxChips / kColumns, 1);
        groups->addWidget(group, 0, Qt::AlignTop);
    }
    groups->addStretch();
    auto *scroll = m_displayArea = new QScrollArea(this);
    scroll->setObjectName("displayArea");
    scroll->setWidget(displays);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the displays shrink instead
    layout->addWidget(scroll, 1);

    lblGlyphNote = new QLabel(
        QStringLiteral("The built-in characters are drawn from our own 5x7 glyphs, an approximation of the chips' "
                       "character set; user characters are exact."),
        this);
    lblGlyphNote->setObjectName("lblGlyphNote");
    lblGlyphNote->setWordWrap(true);
    QFont small = lblGlyphNote->font();
    small.setItalic(true);
    lblGlyphNote->setFont(small);
    layout->addWidget(lblGlyphNote);

    lblBlink = new QLabel(this);
    lblBlink->setObjectName("lblBlink");
    QFont bold = lblBlink->font();
    bold.setBold(true);
    lblBlink->setFont(bold);
    layout->addWidget(lblBlink);

    traceView = new TraceView(this);
    layout->addWidget(traceView);

    auto *record = new QHBoxLayout;
    cmdRecord = new QPushButton(QStringLiteral("Record…"), this);
    cmdRecord->setObjectName("cmdRecord");
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName("cmdStop");
    cmdStop->setEnabled(false);
    lblRecording = new QLabel(QStringLiteral("Records every port write with its time to a VCD file."), this);
    lblRecording->setObjectName("lblRecording");
    lblRecording->setWordWrap(true);
    record->addWidget(cmdRecord);
    record->addWidget(cmdStop);
    record->addWidget(lblRecording, 1);
    layout->addLayout(record);
    connect(cmdRecord, &QPushButton::clicked, this, &VirtualBench::cmdRecord_Click);
    connect(cmdStop, &QPushButton::clicked, this, &VirtualBench::stopRecording);

    for (QWidget *w : findChildren<QWidget *>())
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QCheckBox *>(w))
            w->setFocusPolicy(Qt::NoFocus);
    resize(800, height());
    updateSizes();
}

LedDisplay *VirtualBench::display(bool spi, int number) const
{
    if (number < 1 || number > VirtualBoard::MaxChips)
        return nullptr;
    return (spi ? m_spiDisplays : m_i2cDisplays)[size_t(number - 1)];
}

void VirtualBench::toggle()
{
    if (isVisible())
        hide();
    else
        showWithoutFocus();
}

void VirtualBench::showWithoutFocus()
{
    if (!m_placed) {
        placeBesideParent();
        m_placed = true;
    }
    // Some platforms activate a window on show whatever it asks for; the activation that follows
    // this show is handed back to the window that had it.
    QWidget *active = QApplication::activeWindow();
    if (!isVisible() && active && active != this) {
        m_handFocusBackTo = active;
        QTimer::singleShot(kHandBackMs, this, [this] { m_handFocusBackTo = nullptr; });
    }
    show();
}

bool VirtualBench::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_handFocusBackTo) {
        QWidget *back = m_handFocusBackTo;
        m_handFocusBackTo = nullptr;
        back->activateWindow();
    }
    return QWidget::event(event);
}

void VirtualBench::showIfNoRealPort()
{
    const int32_t base = panelAddress();
    m_access.backendFor(base); // chooses now if nothing has used the port yet
    const PortChoice *choice = m_access.choice(base);
    if (choice && choice->failure != PortFailure::None)
        showWithoutFocus();
}

void VirtualBench::placeBesideParent()
{
    QWidget *panel = parentWidget();
    if (!panel || !panel->isVisible())
        return;
    const QScreen *screen = panel->screen();
    if (!screen)
        return;
    setGeometry(benchPlacement(panel->frameGeometry(), screen->availableGeometry(), size(), minimumSizeHint().width()));
}

void VirtualBench::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    updateTimer();
}

void VirtualBench::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void VirtualBench::updateTimer()
{
    // Nothing to draw while hidden; a recording still needs its drains.
    if (isVisible() || isRecording())
        m_timer.start();
    else
        m_timer.stop();
}

void VirtualBench::refresh()
{
    if (isRecording()) {
        m_board.sampleBlink();
        std::string error;
        if (!m_recorder.drain(m_board.trace(), &error))
            recordingFailed(QString::fromStdString(error));
    }
    if (!isVisible())
        return;
    updateStatus();
    if (chkFollowPanel->isChecked()) {
        const BusState &bus = busState();
        if (bus.SpiDriverCount > 0 && bus.SpiDriverCount != spnChainLength->value())
            spnChainLength->setValue(bus.SpiDriverCount);
        if (bus.I2cDriverCount > 0 && bus.I2cDriverCount != spnBusSize->value())
            spnBusSize->setValue(bus.I2cDriverCount);
    }
    const int64_t now = m_board.clock().nowNs();
    for (int n = 1; n <= m_board.chainLength(); ++n)
        m_spiDisplays[size_t(n - 1)]->refresh(now);
    for (int n = 1; n <= m_board.busSize(); ++n)
        m_i2cDisplays[size_t(n - 1)]->refresh(now);
    updateBlink();
    if (m_capture.writeCount() != m_shownWrites) {
        m_shownWrites = m_capture.writeCount();
        // A stream repeats one frame: the same command again needs no new drawing.
        const std::vector<uint8_t> &shown = traceView->values();
        const bool same = shown.size() == m_capture.size() && m_capture.before() == traceView->before()
                          && std::equal(shown.begin(), shown.end(), m_capture.values());
        if (!same)
            traceView->setCommand(m_capture.values(), m_capture.size(), m_capture.before(), m_capture.overflow(),
                                  m_board.blinkLine(), m_board.lineMasks());
    }
}

void VirtualBench::updateStatus()
{
    const int32_t base = panelAddress();
    const PortChoice *choice = m_access.choice(base);
    std::string line;
    bool real = false;
    cmdTryAgain->setVisible(choice && choice->failure != PortFailure::None);
    if (choice) {
        line = portStatusLine(*choice);
        real = choice->failure == PortFailure::None;
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "Port 0x%X: not used yet.", unsigned(base));
        line = text;
    }
    if (line == m_status)
        return;
    m_status = line;
    lblPortStatus->setText(QString::fromStdString(line));
    QPalette pal = lblPortStatus->palette();
    pal.setColor(QPalette::Window, real ? QColor(214, 240, 214) : QColor(255, 236, 200));
    pal.setColor(QPalette::WindowText, Qt::black);
    lblPortStatus->setPalette(pal);
}

void VirtualBench::updateSizes()
{
    for (int n = 1; n <= VirtualBoard::MaxChips; ++n) {
        m_spiDisplays[size_t(n - 1)]->setVisible(n <= m_board.chainLength());
        m_i2cDisplays[size_t(n - 1)]->setVisible(n <= m_board.busSize());
    }
    // More chips: grow to show them, as far as the screen allows; the rest scrolls.
    const QScreen *screen = this->screen();
    const int room = screen ? screen->availableGeometry().height() * 9 / 10 : 900;
    // Hints are cached up the chain of layouts until events run; ask afresh.
    for (QGroupBox *g : {m_spiGroup, m_i2cGroup})
        g->updateGeometry();
    m_displayArea->widget()->layout()->invalidate();
    layout()->invalidate();
    // The scroll area's own hint is cached at its first use; the displays' is current.
    const int displaysHeight = m_displayArea->widget()->sizeHint().height() + 2 * m_displayArea->frameWidth();
    m_displayArea->setMinimumHeight(std::min(displaysHeight, kMinimumDisplayHeight));
    // Word-wrapped texts need more height when the window is narrow.
    const int hinted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    const int natural = hinted - m_displayArea->sizeHint().height() + displaysHeight;
    const int wanted = std::min(room, natural);
    if (wanted > height() || !m_sized)
        resize(width(), wanted);
    m_sized = true;
    // Once the window has its width on the screen, wrapped texts may need a line more.
    QTimer::singleShot(0, this, [this, room] {
        const int need = layout()->totalHeightForWidth(width());
        if (layout()->hasHeightForWidth() && need > height())
            resize(width(), std::min(room, need));
    });
}

void VirtualBench::updateBlink()
{
    const bool high = m_board.blinkLine();
    if (int(high) == m_blinkShown)
        return;
    m_blinkShown = high;
    lblBlink->setText(high ? QStringLiteral("BLINK line: High - Phase 0")
                           : QStringLiteral("BLINK line: Low - Phase 1"));
    QPalette pal = lblBlink->palette();
    pal.setColor(QPalette::WindowText, high ? QColor(200, 0, 0) : QColor(0, 150, 0));
    lblBlink->setPalette(pal);
}

void VirtualBench::cmdTryAgain_Click()
{
    m_access.retry(panelAddress());
    refresh();
}

void VirtualBench::cmdHardware_Click()
{
    auto *dialog = new HardwareDialog(m_access, panelAddress(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The choice is made when the dialog is accepted; the status line shows it at once.
    connect(dialog, &QDialog::accepted, this, &VirtualBench::refresh);
    dialog->open();
}

void VirtualBench::cmdRecord_Click()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Record port writes"), QStringLiteral("bench.vcd"),
                                     QStringLiteral("Value Change Dump (*.vcd)"));
    if (path.isEmpty())
        return;
    startRecording(path.endsWith(".vcd", Qt::CaseInsensitive) ? path : path + ".vcd");
}

bool VirtualBench::startRecording(const QString &path)
{
    stopRecording();
    m_board.startRecording();
    std::string error;
    if (!m_recorder.open(path.toStdString(), m_board.trace(), m_board.lineMasks(), m_board.blinkLine(), &error)) {
        m_board.stopRecording();
        recordingFailed(QString::fromStdString(error));
        return false;
    }
    cmdRecord->setEnabled(false);
    cmdStop->setEnabled(true);
    lblRecording->setStyleSheet({});
    lblRecording->setText(QStringLiteral("Recording to %1").arg(path));
    updateTimer();
    return true;
}

void VirtualBench::stopRecording()
{
    if (!isRecording())
        return;
    m_board.sampleBlink();
    m_board.stopRecording();
    const uint64_t lost = m_recorder.samplesLost();
    std::string error;
    if (!m_recorder.close(m_board.trace(), &error)) {
        recordingFailed(QString::fromStdString(error));
        return;
    }
    cmdRecord->setEnabled(true);
    cmdStop->setEnabled(false);
    QString text = QStringLiteral("Saved %1 writes to %2")
                       .arg(m_recorder.samplesWritten())
                       .arg(QString::fromStdString(m_recorder.path()));
    if (lost)
        text += QStringLiteral(" (%1 lost: writes came faster than the disk took them)").arg(lost);
    lblRecording->setText(text);
    updateTimer();
}

void VirtualBench::recordingFailed(const QString &why)
{
    m_board.stopRecording();
    cmdRecord->setEnabled(true);
    cmdStop->setEnabled(false);
    const QString text = QStringLiteral("Recording stopped: %1. The file keeps what was written before.").arg(why);
    lblRecording->setText(text);
    lblRecording->setStyleSheet(QStringLiteral("color: #c00000"));
    updateTimer();
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Virtual Bench"), text, QMessageBox::Ok, this);
    box->setObjectName("recordingFailed");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    if (!isVisible())
        showWithoutFocus();
}
