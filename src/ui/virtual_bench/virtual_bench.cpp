// The Virtual Bench window: its parts put together, placed beside the panel, refreshed while it shows.
#include "ui/virtual_bench/virtual_bench.h"

#include "core/board/virtual_board.h"
#include "core/bus/bus.h"
#include "core/ports/port_chooser.h"
#include "ui/virtual_bench/bench_placement.h"
#include "ui/virtual_bench/bench_replay.h"
#include "ui/virtual_bench/blink_readings.h"
#include "ui/virtual_bench/board_watch.h"
#include "ui/virtual_bench/chip_displays.h"
#include "ui/virtual_bench/focus_return.h"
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
constexpr int kHandBackMs = 300; // after a show, how long an activation is the platform's
constexpr int kHandBackDelayMs = 40; // how long a click has to follow the activation it brought
constexpr int kStatusLines = 4; // the status's lines in sight while the window has room
constexpr int kFewestStatusLines = 2; // ... where it has none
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
    for (QWidget *part :
         {static_cast<QWidget *>(portStatus), static_cast<QWidget *>(replay->line), static_cast<QWidget *>(displays),
          static_cast<QWidget *>(blink), static_cast<QWidget *>(trace)})
        part->installEventFilter(this);
    setAcceptDrops(true);
    // Its dialogs (Hardware…, Record…, Replay…, the mapping) give the focus back to it.
    new FocusReturn(this);
    connect(trace->cmdReplay, &QPushButton::clicked, replay, &BenchReplay::chooseFile);
    connect(replay, &BenchReplay::shownChanged, this, &VirtualBench::showReplayParts);
    connect(replay, &BenchReplay::lineChanged, this, [this] { fitHeight(false); });
    connect(replay, &BenchReplay::wantsSight, this, [this] {
        if (!isVisible())
            showWithoutFocus();
    });
    connect(portStatus, &PortStatusStrip::choiceChanged, this, [this] {
        refresh();
        emit boardChanged(); // the port's BLINK may be read otherwise now
    });
    connect(displays, &ChipDisplays::sizesChanged, this, &VirtualBench::sizesChanged);
    connect(displays, &ChipDisplays::followToggled, this, &VirtualBench::refresh);
    connect(trace, &TracePane::recordingStarted, this, &VirtualBench::updateRecordingTimer);
    connect(trace, &TracePane::recordingStopped, this, &VirtualBench::updateRecordingTimer);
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

    m_handBackEnds.setSingleShot(true);
    connect(&m_handBackEnds, &QTimer::timeout, this, &VirtualBench::stopHandingBack);
    m_handBackSoon.setSingleShot(true);
    connect(&m_handBackSoon, &QTimer::timeout, this, &VirtualBench::handBack);
    // Redrawn when the board or what the window follows changes, at most every RefreshMs; idle,
    // nothing wakes it. A recording is looked after every RefreshMs while it runs.
    takeNews(); // as things are now: no news
    m_watch = new BoardWatch(
        board, [this] { return takeNews(); }, this);
    connect(m_watch, &BoardWatch::changed, this, [this] {
        refreshSoon();
        emit boardChanged();
    });
    m_soon.setSingleShot(true);
    connect(&m_soon, &QTimer::timeout, this, &VirtualBench::refresh);
    m_recordingTimer.setInterval(RefreshMs);
    connect(&m_recordingTimer, &QTimer::timeout, this, &VirtualBench::refresh);
    refresh();
}

bool VirtualBench::takeNews()
{
    // The writes the capture has seen, and the panel's settings the window follows.
    const BusState &panel = m_bus.state();
    const std::array<uint64_t, 4> now{m_capture.writeCount(), uint64_t(panelAddress(panel)),
                                      uint64_t(panel.SpiDriverCount), uint64_t(panel.I2cDriverCount)};
    if (now == m_news)
        return false;
    m_news = now;
    return true;
}

