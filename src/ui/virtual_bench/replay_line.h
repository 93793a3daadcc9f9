// The line under the port status strip while a capture is read or replayed: what it is, the reading's progress with Cancel, Close replay.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// Reading: "Reading board3.sr…", a progress bar and Cancel. Replaying: "Replay of board3.sr —
// 24 MHz, 2.4 s, 1,203 register writes; 2 frame faults" and Close replay. A problem (a file that
// cannot be read, a capture with no register write) is told here in red, with Close replay where
// a replay is shown. Hidden while there is nothing to tell.
class ReplayLine : public QWidget
{
    Q_OBJECT
public:
    explicit ReplayLine(QWidget *parent = nullptr);

    void showReading(const QString &text);
    // Permille of the file read.
    void setProgress(int permille);
    // A replay shown; in red when what it says is a problem (no register write in it).
    void showReplay(const QString &summary, bool problem = false);
    // A problem with no replay shown (the live bench stays as it was).
    void showProblem(const QString &problem);
    // Nothing to tell: hidden.
    void clear();

    QLabel *lblReplay = nullptr;
    QProgressBar *prgReading = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdCloseReplay = nullptr;

signals:
    void cancelClicked();
    void closeClicked();
};
