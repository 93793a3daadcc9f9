// The replay's time cursor: a moment of the capture, and the register write it is on.
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <optional>

class ReplayTimeline;

// The displays show the chips at time(): after every write up to it, as the chips take a frame's
// writes all at once. The list selects the write the cursor is on: stepped or chosen, that write
// itself (one of several a frame gives at one moment, perhaps); put at a time, the last write at
// or before it. Everything that moves it tells moved() once.
class ReplayCursor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A new capture from `first` to `end`, its writes in `timeline` (which must outlive the use;
    // null: none). The cursor goes to the capture's start.
    void reset(const ReplayTimeline *timeline, int64_t first, int64_t end);

    // To `time` (kept within the capture).
    void setTime(int64_t time);
    // To write `index` (0-based) and its time.
    void toWrite(size_t index);
    // The next or the previous register write (a cursor put at a time past the write it is on
    // goes back to that write; from the first write back: the capture's start); false where
    // there is none.
    bool next();
    bool previous();
    void home();
    void end();

    int64_t time() const { return m_time; }
    // The write the cursor is on (none before the first).
    std::optional<size_t> write() const;
    // The cursor was put on that write (stepped to it, or its row chosen), not at a time.
    bool onWrite() const { return m_onWrite; }
    // The writes the chips have taken at the cursor: all of those up to its time.
    size_t writesTaken() const;
    int64_t firstTime() const { return m_first; }
    int64_t endTime() const { return m_end; }

signals:
    void moved();

private:
    void moveTo(int64_t time, size_t on, bool onWrite);

    const ReplayTimeline *m_timeline = nullptr;
    int64_t m_first = 0, m_end = 0;
    int64_t m_time = 0;
    size_t m_on = 0; // the write the cursor is on, plus one (0: none)
    bool m_onWrite = false;
};
