// Font file format: writer, line reader and the file operations around them.
#include "core/fonts/font_file.h"

#include "core/fonts/font_bits.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

std::string fontFileText(std::string_view fontBits)
{
    std::string out;
    out.reserve(2078);
    for (int font = 0; font < FontLayout::FontCount; ++font) {
        out += "Font ";
        out += std::to_string(font);
        out += " \r\n";
        for (int column = 0; column < FontLayout::Columns; ++column) {
            out += "Data ";
            out += view(columnByte(fontBits, font, column));
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

int16_t fontHeaderNumber(std::string_view line)
{
    std::string chars;
    for (size_t i = 5; i < 7 && i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t')
            chars += line[i];

    size_t i = 0;
    int sign = 1;
    if (i < chars.size() && (chars[i] == '+' || chars[i] == '-'))
        sign = chars[i++] == '-' ? -1 : 1;
    int tenths = 0; // the number times ten; two characters hold at most one decimal
    bool fraction = false;
    for (; i < chars.size(); ++i) {
        const char c = chars[i];
        if (c >= '0' && c <= '9') {
            if (fraction) {
                tenths += c - '0';
                break; // no room for a second decimal
            }
            tenths = tenths * 10 + (c - '0') * 10;
        } else if (c == '.' && !fraction) {
            fraction = true;
        } else {
            break;
        }
    }
    int whole = tenths / 10;
    const int rest = tenths % 10;
    if (rest > 5 || (rest == 5 && whole % 2 == 1))
        ++whole;
    return int16_t(sign * whole);
}

void FontFileReader::feed(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '\n' && m_afterCr) { // the LF of a CR LF
            m_afterCr = false;
            ++i;
            continue;
        }
        m_afterCr = false;
        if (c == '\r' || c == '\n') {
            handleLine({m_line, m_lineLength});
            m_lineLength = 0;
            m_afterCr = c == '\r';
            ++i;
            continue;
        }
        // Keep what the rules can use and skip the rest of the line in one step.
        size_t end = i;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const size_t take = std::min(end - i, UsefulLineLength - m_lineLength);
        std::copy_n(bytes.data() + i, take, m_line + m_lineLength);
        m_lineLength += take;
        i = end;
    }
}

void FontFileReader::finish()
{
    if (m_lineLength > 0)
        handleLine({m_line, m_lineLength});
    m_lineLength = 0;
    m_afterCr = false;
}

void FontFileReader::handleLine(std::string_view line)
{
    if (BlockValid && line.starts_with("Data 0")) {
        const std::string_view pixels = line.substr(6, FontLayout::Rows);
        const size_t start = size_t(FontLayout::columnStart(BlockFont, BlockColumn));
        if (start + pixels.size() <= m_bits.size())
            std::copy(pixels.begin(), pixels.end(), m_bits.begin() + ptrdiff_t(start));
        if (++BlockColumn > FontLayout::Columns - 1)
            BlockValid = false;
    } else if (line.starts_with("Font")) {
        BlockFont = fontHeaderNumber(line);
        BlockColumn = 0;
        BlockValid = BlockFont >= 0 && BlockFont < FontLayout::FontCount;
    }
}

void applyFontFileText(std::string_view bytes, std::string &fontBits)
{
    FontFileReader reader(fontBits);
    reader.feed(bytes);
    reader.finish();
}

namespace
{
FontFileResult failure(const QString &path, const QString &reason)
{
    return {false, QFileInfo(path).absoluteFilePath().toStdString(), reason.toStdString()};
}
} // namespace

FontFileResult writeFontFile(const std::string &path, std::string_view fontBits)
{
    const QString name = QString::fromStdString(path);
    QSaveFile file(name);
    // Unbuffered: a short write (disk full, file size limit) shows here, at the write. Through the
    // buffer it would surface only as a short flush, which QSaveFile does not count as an error
    // and would commit a truncated file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(name, file.errorString());
    const std::string text = fontFileText(fontBits);
    qint64 written = 0;
    while (written < qint64(text.size())) {
        // After a short write the next one fails with the system's reason.
        const qint64 n = file.write(text.data() + written, qint64(text.size()) - written);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return failure(name, reason);
        }
        written += n;
    }
    if (file.size() != qint64(text.size())) {
        file.cancelWriting();
        return failure(
            name,
            QStringLiteral("the new file came out %1 bytes long instead of %2").arg(file.size()).arg(text.size()));
    }
    if (!file.commit())
        return failure(name, file.errorString());
    return {};
}

FontFileResult readFontFile(const std::string &path, std::string &fontBits)
{
    const QString name = QString::fromStdString(path);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return failure(name, file.errorString());
    // Apply to a copy: a read that fails part-way changes nothing.
    std::string updated = fontBits;
    FontFileReader reader(updated);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            return failure(name, file.errorString());
        if (n == 0)
            break;
        reader.feed({buffer, size_t(n)});
    }
    reader.finish();
    fontBits = std::move(updated);
    return {};
}
