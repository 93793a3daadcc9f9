// The board watch: news looked for as the event loop wakes and sleeps, phase turns timed from the board.
#include "ui/virtual_bench/board_watch.h"

#include "core/board/virtual_board.h"

#include <QAbstractEventDispatcher>

#include <algorithm>

BoardWatch::BoardWatch(const VirtualBoard &board, std::function<bool()> news, QObject *parent)
    : QObject(parent), m_board(board), m_news(std::move(news))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &BoardWatch::fire);
    m_turn.setSingleShot(true);
    m_turn.setTimerType(Qt::PreciseTimer);
    connect(&m_turn, &QTimer::timeout, this, &BoardWatch::fire);
    // Whatever a pass of the event loop wrote is seen when the loop goes to sleep (or, while it
    // never sleeps, as the test stream keeps it, when it wakes for the next pass).
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &BoardWatch::look);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &BoardWatch::look);
    }
    rearm();
}

void BoardWatch::look()
{
    if (!m_settle.isActive() && m_news())
        m_settle.start();
}

void BoardWatch::fire()
{
    m_settle.stop();
    emit changed();
    rearm();
}

void BoardWatch::rearm()
{
    // A phase turns at a time on the board's clock; a clock a test holds still turns nothing.
    const VirtualClock &clock = m_board.clock();
    const int64_t now = clock.nowNs();
    const int64_t next = m_board.nextBlinkChangeNs(now);
    if (next == LedChip::NeverNs || clock.isSet()) {
        m_turn.stop();
        return;
    }
    // Just after the turn, so the phase read then is the new one.
    const int64_t ms = std::min<int64_t>((next - now) / 1'000'000 + 1, 24 * 3600 * 1000);
    m_turn.start(int(ms));
}
