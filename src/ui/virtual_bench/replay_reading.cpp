// The replay's reading thread: the file opened as a regular file, the mapping resolved, the capture loaded, the result handed back.
#include "ui/virtual_bench/replay_reading.h"

#include "core/replay/capture_open.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <unistd.h>

namespace
{
QString problemText(const QString &name, const CaptureProblem &p)
{
    QString where = name;
    if (p.line)
        where += QStringLiteral(", line %1").arg(p.line);
    else if (p.byteOffset)
        where += QStringLiteral(", byte %1").arg(p.byteOffset);
    return where + QStringLiteral(": ") + QString::fromStdString(p.reason);
}

// Same names in the same order. The order counts because a mapping holds channel indexes, not
// names.
bool sameChannels(const std::vector<CaptureChannel> &a, const std::vector<CaptureChannel> &b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) { return x.name == y.name; });
}
} // namespace

ReplayReading::ReplayReading(QObject *parent) : QObject(parent)
{
    m_progressTimer.setInterval(ProgressMs);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { emit progressed(progress()); });
}

// The thread uses this object's members, so it has to be joined before they go.
ReplayReading::~ReplayReading() { stopThread(); }

// With 1,000,000 of 4,000,000 bytes read this gives 250. A size of 0, before the file is open or
// for an empty one, gives 0 instead of a division by zero, and the result is held to 1000.
int ReplayReading::progress() const
{
    const uint64_t size = m_size.load(), at = m_position.load();
    return size ? int(std::min<uint64_t>(1000, at * 1000 / size)) : 0;
}

void ReplayReading::stopThread()
{
    m_cancel = true;
    // The reader stops between two blocks of changes: this waits for one block at most.
    if (m_thread.joinable())
        m_thread.join();
    // Cleared only after the join, so the old reader cannot miss the request, and the next one
    // does not start out cancelled.
    m_cancel = false;
}

// Waits for the thread to end before it returns. Without a reading it does nothing.
void ReplayReading::cancel()
{
    if (!m_reading)
        return;
    stopThread();
    m_reading = false;
    // The thread may have queued its result just before it was stopped; the new number makes that
    // call drop it.
    ++m_generation;
    m_progressTimer.stop();
}

