// The Virtual Bench's replay of a capture: opening it, mapping its channels, and the parts that show it at the time cursor.
#pragma once

#include "core/replay/replay_time.h"
#include "ui/virtual_bench/replay_cursor.h"
#include "ui/virtual_bench/replay_reading.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class RememberedMappings;
class ReplayBody;
class ReplayLine;
class ReplayMappingDialog;
class ReplayTrace;

// "Replay of board3.sr — 24 MHz, 2.4 s, 1,203 register writes; 2 frame faults": what the line
// says of a replay ("1 MHz as given" where `rateGiven`: the capture names no rate); `problem` set
// where the replay holds nothing to show (no register write) or the reading stopped at a problem
// in the file.
QString replaySummary(const QString &fileName, const CaptureLoad &load, bool *problem = nullptr,
                      bool rateGiven = false);

// Opens a capture (Replay… or a file dropped on the window): reads it off the window's thread
// with its progress and Cancel in the line, asks for the mapping (the lines remembered for the
// file, else guessed, first), reads it again where the mapping or the sizes chosen differ from
// what it was read with, and shows it: the line, the displays and the list beside each other, the
// trace with the cursor. The window swaps its live parts for these while shownChanged() says so;
// Close replay gives them back. Nothing here writes to a port or touches the live board.
class BenchReplay : public QObject
{
    Q_OBJECT
public:
    // The parts are made as children of `window`, which lays them out.
    explicit BenchReplay(QWidget *window);
    ~BenchReplay() override;

    // Where the mappings and the folder are remembered (null: nothing is).
    void setMemory(RememberedMappings *memory) { m_memory = memory; }
    // Replay…: the file dialog, then open().
    void chooseFile();
    // Reads the capture at `path` and asks for its mapping.
    void open(const QString &path);
    // Stops a reading under way: what is shown stays as it was.
    void cancelReading();
    // Close replay: the live bench again.
    void close();

    bool isReading() const { return m_reading.isReading(); }
    bool isReplaying() const { return m_shown != nullptr; }
    // The replay shown (null: none).
    const CaptureLoad *replay() const { return m_shown ? &m_shown->load : nullptr; }
    QString replayPath() const { return m_shown ? m_shown->path : QString(); }
    // The mapping dialog while it is open (null otherwise).
    ReplayMappingDialog *mappingDialog() const { return m_dialog; }
    // The reading, for its progress.
    const ReplayReading &reading() const { return m_reading; }

    ReplayCursor cursor;
    ReplayLine *line = nullptr;
    ReplayBody *body = nullptr;
    ReplayTrace *trace = nullptr;

signals:
    // A replay is shown (true) or the live bench again (false).
    void shownChanged(bool replaying);
    // The line has more or fewer lines to show: the window may need another height.
    void lineChanged();
    // Something to answer or to see (the mapping dialog, a problem told): the window should be shown.
    void wantsSight();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readingFinished(const std::shared_ptr<ReplayRead> &read);
    void askForMapping(const std::shared_ptr<ReplayRead> &read);
    void mapped(const std::shared_ptr<ReplayRead> &read);
    void show(const std::shared_ptr<ReplayRead> &read);
    void restoreLine();
    void cursorMoved();

    QWidget *m_window;
    RememberedMappings *m_memory = nullptr;
    ReplayReading m_reading;
    std::shared_ptr<ReplayRead> m_shown;
    TickClock m_clock;
    QPointer<ReplayMappingDialog> m_dialog;
    QString m_folder; // where the file dialog opens when nothing is remembered
    QString m_note; // told after the summary (the mapping could not be remembered)
    bool m_pendingChosen = false; // the reading under way is with the lines chosen: shown when done
};
