// Reading captures whole for the tests: from files, through pipes, as comparable text.
#include "capture_reading.h"

#include <QFile>
#include <QTemporaryDir>

#include <thread>
#include <unistd.h>

// Turns one capture into a plain record that tests can compare, and that record into text. The
// file and pipe helpers each end in readAll, which drains the opened reader block by block and
// then copies its closing state. A capture that fails to open comes back as a record with its
// problem set, while a failure of the test's own file or pipe setup aborts the run.
QStringList CaptureRead::channelNames() const
{
    QStringList names;
    for (const CaptureChannel &c : header.channels)
        names << QString::fromStdString(c.name);
    return names;
}

QString changeLine(const CaptureHeader &header, const LevelChange &c)
{
    static const char kLevels[] = {'0', '1', 'x', 'z'};
    // A change whose channel index is past the header's list prints "?" as its name, so a bad
    // index shows in the text.
    const QString name =
        c.channel < header.channels.size() ? QString::fromStdString(header.channels[c.channel].name) : "?";
    // The mask keeps the index within the four entries of kLevels.
    return QString("%1 %2 %3").arg(c.time).arg(name).arg(QChar(kLevels[int(c.level) & 3]));
}

QStringList CaptureRead::changeLines() const
{
    QStringList lines;
    for (const LevelChange &c : changes)
        lines << changeLine(header, c);
    return lines;
}

QString CaptureRead::problemText() const
{
    const CaptureProblem *p = !opened ? &openProblem : problem ? &*problem : nullptr;
    if (!p)
        return {};
    const QString reason = QString::fromStdString(p->reason);
    // A line or byte offset of zero counts as not stated, so a problem at byte 0 gives its reason
    // alone.
    if (p->line)
        return QString("line %1: %2").arg(p->line).arg(reason);
    if (p->byteOffset)
        return QString("byte %1: %2").arg(p->byteOffset).arg(reason);
    return reason;
}

CaptureRead readAll(CaptureOpening opening, size_t span)
{
    CaptureRead r;
    if (!opening) {
        r.openProblem = opening.problem;
        return r;
    }
    r.opened = true;
    CaptureReader &reader = *opening.reader;
    r.header = reader.header();
    std::vector<LevelChange> block(span);
    for (;;) {
        // Zero ends the loop for a finished capture and a failed one alike; the problem fetched
        // afterwards tells them apart.
        const size_t n = reader.read(block);
        if (n == 0)
            break;
        r.changes.insert(r.changes.end(), block.begin(), block.begin() + long(n));
    }
    r.problem = reader.problem();
    r.stopped = reader.stopped();
    r.lastTime = reader.lastTime();
    r.unknown = reader.unknownCount();
    r.released = reader.releasedCount();
    return r;
}

CaptureRead readFile(const QString &path, const CaptureOptions &options, size_t span)
{
    return readAll(openCapture(CaptureSource::file(path.toStdString()), {}, options), span);
}

CaptureRead readBytes(const QByteArray &bytes, const QString &name, const CaptureOptions &options)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // Closing flushes QFile's buffer, so the reader finds all the bytes.
    f.close();
    return readFile(path, options);
}

CaptureRead readThroughPipe(const QByteArray &bytes, const QString &nameHint, size_t piece,
                            const CaptureOptions &options)
{
    int fds[2];
    if (::pipe(fds) != 0)
        qFatal("pipe failed");
    // A pipe holds a limited amount, so writing and reading on one thread could block for good.
    std::thread writer([&] {
        for (qsizetype at = 0; at < bytes.size();) {
            // With 10000 bytes and a piece of 4096, the writes ask for at most 4096, 4096 and
            // 1808.
            const ssize_t n = ::write(fds[1], bytes.constData() + at,
                                      size_t(std::min<qsizetype>(qsizetype(piece), bytes.size() - at)));
            // Once the read end is closed, write fails here, provided SIGPIPE is ignored, as main
            // does.
            if (n <= 0)
                break;
            at += n;
        }
        ::close(fds[1]);
    });
    CaptureRead r = readAll(openCapture(CaptureSource::descriptor(fds[0]), nameHint.toStdString(), options));
    // A reader that gave up early leaves the writer blocked on a full pipe: closing frees it.
    ::close(fds[0]);
    // The thread uses this function's locals by reference, so it must end before they go.
    writer.join();
    return r;
}
