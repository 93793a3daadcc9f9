// The Virtual Bench window: its parts put together, placed beside the panel, refreshed while it shows.
#include "ui/virtual_bench/virtual_bench.h"

#include "core/board/virtual_board.h"
#include "core/bus/bus.h"
#include "core/ports/port_access.h"
#include "ui/virtual_bench/bench_placement.h"
#include "ui/virtual_bench/bench_replay.h"
#include "ui/virtual_bench/blink_readings.h"
#include "ui/virtual_bench/chip_displays.h"
#include "ui/virtual_bench/panel_address.h"
#include "ui/virtual_bench/port_status_strip.h"
#include "ui/virtual_bench/replay_body.h"
#include "ui/virtual_bench/replay_line.h"
#include "ui/virtual_bench/replay_mapping_dialog.h"
#include "ui/virtual_bench/replay_trace.h"
#include "ui/virtual_bench/trace_pane.h"
#include "ui/virtual_bench/trace_view.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int kPreferredWidth = 800;
constexpr int kHandBackMs = 300;
} // namespace

VirtualBench::VirtualBench(VirtualBoard &board, Bus &bus, QWidget *panel)
    : QWidget(panel, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_board(board), m_bus(bus)
{
    setObjectName("VirtualBench");
    setWindowTitle(QStringLiteral("Virtual Bench"));
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *layout = new QVBoxLayout(this);
    portStatus = new PortStatusStrip(bus, this);
    displays = new ChipDisplays(board, this);
    blink = new BlinkReadings(board, bus, this);
    trace = new TracePane(board, this);
    replay = new BenchReplay(this);
    layout->addWidget(portStatus);
    layout->addWidget(replay->line);
    layout->addWidget(displays, 1);
    layout->addWidget(replay->body, 1);
    layout->addWidget(blink);
    layout->addWidget(replay->trace);
    layout->addWidget(trace);
    for (QWidget *part : {static_cast<QWidget *>(portStatus), static_cast<QWidget *>(displays),
                          static_cast<QWidget *>(blink), static_cast<QWidget *>(trace)})
        part->installEventFilter(this);
    setAcceptDrops(true);
    connect(trace->cmdReplay, &QPushButton::clicked, replay, &BenchReplay::chooseFile);
    connect(replay, &BenchReplay::shownChanged, this, &VirtualBench::showReplayParts);
    connect(replay, &BenchReplay::lineChanged, this, [this] { fitHeight(false); });
    connect(portStatus, &PortStatusStrip::choiceChanged, this, &VirtualBench::refresh);
    connect(displays, &ChipDisplays::sizesChanged, this, &VirtualBench::sizesChanged);
    connect(displays, &ChipDisplays::followToggled, this, &VirtualBench::refresh);
    connect(trace, &TracePane::recordingStarted, this, &VirtualBench::updateTimer);
    connect(trace, &TracePane::recordingStopped, this, &VirtualBench::updateTimer);
    connect(trace, &TracePane::problemTold, this, [this] {
        if (!isVisible())
            showWithoutFocus();
    });
    resize(kPreferredWidth, height());
    sizesChanged();

    // A command ends when its handler gives the event loop control back: the dispatcher wakes on
    // every pass (the test stream's passes included), which costs nothing per write.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_capture.close(); });

    m_timer.setInterval(RefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &VirtualBench::refresh);
    refresh();
}

void VirtualBench::setHardwareChooser(const BackendEditors *editors, SavedChoices *store)
{
    portStatus->setHardwareChooser(editors, store);
}

void VirtualBench::setReplayMemory(RememberedMappings *memory) { replay->setMemory(memory); }

void VirtualBench::showReplayParts(bool replaying)
{
    displays->setVisible(!replaying);
    blink->setVisible(!replaying);
    trace->traceView->setVisible(!replaying);
    replay->body->setVisible(replaying);
    replay->trace->setVisible(replaying);
    sizesChanged();
    if (!replaying)
        refresh(); // the live parts as the port left them meanwhile
}

void VirtualBench::dragEnterEvent(QDragEnterEvent *event)
{
    // One local file: a capture to replay.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile() && !replay->isReading())
        event->acceptProposedAction();
}

void VirtualBench::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    replay->open(urls.front().toLocalFile());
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

bool VirtualBench::eventFilter(QObject *watched, QEvent *event)
{
    // A part's text that wraps onto another line (a status, a recording's result) needs height now,
    // not a pass of the event loop later, when the part has told this window.
    if (event->type() == QEvent::LayoutRequest) {
        if (QLayout *own = static_cast<QWidget *>(watched)->layout())
            own->activate();
        layout()->activate();
        fitHeight(false);
    }
    return QWidget::eventFilter(watched, event);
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
    PortAccess &access = m_bus.access();
    const int32_t base = panelAddress(m_bus.state());
    access.backendFor(base); // chooses now if nothing has used the port yet
    const PortChoice *choice = access.choice(base);
    if (choice && (choice->fault.failed() || choice->notice.failed()))
        showWithoutFocus();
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
    portStatus->refresh(); // the status text's lines count in the height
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
    if (isVisible() || trace->isRecording())
        m_timer.start();
    else
        m_timer.stop();
}

void VirtualBench::refresh()
{
    trace->keepRecording(isVisible());
    if (!isVisible())
        return;
    portStatus->refresh();
    displays->follow(m_bus.state());
    displays->refresh(m_board.clock().nowNs());
    blink->refresh();
    trace->showCommand(m_capture, m_board.blinkLine());
}

void VirtualBench::sizesChanged()
{
    layout()->invalidate();
    // More chips: grow to show them, as far as the screen allows; the rest scrolls.
    fitHeight(true);
}

int VirtualBench::displaysWidth(int width) const
{
    const QMargins m = layout()->contentsMargins();
    return width - m.left() - m.right();
}

int VirtualBench::heightWith(int width, int displaysArea) const
{
    // The parts at this width: word-wrapped texts take the lines the width needs, the displays
    // the height their area is given.
    const QMargins m = layout()->contentsMargins();
    const int inside = width - m.left() - m.right();
    int total = m.top() + m.bottom(), rows = 0;
    for (int i = 0; i < layout()->count(); ++i) {
        QLayoutItem *item = layout()->itemAt(i);
        if (item->isEmpty())
            continue;
        ++rows;
        if (item->widget() == displays)
            total += displays->heightFor(inside, displaysArea);
        else
            total += item->hasHeightForWidth() ? item->heightForWidth(inside) : item->sizeHint().height();
    }
    return total + std::max(0, rows - 1) * std::max(0, layout()->spacing());
}

int VirtualBench::naturalHeight(int width) const
{
    return heightWith(width, displays->areaHeight(displaysWidth(width)));
}

int VirtualBench::leastHeight(int width) const
{
    return heightWith(width, std::min(displays->areaHeight(displaysWidth(width)), ChipDisplays::LeastAreaHeight));
}

void VirtualBench::fitHeight(bool grow)
{
    if (!displays)
        return;
    const QScreen *screen = this->screen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 1000;
    const int w = width();
    displays->keepLeastArea(displaysWidth(w));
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
