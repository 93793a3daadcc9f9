// The shared file helpers and font file samples.
#include "support/test_files.h"

#include "core/fonts/font_bits.h"

#include <QFile>
#include <QtTest>

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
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
    for (int i = 0; i < FontLayout::PixelCount; i += 3)
        bits[size_t(i)] = '1';
    return bits;
}
