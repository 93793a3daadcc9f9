// Small file helpers the suites share: a file's bytes, a file put in place, and the font file's sample blocks.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

// The whole of the file at `path`; empty when it cannot be read.
QByteArray fileBytes(const QString &path);
// Writes `bytes` as the whole of the file at `path`; the test fails if it cannot.
void putFile(const QString &path, const QByteArray &bytes);

// One block of a font file: "Font <font> " and the data lines, each ending CR LF, and the empty
// line after them.
QByteArray fontBlock(int font, const QList<QByteArray> &dataLines);
// A data line with all seven pixels lit.
inline const QByteArray FullColumnLine = "Data 01111111";
// A store with a pattern no blank or normalised store has: every third pixel lit.
std::string patternFontBits();
