// Font file format: writer, line reader and the file operations around them.
#include "core/fonts/font_file.h"

#include "core/files/file_kind.h"
#include "core/files/safe_replace.h"

#include "core/fonts/font_bits.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string fontFileText(std::string_view fontBits)
{
    std::string out;
    out.reserve(FontFileSize);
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

std::string_view FontFileReader::skipByteOrderMark(std::string_view bytes)
{
    while (!m_pastMark && !bytes.empty()) {
        if (bytes.front() == ByteOrderMark[m_markLength]) {
            bytes.remove_prefix(1);
            m_pastMark = ++m_markLength == ByteOrderMark.size();
        } else {
            // Not a mark after all: the bytes that looked like one begin the first line.
            std::copy_n(ByteOrderMark.data(), m_markLength, m_line);
            m_lineLength = m_markLength;
            m_pastMark = true;
        }
    }
    return bytes;
}

void FontFileReader::feed(std::string_view bytes)
{
    bytes = skipByteOrderMark(bytes);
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
    if (!m_pastMark) { // the file ended inside what could have been a mark
        std::copy_n(ByteOrderMark.data(), m_markLength, m_line);
        m_lineLength = m_markLength;
        m_pastMark = true;
    }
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
        ++m_columnsRead;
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
// The absolute path for messages. A deleted current folder has no path any more, but the kernel
// still names the one it had.
std::string absolutePath(const std::string &path)
{
    const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    if (QFileInfo(absolute).isAbsolute())
        return absolute.toStdString();
    char cwd[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/cwd", cwd, sizeof cwd - 1);
    if (n <= 0)
        return path;
    std::string folder(cwd, size_t(n));
    if (const std::string deleted = " (deleted)"; folder.ends_with(deleted))
        folder.resize(folder.size() - deleted.size());
    return folder + "/" + path;
}

FontFileResult failure(const std::string &path, const std::string &reason,
                       FontFileResult::Left left = FontFileResult::Left::NoFile, size_t bytesWritten = 0,
                       const std::string &restoreReason = {})
{
    return {false, absolutePath(path), reason, left, bytesWritten, restoreReason};
}

std::string systemReason(int error) { return std::generic_category().message(error); }

// Closes a descriptor when the read returns, however it returns.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

FontFileResult writeFontFile(const std::string &path, std::string_view fontBits, const InPlaceCalls &calls)
{
    SafeReplaceOptions options;
    options.inPlaceCalls = &calls;
    const SafeReplaceResult written = replaceFileSafely(path, fontFileText(fontBits), options);
    if (written.ok)
        return {};
    return failure(path, written.reason, written.left, written.bytesWritten, written.restoreReason);
}

FontFileResult readFontFile(const std::string &path, std::string &fontBits, const std::atomic<bool> *stop)
{
    // Without blocking: opening a named pipe would wait for a writer. Checked before any read: a
    // pipe, /dev/zero or a terminal could keep the read going forever.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        const int error = errno;
        const auto folder = error == ENOENT ? missingFolderReason(path) : std::nullopt;
        return failure(path, folder ? *folder : systemReason(error));
    }
    struct stat st = {};
    if (::fstat(file.fd, &st) != 0)
        return failure(path, systemReason(errno));
    if (!S_ISREG(st.st_mode))
        return failure(path, notRegularFileReason(st.st_mode));
    // Apply to a copy: a read that fails part-way changes nothing.
    std::string updated = fontBits;
    FontFileReader reader(updated);
    char buffer[64 * 1024];
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return failure(path, systemReason(EINTR));
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(path, systemReason(errno));
        if (n == 0)
            break;
        reader.feed({buffer, size_t(n)});
    }
    reader.finish();
    fontBits = std::move(updated);
    FontFileResult result;
    result.columnsRead = reader.columnsRead();
    return result;
}