void VirtualBench::refreshSoon()
{
    if (!isVisible())
        return;
    const qint64 since = m_lastRefresh.isValid() ? m_lastRefresh.elapsed() : RefreshMs;
    if (since >= RefreshMs)
        refresh();
    else if (!m_soon.isActive())
        m_soon.start(int(RefreshMs - since));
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
    // this show is handed back to the window that had it. The user's own click into this window
    // in that time is no such activation: it keeps the focus here (eventFilter).
    QWidget *active = QApplication::activeWindow();
    if (!active && parentWidget() && parentWidget()->isVisible())
        active = parentWidget(); // the panel, about to have the focus back
    if (!isVisible() && active && active != this) {
        m_handFocusBackTo = active;
        if (!m_watchingClicks) {
            m_watchingClicks = true;
            qApp->installEventFilter(this);
        }
        m_handBackEnds.start(kHandBackMs);
    }
    show();
}

void VirtualBench::handBack()
{
    // Handed back once; a click into this window until the time is up still brings it back.
    if (QWidget *back = m_handFocusBackTo) {
        m_handFocusBackTo = nullptr;
        m_handedBack = true;
        back->activateWindow();
    }
}

void VirtualBench::stopHandingBack()
{
    m_handFocusBackTo = nullptr;
    m_handedBack = false;
    m_handBackEnds.stop();
    m_handBackSoon.stop();
    if (m_watchingClicks) {
        m_watchingClicks = false;
        qApp->removeEventFilter(this);
    }
}

bool VirtualBench::event(QEvent *event)
{
    // The activation is handed back a moment later: a click into this window that brought it
    // arrives just after it, and keeps it.
    if (event->type() == QEvent::WindowActivate && m_handFocusBackTo)
        m_handBackSoon.start(kHandBackDelayMs);
    else if (event->type() == QEvent::WindowDeactivate)
        m_handBackSoon.stop();
    // Qt lets a tool window's keys reach its owner's shortcuts, so the panel's Esc (its Exit)
    // would end the program from here. Esc belongs to this window: it hides it.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    // Framed by the window system after it was placed — known by the time it is first painted,
    // if not when it moved — with another frame than it was placed with: placed again.
    if (event->type() == QEvent::Paint && !m_framed)
        QTimer::singleShot(0, this, &VirtualBench::placeAgainIfFramed);
    const bool done = QWidget::event(event);
    // A text that wraps onto another line (a status, a recording's result) needs height.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight(false);
    return done;
}

bool VirtualBench::eventFilter(QObject *watched, QEvent *event)
{
    // The user pressed a mouse button in this window: whatever the window system told before or
    // tells after, the user wants it active.
    if (m_watchingClicks && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        // (A hand-back already asked for may not have arrived yet: ask for this window after it.)
        const bool handedBack = m_handedBack;
        stopHandingBack();
        if (handedBack || !isActiveWindow())
            activateWindow();
        return QWidget::eventFilter(watched, event);
    }
    // A part's text that wraps onto another line (a status, a recording's result) needs height now,
    // not a pass of the event loop later, when the part has told this window.
    if (event->type() == QEvent::LayoutRequest && watched->parent() == this) {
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
        hide(); // the panel gets the focus (hideEvent)
        return;
    }
    QWidget::keyPressEvent(event);
}

void VirtualBench::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A height the user gave the window (dragging its edge) is kept: it grows by itself no more.
    if (event->spontaneous() && m_sized && event->size().height() != m_heightSet)
        m_userHeight = true;
    fitHeight(false);
}

void VirtualBench::showIfNoRealPort()
{
    PortChooser &chooser = m_bus.chooser();
    const int32_t base = panelAddress(m_bus.state());
    chooser.backendFor(base); // chooses now if nothing has used the port yet
    const PortChoice *choice = chooser.choice(base);
    // Also where part of the hardware does not serve (one of the Linux buses).
    if (choice && (choice->fault.failed() || choice->notice.failed() || chooser.canTryAgain(base)))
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
    // This window's frame is not known before the window system has framed it: until then the
    // panel's is its measure (and where the panel is not framed yet either, it is placed again
    // once it is: moveEvent).
    const QRect panelFrame = panel->frameGeometry();
    const QMargins frame = frameMargins();
    m_placedFrame = frame;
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

void VirtualBench::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeAgainIfFramed();
}