void ReplayReading::start(ReplayReadRequest request)
{
    // cancel() does nothing when no reading is on, so stopThread() follows: assigning to a
    // std::thread that is still joinable would end the program.
    cancel();
    stopThread();
    m_position = 0;
    m_size = 0;
    m_reading = true;
    const uint64_t generation = ++m_generation;
    m_progressTimer.start();
    // The request is moved into the thread, which shares only the atomics with this object. The
    // other members are touched on the object's own thread.
    m_thread = std::thread([this, request = std::move(request), generation] {
        auto read = std::make_shared<ReplayRead>();
        run(request, *read, m_cancel, m_position, m_size);
        // Queued, so the result is handled on this object's thread and the signals are sent from
        // there. The shared pointer keeps the result alive until then.
        QMetaObject::invokeMethod(
            this,
            [this, read, generation] {
                // If reading 1 is cancelled the number becomes 2, and a new start makes it 3: a
                // late call from reading 1 no longer matches and leaves the new one alone.
                if (generation != m_generation || !m_reading)
                    return;
                if (m_thread.joinable())
                    m_thread.join();
                // Cleared before the signals, so a slot of finished() may start the next reading
                // at once.
                m_reading = false;
                m_progressTimer.stop();
                if (read->load.cancelled)
                    return;
                // The timer may not have fired since the last block, so the end of the bar is told
                // here.
                emit progressed(1000);
                emit finished(read);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the reading thread and touches only its arguments. It returns early when the file cannot
// be opened or its channels are not those mapped, with the reason in `out.problem`.
void ReplayReading::run(const ReplayReadRequest &request, ReplayRead &out, const std::atomic<bool> &cancel,
                        std::atomic<uint64_t> &position, std::atomic<uint64_t> &size)
{
    out.path = request.path;
    const QString name = QFileInfo(request.path).fileName();
    const std::string path = QFile::encodeName(request.path).toStdString();
    const CaptureFile file(path);
    if (!file.isOpen()) {
        out.problem = QStringLiteral("Could not read %1: %2.").arg(name, QString::fromStdString(file.problem()));
        return;
    }
    size = file.size();
    CaptureOptions options;
    options.stop = &cancel;
    CaptureOpening opening = openCapture(CaptureSource::descriptor(file.fd()), path, options);
    // A capture that names no rate is read at the rate asked for; with none asked for, at a
    // stand-in rate and its channels only counted, so the mapping dialog can list them and ask.
    bool countOnly = false;
    if (!opening && opening.problem.needsSampleRate && !cancel) {
        out.rateNeeded = true;
        out.sampleRateHz = request.sampleRateHz;
        // Without a rate to read at, the times would mean nothing, so no replay is made, even
        // where the lines serve.
        countOnly = request.sampleRateHz == 0;
        options.sampleRateHz = countOnly ? 1'000'000 : request.sampleRateHz;
        // The first attempt may have moved the descriptor's offset, so the second starts from the
        // top again. If that fails, the first attempt's problem is the one told.
        if (::lseek(file.fd(), 0, SEEK_SET) == 0)
            opening = openCapture(CaptureSource::descriptor(file.fd()), path, options);
    }
    if (!opening) {
        // A stop during the opening also ends here; the mark keeps it from being told as a file
        // that could not be read.
        if (cancel)
            out.load.cancelled = true;
        out.problem = QStringLiteral("Could not read %1.").arg(problemText(name, opening.problem));
        return;
    }
    const std::vector<CaptureChannel> &channels = opening.reader->header().channels;

    // The lines to replay with: as chosen, else as remembered (the rest guessed), else guessed.
    ReplaySettings settings;
    settings.chainLength = request.chainLength;
    settings.busSize = request.busSize;
    bool serves = false;
    if (request.chosen) {
        // The chosen mapping holds indexes into the channels it was made for; on other channels it
        // would replay the wrong lines without a word.
        if (!sameChannels(channels, request.chosenFor)) {
            out.problem = QStringLiteral("%1 has changed since it was read: its channels are not those mapped. "
                                         "Open it again with Replay….")
                              .arg(name);
            return;
        }
        out.initial = settings.mapping = *request.chosen;
        serves = true;
    } else {
        if (request.remembered.any()) {
            const MappingOutcome remembered = resolveMapping(request.remembered, channels);
            if (remembered.ok) {
                out.initial = settings.mapping = remembered.mapping;
                out.mappingNote = QStringLiteral("The lines chosen the last time this file was replayed.");
                serves = true;
            } else {
                out.mappingNote = QStringLiteral("The lines chosen the last time no longer fit this file (%1); "
                                                 "they are guessed from the channels' names instead.")
                                      .arg(QString::fromStdString(remembered.error));
                // The sizes came with the lines that no longer fit, so they go back to being taken
                // from the frames.
                settings.chainLength = settings.busSize = 0;
            }
        }
        if (!serves) {
            const MappingOutcome guessed = resolveMapping({}, channels);
            // Kept even when the guess is incomplete, so the dialog can start with the lines that
            // were found.
            out.initial = guessed.mapping;
            serves = guessed.ok;
            if (serves) {
                settings.mapping = guessed.mapping;
                if (out.mappingNote.isEmpty())
                    out.mappingNote = QStringLiteral("Guessed from the channels' names.");
            } else {
                // Added after the reason the remembered lines were refused, if there is one, so
                // both are told.
                out.mappingNote += (out.mappingNote.isEmpty() ? QString() : QStringLiteral(" "))
                                   + QStringLiteral("The lines could not all be guessed: choose them.");
            }
        }
    }
    // Without settings the channels are counted but nothing is replayed. The callback passes the
    // file's position on to progress() as the loading goes.
    out.load = loadCapture(*opening.reader, serves && !countOnly ? &settings : nullptr, cancel,
                           [&] { position = file.position(); });
    position = size.load();
}
