// Small file helpers the suites share: a file's bytes, a file put in place, a working folder, and the font file's sample blocks.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <string>

// The whole of the file at `path`; empty when it cannot be read.
QByteArray fileBytes(const QString &path);
// Writes `bytes` as the whole of the file at `path`; the test fails if it cannot.
void putFile(const QString &path, const QByteArray &bytes);

// A suite's working folder: a temporary folder made the current directory (the font file is read
// and written in the current directory: never the source tree), reachable by the ordinary user
// that permission tests run as.
class WorkingFolder
{
public:
    // Makes it the current directory; false when it cannot be made or entered.
    bool enter();
    // Back to the directory current before enter().
    void leave();
    // Current again and emptied for the next test; false when something stays. A link goes,
    // never what it points to (a link to /dev/zero must not change the device).
    bool empty();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_startDir;
};

// One block of a font file: "Font <font> " and the data lines, each ending CR LF, and the empty
// line after them.
QByteArray fontBlock(int font, const QList<QByteArray> &dataLines);
// A data line with all seven pixels lit.
inline const QByteArray FullColumnLine = "Data 01111111";
// A store with a pattern no blank or normalised store has: every third pixel lit.
std::string patternFontBits();
