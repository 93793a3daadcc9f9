// The Virtual Bench window: building it, refreshing what changed, recording to VCD.
#include "ui/virtual_bench/virtual_bench.h"

#include "core/board/virtual_board.h"
#include "core/bus/bus.h"
#include "core/ports/port_access.h"
#include "core/registers/hex_text.h"
#include "ui/common/frame.h"
#include "ui/common/save_file_dialog.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/backend_editor.h"
#include "ui/hardware/hardware_dialog.h"
#include "ui/virtual_bench/bench_placement.h"
#include "ui/virtual_bench/column_flow_layout.h"
#include "ui/virtual_bench/led_display.h"
#include "ui/virtual_bench/trace_view.h"
#include "words/port_words.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int kColumns = 2; // displays per row in each group, where there is room
constexpr int kPreferredWidth = 800;
constexpr int kHandBackMs = 300;
constexpr int kMinimumDisplayHeight = 220; // about two rows of displays always in sight

// "4.2 s", "3 min 07 s", "1 h 02 min": a recording's length.
QString lengthText(int64_t ns)
{
    const int64_t seconds = ns / 1'000'000'000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(double(ns) / 1e9, 0, 'f', 1);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

// "4.2 s, 1.3 MiB": how long a recording ran and how big its file is.
QString extentText(int64_t ns, uint64_t bytes)
{
    return lengthText(ns) + QStringLiteral(", ") + QLocale::c().formattedDataSize(qint64(bytes), 1);
}
} // namespace

