// Test helpers for sigrok sessions: zip archives written entry by entry, and their stated sizes changed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Entries in order, name and bytes; deflated unless `stored`.
using ZipEntries = QList<QPair<QString, QByteArray>>;
// Writes the archive to `path`; false if libzip refused.
bool writeZip(const QString &path, const ZipEntries &entries, bool stored = false);
// The session's usual entries: "version" 2, the metadata text, then `chunks` as given.
ZipEntries session(const QByteArray &metadata, const ZipEntries &chunks);
// Changes the uncompressed size that entry `name` states in both its headers to `size`.
bool patchStatedSize(const QString &path, const QString &name, quint32 size);
