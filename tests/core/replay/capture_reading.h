// Test helpers for the capture readers: a capture read whole, from a file or through a pipe, as text.
#pragma once

#include "core/replay/capture_open.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Everything one reader gave, kept for comparing.
struct CaptureRead {
    bool opened = false;
    CaptureProblem openProblem; // when it did not open
    CaptureHeader header;
    std::vector<LevelChange> changes;
    std::optional<CaptureProblem> problem; // what stopped it after the header
    bool stopped = false;
    int64_t lastTime = 0;
    uint64_t unknown = 0, released = 0;

    QStringList channelNames() const;
    // One change a line: "TIME NAME LEVEL", the level as 0, 1, x or z.
    QStringList changeLines() const;
    // The problem (at open or after) as "line N: reason" or "byte N: reason"; empty if none.
    QString problemText() const;
};

// Reads the reader to its end, `span` changes a call.
CaptureRead readAll(CaptureOpening opening, size_t span = 257);
// Opens and reads `path`.
CaptureRead readFile(const QString &path, const CaptureOptions &options = {}, size_t span = 257);
// Writes `bytes` to a file named `name` in a temporary folder, then reads it.
CaptureRead readBytes(const QByteArray &bytes, const QString &name = "capture", const CaptureOptions &options = {});
// Feeds `bytes` into a pipe `piece` bytes at a time from a thread, and reads the pipe's end.
CaptureRead readThroughPipe(const QByteArray &bytes, const QString &nameHint = {}, size_t piece = 4096,
                            const CaptureOptions &options = {});
// "TIME NAME LEVEL" for one change of `header`'s channels.
QString changeLine(const CaptureHeader &header, const LevelChange &c);
