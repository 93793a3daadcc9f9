// The shared file helpers, the working folder and font file samples.
#include "support/test_files.h"

#include "core/fonts/font_bits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // An empty file and an unreadable one give the same result, so a test that must tell them
    // apart has to check that the file exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed check here returns from this helper only: the test is marked as failed, but its
    // caller carries on.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

bool WorkingFolder::enter()
{
    // A temporary folder is made for its owner alone. Others get read and enter rights but no
    // write right, so the ordinary user can reach files here yet not create any beside them.
    if (!m_dir.isValid()
        || !QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadOther | QFile::ExeOther))
        return false;
    m_startDir = QDir::currentPath();
    return QDir::setCurrent(m_dir.path());
}

void WorkingFolder::leave() { QDir::setCurrent(m_startDir); }

bool WorkingFolder::empty()
{
    QDir::setCurrent(m_dir.path());
    // Hidden and System are needed to list dot files, broken links and special files, which would
    // otherwise stay for the next test.
    const auto all = QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System;
    for (const QFileInfo &entry : QDir(m_dir.path()).entryInfoList(all)) {
        // Links are dealt with first because setPermissions and isDir both follow them and would
        // act on the target.
        if (entry.isSymLink()) {
            if (!QFile::remove(entry.filePath()))
                return false;
            continue;
        }
        // A test may have taken the rights away; a folder must be readable, writable and enterable
        // again before its contents can be removed.
        QFile::setPermissions(entry.filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
    }
    return true;
}

QByteArray fontBlock(int font, const QList<QByteArray> &dataLines)
{
    QByteArray b = "Font " + QByteArray::number(font) + " \r\n";
    for (const QByteArray &line : dataLines)
        b += line + "\r\n";
    return b + "\r\n";
}

std::string patternFontBits()
{
    std::string bits(FontLayout::PixelCount, '0');
    // The store begins "100100", with positions 0, 3, 6 and so on lit.
    for (int i = 0; i < FontLayout::PixelCount; i += 3)
        bits[size_t(i)] = '1';
    return bits;
}
