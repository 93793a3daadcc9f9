// Wakes whoever shows the virtual board when what it shows may have changed, and only then.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class VirtualBoard;

// Two things change what the board shows: port writes, and the moment a chip's blink phase turns
// (its display's plane, perhaps the BLINK line). changed() follows a pass of the event loop in
// which `news` had something new (the writes seen, a setting followed) by at most SettleMs, and
// comes again at each phase turn; an idle program with nothing blinking is never woken.
class BoardWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int SettleMs = 10;

    // `news()` says whether anything it watches changed since it was last asked (and takes note).
    BoardWatch(const VirtualBoard &board, std::function<bool()> news, QObject *parent = nullptr);

    // Looks for the next phase turn again now (call after a change that was not a port write).
    void rearm();

signals:
    void changed();

private:
    void look();
    void fire();

    const VirtualBoard &m_board;
    std::function<bool()> m_news;
    QTimer m_settle;
    QTimer m_turn;
};
