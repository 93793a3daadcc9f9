// The "Virtual Bench" tool window: port status, the virtual chips' displays, BLINK, the last command's trace, recording.
#pragma once

#include "core/capture/command_capture.h"
#include "core/capture/vcd_recorder.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>

class BackendEditors;
class Bus;
class LedDisplay;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TraceView;
class PortAccess;
class SavedChoices;
class VirtualBoard;
struct PortChoice;

// A tool window owned by the panel and never one of the program's counted windows. It never takes
// the focus when it appears. While visible (or recording) a timer at screen rate redraws only what
// changed; the port writes themselves only reach the board and the command capture, which the
// builder of the window taps into the port. The status line shows how the panel's port is served
// and, with "Try again", asks the port access to try a failed or lost real port again.
class VirtualBench : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshMs = 33;

    // Shows `board` and the port access of `bus`, for the address the bus's settings name.
    VirtualBench(VirtualBoard &board, Bus &bus, QWidget *panel = nullptr);
    ~VirtualBench() override;

    // F2: shows the window (without focus) or hides it.
    void toggle();
    void showWithoutFocus();
    // Shows the window when no real port serves the panel's address (the start of the program).
    void showIfNoRealPort();
    // Controls of the panel that the window must not cover where it cannot avoid the panel.
    void keepUncovered(const QList<QWidget *> &controls);
    // The window's height at a width (its texts and displays wrap when it is narrow): enough to
    // show everything, and the least that clips nothing.
    int naturalHeight(int width) const;
    int leastHeight(int width) const;
    // One refresh pass; the timer runs it.
    void refresh();
    // What "Hardware…" offers: the backends' editors, and where a choice is saved (null: not
    // saved). Without editors the chooser lists the devices alone.
    void setHardwareChooser(const BackendEditors *editors, SavedChoices *store);

    // Records every port write to `path` until stopRecording(); false (and the user told) when the
    // recording cannot start. Record… asks for the path, then comes here.
    bool startRecording(const QString &path);
    void stopRecording();
    bool isRecording() const { return m_recorder.isRecording(); }

    LedDisplay *display(bool spi, int number) const;
    CommandCapture &capture() { return m_capture; }

    QLabel *lblPortStatus = nullptr;
    QPushButton *cmdTryAgain = nullptr;
    QPushButton *cmdHardware = nullptr;
    // The BLINK level the virtual chips give; where a real port serves, also the level last read
    // from the port's BLINK input (what the panel shows), each named by its source.
    QLabel *lblBlink = nullptr;
    QLabel *lblPortBlink = nullptr;
    QLabel *lblGlyphNote = nullptr;
    QLabel *lblRecording = nullptr;
    QSpinBox *spnChainLength = nullptr;
    QSpinBox *spnBusSize = nullptr;
    QCheckBox *chkFollowPanel = nullptr;
    QPushButton *cmdRecord = nullptr;
    QPushButton *cmdStop = nullptr;
    TraceView *traceView = nullptr;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildControls();
    // The panel's port address (LPT1 before the panel's load has set one).
    int32_t panelAddress() const;
    void cmdRecord_Click();
    void cmdTryAgain_Click();
    void cmdHardware_Click();
    void placeBesideParent();
    void updateStatus();
    void updateSizes();
    // Keeps the height at least what the width needs; `grow` also grows it to show everything.
    void fitHeight(bool grow);
    int displaysHeight(int width) const;
    int heightWith(int width, int displaysArea) const;
    void updateBlink();
    void updateTimer();
    void updateRecording();
    void tellRecordingProblem(const QString &text);

    VirtualBoard &m_board;
    Bus &m_bus;
    PortAccess &m_access;
    CommandCapture m_capture;
    VcdRecorder m_recorder;
    QTimer m_timer;
    std::array<LedDisplay *, 16> m_spiDisplays{};
    std::array<LedDisplay *, 16> m_i2cDisplays{};
    QGroupBox *m_spiGroup = nullptr;
    QGroupBox *m_i2cGroup = nullptr;
    uint64_t m_shownWrites = ~uint64_t(0);
    QString m_recordingShown;
    QString m_setupProblem; // why the recording's PulseView setup was not written, if it was not
    std::string m_status;
    QString m_blinkShown;
    const BackendEditors *m_editors = nullptr;
    SavedChoices *m_store = nullptr;
    bool m_placed = false;
    bool m_sized = false;
    QScrollArea *m_displayArea = nullptr;
    QPointer<QWidget> m_handFocusBackTo;
    QList<QPointer<QWidget>> m_keepUncovered;
};
