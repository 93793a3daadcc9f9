// The trace part: taking a new command into the trace, and recording to VCD with its line and messages.
#include "ui/virtual_bench/trace_pane.h"

#include "core/board/virtual_board.h"
#include "core/capture/command_capture.h"
#include "ui/common/save_file_dialog.h"
#include "ui/common/wrapped_label.h"
#include "ui/virtual_bench/trace_view.h"
#include "ui/virtual_bench/wrapping_row.h"

#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// "4.2 s", "3 min 07 s", "1 h 02 min": a recording's length.
QString lengthText(int64_t ns)
{
    const int64_t seconds = ns / 1'000'000'000;
    if (seconds < 60)
        return keptTogether(QStringLiteral("%1 s").arg(double(ns) / 1e9, 0, 'f', 1));
    if (seconds < 3600)
        return keptTogether(QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    return keptTogether(
        QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')));
}

// "4.2 s, 1.3 MiB": how long a recording ran and how big its file is.
QString extentText(int64_t ns, uint64_t bytes)
{
    return lengthText(ns) + QStringLiteral(", ") + keptTogether(QLocale::c().formattedDataSize(qint64(bytes), 1));
}

// "1360 writes".
QString writesText(uint64_t writes) { return keptTogether(QStringLiteral("%1 writes").arg(writes)); }
} // namespace

TracePane::TracePane(VirtualBoard &board, QWidget *parent) : QWidget(parent), m_board(board)
{
    setObjectName("trace");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    traceView = new TraceView(this);
    layout->addWidget(traceView);

    // The line beside the buttons where it has room for a few words, else under them.
    auto *record = new WrappingRow;
    cmdRecord = new QPushButton(QStringLiteral("Record…"), this);
    cmdRecord->setObjectName("cmdRecord");
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName("cmdStop");
    cmdStop->setEnabled(false);
    // A recording's file name can be longer than the window is wide: it never widens it.
    lblRecording = new WrappedLabel(QStringLiteral("Records every port write with its time to a VCD file."), this);
    lblRecording->setObjectName("lblRecording");
    lblRecording->setMinimumWidth(lblRecording->fontMetrics().averageCharWidth() * 24);
    cmdReplay = new QPushButton(QStringLiteral("Replay…"), this);
    cmdReplay->setObjectName("cmdReplay");
    cmdReplay->setToolTip(QStringLiteral("Replays a capture (VCD, sigrok session, CSV) into the displays, with a time "
                                         "cursor. A capture file dropped on the window does the same."));
    record->addWidget(cmdRecord);
    record->addWidget(cmdStop);
    record->addWidget(cmdReplay);
    record->addWidget(lblRecording);
    layout->addLayout(record);
    connect(cmdRecord, &QPushButton::clicked, this, &TracePane::cmdRecord_Click);
    connect(cmdStop, &QPushButton::clicked, this, &TracePane::stopRecording);
}

TracePane::~TracePane()
{
    if (isRecording()) {
        m_board.stopRecording();
        m_recorder.finish();
    }
}

void TracePane::showCommand(const CommandCapture &capture, bool blinkHigh)
{
    if (capture.writeCount() == m_shownWrites)
        return;
    m_shownWrites = capture.writeCount();
    // A stream repeats one frame: the same command again needs no new drawing.
    const std::vector<uint8_t> &shown = traceView->values();
    const bool same = shown.size() == capture.size() && capture.before() == traceView->before()
                      && std::equal(shown.begin(), shown.end(), capture.values());
    if (!same)
        traceView->setCommand(capture.values(), capture.size(), capture.before(), capture.overflow(), blinkHigh,
                              m_board.lineMasks());
}

void TracePane::cmdRecord_Click()
{
    // One dialog for the window's life, opened again in the folder last used: Qt's file dialog
    // leaves some 16 KiB behind each time one is made and deleted.
    if (!m_recordDialog) {
        m_recordDialog = new SaveFileDialog(this, QStringLiteral("Record port writes"),
                                            QStringLiteral("Value Change Dump (*.vcd)"), QStringLiteral("vcd"));
        m_recordDialog->setObjectName("recordDialog");
        connect(m_recordDialog, &QFileDialog::fileSelected, this,
                [this](const QString &path) { startRecording(path); });
    }
    m_recordDialog->selectFile(QStringLiteral("bench.vcd"));
    m_recordDialog->open();
}

bool TracePane::startRecording(const QString &path)
{
    stopRecording();
    std::string error, setupProblem;
    // The save dialog asked about the recording's file alone: a PulseView setup beside it that the
    // bench did not write is kept.
    if (!m_board.startRecording(m_recorder, QFile::encodeName(path).toStdString(), &error, true, &setupProblem,
                                false)) {
        tellRecordingProblem(QStringLiteral("Could not start recording: %1.").arg(QString::fromStdString(error)));
        return false;
    }
    m_setupProblem = QString::fromStdString(setupProblem);
    cmdRecord->setEnabled(false);
    cmdStop->setEnabled(true);
    lblRecording->setStyleSheet({});
    m_recordingShown.clear();
    updateRecording();
    emit recordingStarted();
    return true;
}

void TracePane::keepRecording(bool shown)
{
    if (!isRecording())
        return;
    m_board.sampleBlink();
    if (m_recorder.hasFailed())
        stopRecording(); // tells why
    else if (shown)
        updateRecording();
}

void TracePane::updateRecording()
{
    QString text = QStringLiteral("Recording to %1: %2, %3")
                       .arg(QFile::decodeName(m_recorder.path().c_str()),
                            extentText(m_board.clock().nowNs() - m_recorder.startNs(), m_recorder.fileBytes()),
                            writesText(m_recorder.writes()));
    if (!m_setupProblem.isEmpty())
        text += QStringLiteral("; ") + m_setupProblem;
    text += QLatin1Char('.');
    if (text == m_recordingShown)
        return;
    m_recordingShown = text;
    lblRecording->setText(text);
}

void TracePane::stopRecording()
{
    if (!isRecording())
        return;
    m_board.stopRecording();
    const int64_t length = m_board.clock().nowNs() - m_recorder.startNs();
    std::string error;
    const bool saved = m_recorder.finish(&error);
    cmdRecord->setEnabled(true);
    cmdStop->setEnabled(false);
    const QString extent = extentText(length, m_recorder.fileBytes());
    if (!saved) {
        tellRecordingProblem(QStringLiteral("Recording stopped: %1. The file holds the first %2 in full (%3).")
                                 .arg(QString::fromStdString(error), writesText(m_recorder.savedWrites()), extent));
        return;
    }
    QString text = QStringLiteral("Saved %1 (%2) to %3")
                       .arg(writesText(m_recorder.savedWrites()), extent, QFile::decodeName(m_recorder.path().c_str()));
    if (const uint64_t lost = m_recorder.lostWrites())
        text += QStringLiteral("; %1 more were lost: the disk did not keep up with the port").arg(lost);
    if (!m_setupProblem.isEmpty())
        text += QStringLiteral("; ") + m_setupProblem;
    lblRecording->setText(text + QLatin1Char('.'));
    emit recordingStopped();
}

void TracePane::tellRecordingProblem(const QString &text)
{
    lblRecording->setText(text);
    lblRecording->setStyleSheet(QStringLiteral("color: #c00000"));
    emit recordingStopped();
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Virtual Bench"), text, QMessageBox::Ok, this);
    box->setObjectName("recordingFailed");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit problemTold();
}