void VirtualBench::placeAgainIfFramed()
{
    // Placed with the panel's frame as its measure, or none where the panel was not framed yet
    // either; once framed with another, placed again.
    if (m_placed && !m_framed && isVisible() && frameGeometry() != geometry()) {
        m_framed = true;
        if (frameMargins() != m_placedFrame) {
            placeBesideParent();
            fitHeight(false);
        }
    }
}

void VirtualBench::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void VirtualBench::setVisible(bool visible)
{
    // Hidden while it has the focus (F2 or Esc in it, or before an activation was handed back):
    // the focus goes back to the panel rather than nowhere.
    const bool hadFocus = !visible && isVisible() && (isActiveWindow() || m_handBackSoon.isActive());
    if (!visible)
        stopHandingBack();
    QWidget::setVisible(visible);
    if (QWidget *panel = parentWidget(); hadFocus && panel && panel->isVisible())
        panel->activateWindow();
}

void VirtualBench::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_soon.stop();
}

void VirtualBench::updateRecordingTimer()
{
    // A recording needs its drains and its line, shown or hidden.
    if (trace->isRecording())
        m_recordingTimer.start();
    else
        m_recordingTimer.stop();
}

void VirtualBench::refresh()
{
    trace->keepRecording(isVisible());
    if (!isVisible())
        return;
    m_soon.stop();
    m_lastRefresh.start();
    portStatus->refresh();
    displays->follow(m_bus.state());
    displays->refresh(m_board.clock().nowNs());
    blink->refresh();
    trace->showCommand(m_capture, m_board.blinkLine());
}

void VirtualBench::sizesChanged()
{
    if (m_watch)
        m_watch->rearm(); // more or fewer chips that may blink
    layout()->invalidate();
    // More chips: grow to show them, as far as the screen allows; the rest scrolls.
    fitHeight(true);
}

int VirtualBench::insideWidth(int width) const
{
    const QMargins m = layout()->contentsMargins();
    return width - m.left() - m.right();
}

VirtualBench::Heights VirtualBench::heightsAt(int width) const
{
    const int inside = insideWidth(width);
    Heights h;
    h.statusWhole = portStatus->statusHeight(inside);
    h.statusRoomy = portStatus->statusHeight(inside, kStatusLines);
    h.statusTight = portStatus->statusHeight(inside, kFewestStatusLines);
    // The displays' area: the live displays', or the replay's displays and list in their place.
    const bool replaying = replay->isReplaying();
    const int oneRow = replaying ? replay->body->oneRowHeight(inside) : displays->oneRowHeight(inside);
    h.areaWhole = replaying ? replay->body->areaHeight(inside) : displays->areaHeight(inside);
    h.areaRoomy = std::min(h.areaWhole,
                           replaying ? std::max(ChipDisplays::LeastAreaHeight, oneRow) : ChipDisplays::LeastAreaHeight);
    h.areaTight = std::min(h.areaRoomy, oneRow);
    return h;
}

int VirtualBench::heightWith(int width, int status, int area) const
{
    // The parts at this width: word-wrapped texts take the lines the width needs, the status and
    // the displays' area the heights given.
    const QMargins m = layout()->contentsMargins();
    const int inside = insideWidth(width);
    int total = m.top() + m.bottom(), rows = 0;
    for (int i = 0; i < layout()->count(); ++i) {
        QLayoutItem *item = layout()->itemAt(i);
        if (item->isEmpty())
            continue;
        ++rows;
        if (item->widget() == portStatus)
            total += portStatus->heightWith(status);
        else if (item->widget() == displays)
            total += displays->heightFor(inside, area);
        else if (item->widget() == replay->body)
            total += area;
        else
            total += item->hasHeightForWidth() ? item->heightForWidth(inside) : item->sizeHint().height();
    }
    return total + std::max(0, rows - 1) * std::max(0, layout()->spacing());
}

