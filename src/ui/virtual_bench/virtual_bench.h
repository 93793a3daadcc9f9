// The "Virtual Bench" tool window, put together from its parts: port status, displays, BLINK, trace and recording.
#pragma once

#include "core/capture/command_capture.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

class BackendEditors;
class BenchReplay;
class BlinkReadings;
class BoardWatch;
class Bus;
class ChipDisplays;
class PortStatusStrip;
class RememberedMappings;
class SavedChoices;
class TracePane;
class VirtualBoard;

// A tool window owned by the panel and never one of the program's counted windows. It never takes
// the focus when it appears. While visible it redraws what changed when the board changes (a port
// write, a blink phase turning) or a panel setting it follows moves, at most every RefreshMs, and
// idle it wakes for nothing; the port writes themselves only reach the board and the command
// capture, which the builder of the window taps into the port. Its parts, top to bottom: the port status strip, the
// displays, BLINK, and the trace with the recording controls. The window places and sizes itself
// beside the panel and hands each refresh to its parts.
class VirtualBench : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshMs = 33;

    // Shows `board` and the port access of `bus`, for the address the bus's settings name.
    VirtualBench(VirtualBoard &board, Bus &bus, QWidget *panel = nullptr);

    // F2: shows the window (without focus) or hides it.
    void toggle();
    void showWithoutFocus();
    // Shows the window when no real port serves the panel's address (the start of the program).
    void showIfNoRealPort();
    // Controls of the panel that the window must not cover where it cannot avoid the panel.
    void keepUncovered(const QList<QWidget *> &controls);
    // The window's height at a width (its texts and displays wrap when it is narrow): enough to
    // show everything; the least that keeps a few lines of the status and about two rows of
    // displays in sight; the least at all, where the status and the displays scroll.
    int naturalHeight(int width) const;
    int leastHeight(int width) const;
    int tightHeight(int width) const;
    // One refresh pass: the board and the window's news shown now.
    void refresh();
    // What "Hardware…" offers (see PortStatusStrip::setHardwareChooser).
    void setHardwareChooser(const BackendEditors *editors, SavedChoices *store);
    // Where the replay remembers each capture's mapping and the folder (null: nothing is).
    void setReplayMemory(RememberedMappings *memory);

    CommandCapture &capture() { return m_capture; }
    void setVisible(bool visible) override;

    PortStatusStrip *portStatus = nullptr;
    ChipDisplays *displays = nullptr;
    BlinkReadings *blink = nullptr;
    TracePane *trace = nullptr;
    // A capture replayed in place of the port: its line under the status strip, its displays and
    // list in the displays' place, its trace above the recording controls.
    BenchReplay *replay = nullptr;

signals:
    // The board may show something else now: a port write or a phase turn (the virtual chips'
    // BLINK included), a setting of the panel's, or other hardware serving the port.
    void boardChanged();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void placeBesideParent();
    void placeAgainIfFramed();
    void handBack();
    void stopHandingBack();
    void sizesChanged();
    // The replay's parts in place of the live ones, or back.
    void showReplayParts(bool replaying);
    // Keeps the height at least what the width needs; `grow` also grows it to show everything.
    void fitHeight(bool grow);
    // The status's and the displays' area's heights at a width: whole, where there is room, and
    // the least.
    struct Heights {
        int statusWhole = 0, statusRoomy = 0, statusTight = 0;
        int areaWhole = 0, areaRoomy = 0, areaTight = 0;
    };
    Heights heightsAt(int width) const;
    int heightWith(int width, int status, int area) const;
    int insideWidth(int width) const;
    // Shares `height` between the status and the displays.
    void apportion(int height);
    QMargins frameMargins() const;
    void updateRecordingTimer();
    bool takeNews();
    void refreshSoon();

    VirtualBoard &m_board;
    Bus &m_bus;
    CommandCapture m_capture;
    BoardWatch *m_watch = nullptr;
    std::array<uint64_t, 4> m_news{};
    QTimer m_soon; // the refresh the last one keeps waiting
    QElapsedTimer m_lastRefresh;
    QTimer m_recordingTimer;
    bool m_placed = false;
    bool m_framed = false; // placed again once framed, if need be
    QMargins m_placedFrame; // the frame it was placed with
    bool m_sized = false;
    bool m_fitting = false;
    bool m_userHeight = false; // the user resized the window
    int m_heightSet = 0; // the height this window last gave itself
    // After a show: the window to hand an activation back to, and until when the user's click
    // into this window is watched for.
    QPointer<QWidget> m_handFocusBackTo;
    QTimer m_handBackEnds;
    QTimer m_handBackSoon;
    bool m_watchingClicks = false;
    bool m_handedBack = false; // an activation was handed back since the show
    QList<QPointer<QWidget>> m_keepUncovered;
};
