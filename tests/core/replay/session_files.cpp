// Writing sigrok-layout zip archives for the tests through libzip, and patching their headers.
#include "session_files.h"

#include <QFile>

#include <zip.h>

bool writeZip(const QString &path, const ZipEntries &entries, bool stored)
{
    int error = 0;
    zip_t *z = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto &[name, bytes] : entries) {
        // libzip takes the bytes at close, so they are copied into a buffer it frees.
        void *copy = malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
        memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t *source = zip_source_buffer(z, copy, zip_uint64_t(bytes.size()), 1);
        const zip_int64_t index = source ? zip_file_add(z, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0
            || zip_set_file_compression(z, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0) {
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

ZipEntries session(const QByteArray &metadata, const ZipEntries &chunks)
{
    ZipEntries e{{"version", "2"}, {"metadata", metadata}};
    e += chunks;
    return e;
}

bool patchStatedSize(const QString &path, const QString &name, quint32 size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray z = f.readAll();
    const QByteArray n = name.toUtf8();
    auto put32 = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            z[at + i] = char((v >> (8 * i)) & 0xff);
    };
    auto get16 = [&](qsizetype at) { return quint16(uchar(z[at]) | (uchar(z[at + 1]) << 8)); };
    int patched = 0;
    // Local headers (PK\3\4: size at 22, name at 30) and central ones (PK\1\2: size at 24, name at 46).
    for (qsizetype at = 0; (at = z.indexOf("PK", at)) >= 0 && at + 46 <= z.size(); ++at) {
        if (z[at + 2] == 3 && z[at + 3] == 4 && get16(at + 26) == n.size() && z.mid(at + 30, n.size()) == n) {
            put32(at + 22, size);
            ++patched;
        } else if (z[at + 2] == 1 && z[at + 3] == 2 && get16(at + 28) == n.size() && z.mid(at + 46, n.size()) == n) {
            put32(at + 24, size);
            ++patched;
        }
    }
    f.seek(0);
    return patched == 2 && f.write(z) == z.size();
}