int VirtualBench::naturalHeight(int width) const
{
    const Heights h = heightsAt(width);
    return heightWith(width, h.statusWhole, h.areaWhole);
}

int VirtualBench::leastHeight(int width) const
{
    const Heights h = heightsAt(width);
    return heightWith(width, h.statusRoomy, h.areaRoomy);
}

int VirtualBench::tightHeight(int width) const
{
    const Heights h = heightsAt(width);
    return heightWith(width, h.statusTight, h.areaTight);
}

void VirtualBench::apportion(int height)
{
    // What the status and the displays' area get of `height`, beyond the rest: the whole status
    // while the displays keep about two rows; then the status down to a few lines, the displays
    // down to one row, the status down to two lines. What they do not get scrolls.
    const int w = width();
    const Heights h = heightsAt(w);
    const int room = height - heightWith(w, 0, 0);
    int status = h.statusTight, area = h.areaTight;
    if (room >= h.statusWhole + h.areaRoomy)
        status = h.statusWhole, area = h.areaRoomy;
    else if (room >= h.statusRoomy + h.areaRoomy)
        status = room - h.areaRoomy, area = h.areaRoomy;
    else if (room >= h.statusRoomy + h.areaTight)
        status = h.statusRoomy, area = room - h.statusRoomy;
    else if (room >= h.statusTight + h.areaTight)
        status = room - h.areaTight, area = h.areaTight;
    // Whole lines of the status in sight; the pixels left over go to the displays.
    portStatus->setStatusHeight(portStatus->statusHeightWithin(insideWidth(w), status));
    if (replay->isReplaying())
        replay->body->setLeastAreaHeight(area);
    else
        displays->setLeastAreaHeight(area);
}

QMargins VirtualBench::frameMargins() const
{
    // This window's frame once the window system has framed it; before, the panel's.
    const auto margins = [](const QWidget *w) {
        const QRect f = w->frameGeometry(), g = w->geometry();
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    };
    if (isVisible() && frameGeometry() != geometry())
        return margins(this);
    if (const QWidget *panel = parentWidget(); panel && panel->isVisible())
        return margins(panel);
    return {};
}

void VirtualBench::fitHeight(bool grow)
{
    if (!displays || m_fitting)
        return;
    m_fitting = true;
    const QScreen *screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1000, 1000);
    const QMargins frame = frameMargins();
    // The window with its frame fits the screen's available height.
    const int room = std::max(1, area.height() - frame.top() - frame.bottom());
    const int w = width();
    // The layout never gets less than its parts need at this width, so nothing overlaps.
    const int least = std::min(room, tightHeight(w));
    if (minimumHeight() != least)
        setMinimumHeight(least);
    // More to show (more chips, a text on more lines): grow, as far as the screen allows, unless
    // the user chose the height; the rest scrolls.
    const int wanted = std::clamp(naturalHeight(w), least, room);
    if (!m_sized || height() > room || (wanted > height() && (grow || !m_userHeight))) {
        m_heightSet = wanted;
        resize(w, wanted);
        m_sized = true;
    }
    apportion(height());
    // Grown or not, the window with its frame stays on the screen: it moves up rather than off
    // the bottom, and never above the top.
    if (screen && isVisible()) {
        const QRect framed = geometry().marginsAdded(frame);
        int dy = 0;
        if (framed.bottom() > area.bottom())
            dy = area.bottom() - framed.bottom();
        if (framed.top() + dy < area.top())
            dy = area.top() - framed.top();
        if (dy != 0)
            move(x(), y() + dy);
    }
    m_fitting = false;
}