VirtualBench::VirtualBench(VirtualBoard &board, Bus &bus, QWidget *panel)
    : QWidget(panel, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_board(board), m_bus(bus),
      m_access(bus.access())
{
    setObjectName("VirtualBench");
    setWindowTitle(QStringLiteral("Virtual Bench"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    buildControls();

    // A command ends when its handler gives the event loop control back: the dispatcher wakes on
    // every pass (the test stream's passes included), which costs nothing per write.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_capture.close(); });

    m_timer.setInterval(RefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &VirtualBench::refresh);
    refresh();
}

VirtualBench::~VirtualBench()
{
    // Closing the program ends a recording as Stop would, without telling anyone.
    if (isRecording()) {
        m_board.stopRecording();
        m_recorder.finish();
    }
}

void VirtualBench::buildControls()
{
    auto *layout = new QVBoxLayout(this);

    // A device path or an adapter's name can be longer than the window is wide: it never widens it.
    lblPortStatus = new WrappedLabel(QString(), this);
    lblPortStatus->setObjectName("lblPortStatus");
    lblPortStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPortStatus->setMargin(6);
    lblPortStatus->setAutoFillBackground(true);
    // A failed or lost real port is tried again on request (after following the remedy).
    cmdTryAgain = new QPushButton(QStringLiteral("Try again"), this);
    cmdTryAgain->setObjectName("cmdTryAgain");
    cmdTryAgain->setToolTip(QStringLiteral("Tries the chosen hardware for this address again"));
    cmdTryAgain->setEnabled(false); // only while the chosen hardware has failed
    cmdHardware = new QPushButton(QStringLiteral("Hardware…"), this);
    cmdHardware->setObjectName("cmdHardware");
    cmdHardware->setToolTip(QStringLiteral("Chooses the hardware that serves this address, or the simulated port"));
    auto *status = new QHBoxLayout;
    status->addWidget(lblPortStatus, 1);
    status->addWidget(cmdTryAgain, 0, Qt::AlignTop);
    status->addWidget(cmdHardware, 0, Qt::AlignTop);
    layout->addLayout(status);
    connect(cmdTryAgain, &QPushButton::clicked, this, &VirtualBench::cmdTryAgain_Click);
    connect(cmdHardware, &QPushButton::clicked, this, &VirtualBench::cmdHardware_Click);

    // Two short rows rather than one long one, so the window can be narrow.
    auto *sizes = new QGridLayout;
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
    sizes->addWidget(chainLabel, 0, 0);
    sizes->addWidget(spnChainLength, 0, 1);
    sizes->setColumnMinimumWidth(2, 12);
    sizes->addWidget(busLabel, 0, 3);
    sizes->addWidget(spnBusSize, 0, 4);
    sizes->setColumnStretch(5, 1);
    sizes->addWidget(chkFollowPanel, 1, 0, 1, 6);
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
    m_spiGroup = new Frame(QStringLiteral("KLD7140 SPI chain"), displays);
    m_i2cGroup = new Frame(QStringLiteral("KLD7141 I²C bus"), displays);
    for (bool spi : {true, false}) {
        QGroupBox *group = spi ? m_spiGroup : m_i2cGroup;
        // Two displays a row where there is room, fewer (and more rows) where there is not.
        auto *grid = new ColumnFlowLayout(group, kColumns);
        grid->setSpacing(6);
        for (int n = 1; n <= VirtualBoard::MaxChips; ++n) {
            auto *d = new LedDisplay(m_board, spi, n, group);
            grid->addWidget(d);
            (spi ? m_spiDisplays : m_i2cDisplays)[size_t(n - 1)] = d;
        }
        groups->addWidget(group, 0, Qt::AlignTop);
    }
    groups->addStretch();
    auto *scroll = m_displayArea = new QScrollArea(this);
    scroll->setObjectName("displayArea");
    scroll->setWidget(displays);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the displays reflow instead
    // Never narrower than one column of displays in each group beside a vertical scroll bar, so
    // nothing is cut off at the right.
    scroll->setMinimumWidth(displays->minimumSizeHint().width() + 2 * scroll->frameWidth()
                            + scroll->verticalScrollBar()->sizeHint().width());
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

    // Both wrap: the window stays narrow.
    lblPortBlink = new WrappedLabel(QString(), this);
    lblPortBlink->setObjectName("lblPortBlink");
    lblBlink = new WrappedLabel(QString(), this);
    lblBlink->setObjectName("lblBlink");
    QFont bold = lblBlink->font();
    bold.setBold(true);
    for (QLabel *blink : {lblPortBlink, lblBlink}) {
        blink->setFont(bold);
        layout->addWidget(blink);
    }
    lblPortBlink->hide();

    traceView = new TraceView(this);
    layout->addWidget(traceView);

    auto *record = new QHBoxLayout;
    cmdRecord = new QPushButton(QStringLiteral("Record…"), this);
    cmdRecord->setObjectName("cmdRecord");
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName("cmdStop");
    cmdStop->setEnabled(false);
    // So can a recording's file name.
    lblRecording = new WrappedLabel(QStringLiteral("Records every port write with its time to a VCD file."), this);
    lblRecording->setObjectName("lblRecording");
    record->addWidget(cmdRecord);
    record->addWidget(cmdStop);
    record->addWidget(lblRecording, 1);
    layout->addLayout(record);
    connect(cmdRecord, &QPushButton::clicked, this, &VirtualBench::cmdRecord_Click);
    connect(cmdStop, &QPushButton::clicked, this, &VirtualBench::stopRecording);

    resize(kPreferredWidth, height());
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
    // Qt lets a tool window's keys reach its owner's shortcuts, so the panel's Esc (its Exit)
    // would end the program from here. Esc belongs to this window: it hides it.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    const bool done = QWidget::event(event);
    // A text that wraps onto another line (a status, a recording's result) needs height.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight(false);
    return done;
}

void VirtualBench::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        if (QWidget *panel = parentWidget())
            panel->activateWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VirtualBench::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight(false);
}

void VirtualBench::showIfNoRealPort()
{
    const int32_t base = panelAddress();
    m_access.backendFor(base); // chooses now if nothing has used the port yet
    const PortChoice *choice = m_access.choice(base);
    // Also where part of the hardware does not serve (one of the Linux buses).
    if (choice && (choice->fault.failed() || choice->notice.failed() || m_access.canTryAgain(base)))
        showWithoutFocus();
}

int32_t VirtualBench::panelAddress() const
{
    const int16_t address = m_bus.state().PortAddress;
    return address ? address : Lpt1Address;
}

void VirtualBench::keepUncovered(const QList<QWidget *> &controls)
{
    m_keepUncovered.clear();
    for (QWidget *control : controls)
        m_keepUncovered.append(control);
}

void VirtualBench::placeBesideParent()
{
    QWidget *panel = parentWidget();
    if (!panel || !panel->isVisible())
        return;
    const QScreen *screen = panel->screen();
    if (!screen)
        return;
    ensurePolished();
    updateStatus(); // the status text's lines count in the height
    layout()->activate();
    // This window's frame is not known before it is shown: take the panel's as its measure.
    const QRect panelFrame = panel->frameGeometry();
    const QRect panelInside = panel->geometry();
    const QMargins frame(panelInside.left() - panelFrame.left(), panelInside.top() - panelFrame.top(),
                         panelFrame.right() - panelInside.right(), panelFrame.bottom() - panelInside.bottom());
    const int frameWidth = frame.left() + frame.right(), frameHeight = frame.top() + frame.bottom();
    BenchSizes sizes;
    sizes.preferredWidth = kPreferredWidth + frameWidth;
    sizes.minimumWidth = minimumSizeHint().width() + frameWidth;
    sizes.heightFor = [this, frameWidth, frameHeight](int w) { return naturalHeight(w - frameWidth) + frameHeight; };
    sizes.minimumHeightFor = [this, frameWidth, frameHeight](int w) {
        return leastHeight(w - frameWidth) + frameHeight;
    };
    QList<QRect> keep;
    for (const QPointer<QWidget> &control : m_keepUncovered)
        if (control)
            keep.append(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
    setGeometry(benchPlacement(panelFrame, screen->availableGeometry(), sizes, keep).marginsRemoved(frame));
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
        if (m_recorder.hasFailed())
            stopRecording(); // tells why
        else if (isVisible())
            updateRecording();
    }
    if (!isVisible())
        return;
    updateStatus();
    if (chkFollowPanel->isChecked()) {
        const BusState &bus = m_bus.state();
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

void VirtualBench::cmdTryAgain_Click()
{
    m_access.retry(panelAddress());
    updateStatus();
}

void VirtualBench::updateStatus()
{
    const int32_t base = panelAddress();
    const PortChoice *choice = m_access.choice(base);
    std::string line;
    bool real = false;
    cmdTryAgain->setEnabled(m_access.canTryAgain(base));
    if (choice) {
        line = portStatusLine(*choice, ActionWords::window());
        real = choice->real();
        // What the serving backend tells besides (a chip that did not answer, with its count),
        // a line each.
        if (const std::string notes = portNoticesText(m_access.notices(base), ActionWords::window()); !notes.empty())
            line += "\n" + notes;
    } else {
        line = "Port 0x" + hexText(unsigned(base)) + ": not used yet.";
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
    // Hints are cached up the chain of layouts until events run; ask afresh.
    for (QGroupBox *g : {m_spiGroup, m_i2cGroup})
        g->updateGeometry();
    m_displayArea->widget()->layout()->invalidate();
    layout()->invalidate();
    // More chips: grow to show them, as far as the screen allows; the rest scrolls.
    fitHeight(true);
}

int VirtualBench::displaysHeight(int width) const
{
    // The displays' area spans the window inside its margins; the displays reflow to its width.
    const QMargins m = layout()->contentsMargins();
    const int inside = width - m.left() - m.right() - 2 * m_displayArea->frameWidth();
    const QWidget *displays = m_displayArea->widget();
    const int height = displays->hasHeightForWidth() ? displays->heightForWidth(inside) : displays->sizeHint().height();
    return height + 2 * m_displayArea->frameWidth();
}

int VirtualBench::heightWith(int width, int displaysArea) const
{
    // The rows of the window's layout at this width: word-wrapped texts take the lines the width
    // needs, the displays' area the height given (its own hint is cached at its first use).
    const QMargins m = layout()->contentsMargins();
    const int inside = width - m.left() - m.right();
    int total = m.top() + m.bottom(), rows = 0;
    for (int i = 0; i < layout()->count(); ++i) {
        QLayoutItem *item = layout()->itemAt(i);
        if (item->isEmpty())
            continue;
        ++rows;
        if (item->widget() == m_displayArea)
            total += displaysArea;
        else
            total += item->hasHeightForWidth() ? item->heightForWidth(inside) : item->sizeHint().height();
    }
    return total + std::max(0, rows - 1) * std::max(0, layout()->spacing());
}

int VirtualBench::naturalHeight(int width) const { return heightWith(width, displaysHeight(width)); }

int VirtualBench::leastHeight(int width) const
{
    return heightWith(width, std::min(displaysHeight(width), kMinimumDisplayHeight));
}

void VirtualBench::fitHeight(bool grow)
{
    if (!m_displayArea)
        return;
    const QScreen *screen = this->screen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 1000;
    const int w = width();
    m_displayArea->setMinimumHeight(std::min(displaysHeight(w), kMinimumDisplayHeight));
    // The layout never gets less than its texts need at this width, so nothing overlaps.
    const int least = std::min(screenHeight, leastHeight(w));
    if (minimumHeight() != least)
        setMinimumHeight(least);
    if (grow || !m_sized) {
        // Growing stops short of the whole screen; the displays scroll.
        const int room = screenHeight * 9 / 10;
        const int wanted = std::clamp(naturalHeight(w), least, std::max(least, room));
        if (wanted > height() || !m_sized)
            resize(w, wanted);
        m_sized = true;
    }
    // Grown or not, the window stays wholly on the screen: it moves up rather than off the bottom.
    if (screen && isVisible()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        if (frame.bottom() > area.bottom())
            move(x(), y() - std::min(frame.bottom() - area.bottom(), frame.top() - area.top()));
    }
}

void VirtualBench::updateBlink()
{
    // With the simulated port there is one BLINK: the virtual chips', which the port reads. A real
    // port reads its own input, which may say otherwise: both are shown, each named. A real port
    // with no BLINK input (the Linux buses without a BLINK line) gives the panel the virtual
    // chips' BLINK, and says so.
    const int32_t base = panelAddress();
    const PortChoice *choice = m_access.choice(base);
    const bool real = choice && choice->real();
    const bool readsPort = real && m_access.backendFor(base).hasBlinkLine();
    const int port = readsPort ? m_access.lastBlink(base) : -1;
    const bool high = m_board.blinkLine();
    const QString shown = QStringLiteral("%1 %2 %3 %4").arg(real).arg(readsPort).arg(port).arg(high);
    if (shown == m_blinkShown)
        return;
    m_blinkShown = shown;
    const auto show = [](QLabel *label, const QString &source, int level) {
        label->setText(source
                       + (level < 0    ? QStringLiteral("not read yet")
                          : level != 0 ? QStringLiteral("High - Phase 0")
                                       : QStringLiteral("Low - Phase 1")));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, level < 0 ? Qt::black : level ? QColor(200, 0, 0) : QColor(0, 150, 0));
        label->setPalette(pal);
    };
    show(lblBlink,
         readsPort ? QStringLiteral("The virtual chips' BLINK: ")
         : real    ? QStringLiteral("The virtual chips' BLINK (what the panel shows; the port has no BLINK input): ")
                   : QStringLiteral("BLINK line: "),
         high);
    if (readsPort)
        show(lblPortBlink, QStringLiteral("The port's BLINK input (what the panel shows): "), port);
    lblPortBlink->setVisible(readsPort);
}

void VirtualBench::setHardwareChooser(const BackendEditors *editors, SavedChoices *store)
{
    m_editors = editors;
    m_store = store;
}

void VirtualBench::cmdHardware_Click()
{
    static const BackendEditors none;
    auto *dialog = new HardwareDialog(m_access, panelAddress(), m_editors ? *m_editors : none, m_store, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The choice is made when the dialog is accepted; the status line shows it at once.
    connect(dialog, &QDialog::accepted, this, &VirtualBench::refresh);
    dialog->open();
}

void VirtualBench::cmdRecord_Click()
{
    auto *dialog = new SaveFileDialog(this, QStringLiteral("Record port writes"),
                                      QStringLiteral("Value Change Dump (*.vcd)"), QStringLiteral("vcd"));
    dialog->setObjectName("recordDialog");
    dialog->selectFile(QStringLiteral("bench.vcd"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) { startRecording(path); });
    dialog->open();
}

bool VirtualBench::startRecording(const QString &path)
{
    stopRecording();
    std::string error;
    if (!m_board.startRecording(m_recorder, QFile::encodeName(path).toStdString(), &error)) {
        tellRecordingProblem(QStringLiteral("Could not start recording: %1.").arg(QString::fromStdString(error)));
        return false;
    }
    cmdRecord->setEnabled(false);
    cmdStop->setEnabled(true);
    lblRecording->setStyleSheet({});
    m_recordingShown.clear();
    updateRecording();
    updateTimer();
    return true;
}

void VirtualBench::updateRecording()
{
    const QString text = QStringLiteral("Recording to %1: %2, %3 writes")
                             .arg(QFile::decodeName(m_recorder.path().c_str()),
                                  extentText(m_board.clock().nowNs() - m_recorder.startNs(), m_recorder.fileBytes()),
                                  QString::number(m_recorder.writes()));
    if (text == m_recordingShown)
        return;
    m_recordingShown = text;
    lblRecording->setText(text);
}

void VirtualBench::stopRecording()
{
    if (!isRecording())
        return;
    m_board.stopRecording();
    const int64_t length = m_board.clock().nowNs() - m_recorder.startNs();
    std::string error;
    const bool saved = m_recorder.finish(&error);
    cmdRecord->setEnabled(true);
    cmdStop->setEnabled(false);
    const QString extent = extentText(length, m_recorder.fileBytes());
    if (!saved) {
        tellRecordingProblem(
            QStringLiteral("Recording stopped: %1. The file holds the first %2 writes in full (%3).")
                .arg(QString::fromStdString(error), QString::number(m_recorder.savedWrites()), extent));
        return;
    }
    QString text =
        QStringLiteral("Saved %1 writes (%2) to %3")
            .arg(QString::number(m_recorder.savedWrites()), extent, QFile::decodeName(m_recorder.path().c_str()));
    if (const uint64_t lost = m_recorder.lostWrites())
        text += QStringLiteral("; %1 more were lost: the disk did not keep up with the port").arg(lost);
    lblRecording->setText(text);
    updateTimer();
}

void VirtualBench::tellRecordingProblem(const QString &text)
{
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
