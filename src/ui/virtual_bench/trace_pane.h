// The Virtual Bench's trace of the last command, with the recording controls under it.
#pragma once

#include "core/capture/vcd_recorder.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class CommandCapture;
class QLabel;
class QPushButton;
class SaveFileDialog;
class TraceView;
class VirtualBoard;

// The last command's wires, and "Record…" / "Stop" with the recording's line: every port write
// the board is fed goes to a VCD file while recording. A recording that cannot start or that
// fails is told in the line and in a message box, with what the file holds.
class TracePane : public QWidget
{
    Q_OBJECT
public:
    explicit TracePane(VirtualBoard &board, QWidget *parent = nullptr);
    // Closing the program ends a recording as Stop would, without telling anyone.
    ~TracePane() override;

    // Shows the command `capture` holds, unless the trace shows that one already.
    void showCommand(const CommandCapture &capture, bool blinkHigh);

    // Records every port write to `path` until stopRecording(); false (and the user told) when the
    // recording cannot start. Record… asks for the path, then comes here.
    bool startRecording(const QString &path);
    void stopRecording();
    bool isRecording() const { return m_recorder.isRecording(); }
    // What a recording needs now and then: BLINK sampled (so idle blinking is in the file), a
    // failed disk noticed, and, when `shown`, its line kept current.
    void keepRecording(bool shown);

    TraceView *traceView = nullptr;
    QPushButton *cmdRecord = nullptr;
    QPushButton *cmdStop = nullptr;
    // Replay…: the window opens a capture (see BenchReplay).
    QPushButton *cmdReplay = nullptr;
    QLabel *lblRecording = nullptr;

signals:
    void recordingStarted();
    void recordingStopped();
    // A recording could not start or failed: the window should be in sight for the message.
    void problemTold();

private:
    void cmdRecord_Click();
    void updateRecording();
    void tellRecordingProblem(const QString &text);

    VirtualBoard &m_board;
    VcdRecorder m_recorder;
    uint64_t m_shownWrites = ~uint64_t(0);
    QString m_recordingShown;
    QString m_setupProblem; // why the recording's PulseView setup was not written, if it was not
    SaveFileDialog *m_recordDialog = nullptr;
};
