// The "Virtual Bench" tool window: port status, the virtual chips' displays, BLINK, the last command's trace, recording.
#pragma once

#include "core/capture/command_capture.h"
#include "core/capture/vcd_recorder.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>

class LedDisplay;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TraceView;
class PortAccess;
class VirtualBoard;
struct PortChoice;

// A tool window owned by the panel and never one of the program's counted windows. It never takes
// the focus when it appears. While visible (or recording) a timer at screen rate redraws only what
// changed; the port writes themselves only reach the board and the command capture.
class VirtualBench : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshMs = 33;

    VirtualBench(VirtualBoard &board, PortAccess &access, QWidget *panel = nullptr);
    ~VirtualBench() override;

    // F2: shows the window (without focus) or hides it.
    void toggle();
    void showWithoutFocus();
    // Shows the window when no real port serves the panel's address (the start of the program).
    void showIfNoRealPort();
    // One refresh pass; the timer runs it.
    void refresh();

    // Records every port write to `path` until stopRecording(); false (and the user told) on failure.
    bool startRecording(const QString &path);
    void stopRecording();
    bool isRecording() const { return m_recorder.isOpen(); }

    LedDisplay *display(bool spi, int number) const;
    CommandCapture &capture() { return m_capture; }

    QLabel *lblPortStatus = nullptr;
    QPushButton *cmdTryAgain = nullptr;
    QPushButton *cmdHardware = nullptr;
    QLabel *lblBlink = nullptr;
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
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildControls();
    void cmdRecord_Click();
    void cmdTryAgain_Click();
    void cmdHardware_Click();
    void placeBesideParent();
    void updateStatus();
    void updateSizes();
    void updateBlink();
    void updateTimer();
    void recordingFailed(const QString &why);

    VirtualBoard &m_board;
    PortAccess &m_access;
    int m_failureListener = 0;
    CommandCapture m_capture;
    VcdRecorder m_recorder;
    QTimer m_timer;
    std::array<LedDisplay *, 16> m_spiDisplays{};
    std::array<LedDisplay *, 16> m_i2cDisplays{};
    QGroupBox *m_spiGroup = nullptr;
    QGroupBox *m_i2cGroup = nullptr;
    uint64_t m_shownWrites = ~uint64_t(0);
    std::string m_status;
    int m_blinkShown = -1;
    bool m_placed = false;
    bool m_sized = false;
    QScrollArea *m_displayArea = nullptr;
    QPointer<QWidget> m_handFocusBackTo;
};
