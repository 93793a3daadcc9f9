// Reading a capture file for the replay off the window's thread: its progress, Cancel, and what it read.
#pragma once

#include "core/replay/capture_load.h"
#include "core/replay/channel_mapping.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

// What one reading asks for: the file, and the mapping to replay it with — the lines chosen, or
// those remembered for the file (the rest guessed), or, with neither, the lines guessed.
struct ReplayReadRequest {
    QString path;
    std::optional<ChannelMapping> chosen;
    std::vector<CaptureChannel> chosenFor; // the channels `chosen` indexes: the file must still have them
    MappingRequest remembered;
    int chainLength = 0, busSize = 0; // 0: from the frames
    uint64_t sampleRateHz = 0; // for a capture that names no rate (0: the capture's own)
};

// What one reading found.
struct ReplayRead {
    QString path;
    QString problem; // why nothing could be read (the file, its format, its header), in the window's words
    CaptureLoad load; // the channels counted, and the replay with the mapping that could serve
    ChannelMapping initial; // the lines to show first: chosen, remembered or guessed (some may be missing)
    QString mappingNote; // where `initial` came from, or why the lines remembered were not taken
    // The capture names no sample rate: read with the one asked for, or, with none, only its
    // channels counted, for the mapping dialog to ask for one.
    bool rateNeeded = false;
    uint64_t sampleRateHz = 0; // as asked
};

// One reading at a time, on a thread of its own: the window keeps repainting and answering while
// it reads. cancel() (and a new start, and the end of this object) stops it between two blocks of
// changes, at once for any size of file; a cancelled reading tells nothing.
class ReplayReading : public QObject
{
    Q_OBJECT
public:
    static constexpr int ProgressMs = 50;

    explicit ReplayReading(QObject *parent = nullptr);
    ~ReplayReading() override;

    void start(ReplayReadRequest request);
    void cancel();
    bool isReading() const { return m_reading; }
    // How much of the file has been read, in permille.
    int progress() const;

signals:
    void progressed(int permille);
    void finished(std::shared_ptr<ReplayRead> read);

private:
    void stopThread();
    static void run(const ReplayReadRequest &request, ReplayRead &out, const std::atomic<bool> &cancel,
                    std::atomic<uint64_t> &position, std::atomic<uint64_t> &size);

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<uint64_t> m_position{0}, m_size{0};
    bool m_reading = false;
    uint64_t m_generation = 0; // a finished reading that was cancelled meanwhile is not told
    QTimer m_progressTimer;
};
