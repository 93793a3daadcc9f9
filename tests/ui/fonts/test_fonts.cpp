// The font store layout, the font file, the upload sequence and the designer window.
#include "core/bus/bus_state.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"
#include "core/fonts/font_upload.h"
#include "support/fake_file_writes.h"
#include "support/file_size_limit.h"
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/forms.h"
#include "ui/common/process_setup.h"
#include "ui/common/ui_fonts.h"
#include "ui/fonts/soft_fonts.h"
#include "ui/help/font_instruct.h"
#include "words/file_words.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <grp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The name is relative, so it resolves in the current directory, which initTestCase() and init()
// make the temporary folder before a test uses it.
const QString kFile = QStringLiteral("KLD7140-1_fonts.txt");
// The designer must report red for a '1' in the store and grey for a '0'.
const QColor kRed(255, 0, 0), kGrey(0x80, 0x80, 0x80);

// A file that cannot be opened gives an empty array, just as an empty file does, so a comparison
// tells the two apart only when the expected bytes are not empty.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check returns from this helper only: the test is marked as failed, but the caller runs
// on unless it asks QTest::currentTestFailed().
void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

bool runningAsRoot() { return ::geteuid() == 0; }

// The user that permission tests run as when the tests run as root: nobody.
constexpr uid_t kOrdinaryUser = 65534;

// Hands a file or folder to the ordinary user, so that user may write it (as root only).
bool giveToOrdinaryUser(const QString &path)
{
    return !runningAsRoot() || ::lchown(QFile::encodeName(path).constData(), kOrdinaryUser, kOrdinaryUser) == 0;
}

// Runs a file operation with an ordinary user's permissions: as root, who passes every permission
// check, in a child process that has given root up; otherwise right here. Empty if the child
// could not run it.
std::optional<FontFileResult> asOrdinaryUser(const std::function<FontFileResult()> &operation)
{
    if (!runningAsRoot())
        return operation();
    // The child works on a copy of this process's memory, so nothing it assigns is seen here. The
    // pipe is the way back for the result.
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    // If fork() fails, child is -1 and the code below still ends: the write end is closed, the
    // read meets the end of the file at once, and the child < 0 test gives the empty result.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The order matters: groups and group id go first, because after setuid() the process no
        // longer has the right to change them. Leaving out setgroups() would keep root's
        // supplementary groups and with them access an ordinary user lacks.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0)
            ::_exit(2);
        const FontFileResult r = operation();
        // Six fields joined by NUL, which a path cannot contain. The enum travels as its number.
        // _exit() leaves without running exit handlers or flushing the output buffers copied from
        // the parent, which would print the parent's pending text twice.
        const std::string out = std::string(r.ok ? "1" : "0") + '\0' + std::to_string(int(r.left)) + '\0'
                                + std::to_string(r.bytesWritten) + '\0' + r.path + '\0' + r.reason + '\0'
                                + r.restoreReason;
        ::_exit(::write(fds[1], out.data(), out.size()) == ssize_t(out.size()) ? 0 : 3);
    }
    ::close(fds[1]);
    // Read to the end before waiting: a child blocked on a full pipe would not exit, and waitpid()
    // would then wait for good. The end is only seen because the parent has closed its own copy of
    // the write end.
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    // Exit code 2 means the privileges could not be dropped and 3 that the result was not written
    // whole. Both, like death by a signal, count as "could not run" and are kept apart from a file
    // operation that ran and failed.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const QList<QByteArray> fields = got.split('\0');
    if (fields.size() != 6)
        return std::nullopt;
    // The struct's members stand in another order than the fields were sent in, hence the indexes
    // 0, 3, 4, 1, 2, 5. A change to the sent order or to FontFileResult has to be made in both
    // places.
    return FontFileResult{fields[0] == "1",
                          fields[3].toStdString(),
                          fields[4].toStdString(),
                          FontFileResult::Left(fields[1].toInt()),
                          size_t(fields[2].toULongLong()),
                          fields[5].toStdString()};
}

// lstat() looks at a link itself, so a link to /dev/zero gives S_IFLNK and not the device's type.
// The result is 0 when nothing can be found at the path, which the write tests use as "no file".
mode_t fileType(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A store with a pattern that no blank or normalised store has.
std::string patternBits()
{
    // Every third pixel is lit, 280 of the 840. As a column has seven rows, the pattern shifts
    // from column to column: rows 0, 3 and 6 in the first, rows 2 and 5 in the second. A swapped
    // or shifted column therefore shows.
    std::string bits(FontLayout::PixelCount, '0');
    for (int i = 0; i < FontLayout::PixelCount; i += 3)
        bits[size_t(i)] = '1';
    return bits;
}

// The store after reading `file` into 840 'x' characters, so every replaced character shows.
std::string readIntoMarked(const QByteArray &file)
{
    // The view is given its length, so NUL bytes in the file reach the reader instead of ending
    // the text.
    std::string bits(FontLayout::PixelCount, 'x');
    applyFontFileText(std::string_view(file.constData(), size_t(file.size())), bits);
    return bits;
}

// The columns carry no number in the file: the first data line is column 0, the next column 1.
// Fewer or more than five lines can be given to test short and long blocks.
QByteArray block(int font, const QList<QByteArray> &dataLines)
{
    QByteArray b = "Font " + QByteArray::number(font) + " \r\n";
    for (const QByteArray &line : dataLines)
        b += line + "\r\n";
    return b + "\r\n";
}
// The 0 after "Data " stands before the seven pixel characters, so this line lights a whole
// column. It has no line end; block() or the test adds one.
const QByteArray kOnes = "Data 01111111";
} // namespace

class TestFonts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_startDir;
    FreshBus bus; // the simulated port only, the panel's start values

    // Font file messages the designer has open.
    static QList<QMessageBox *> messages(const SoftFonts &d)
    {
        return d.findChildren<QMessageBox *>("fontFileMessage");
    }
    // Two things are checked per pixel: the store holds only '0' or '1', so it has been
    // normalised, and the cell's colour agrees with it. A test that lets an odd character through
    // fails on the first check, with the pixel's index as the message.
    void verifyGridMatchesStore(const SoftFonts &d)
    {
        const std::string &bits = bus().state().FontBits;
        QCOMPARE(bits.size(), size_t(FontLayout::PixelCount));
        for (int i = 0; i < FontLayout::PixelCount; ++i) {
            QVERIFY2(bits[size_t(i)] == '0' || bits[size_t(i)] == '1', qPrintable(QString::number(i)));
            QCOMPARE(d.pixelColor(i), bits[size_t(i)] == '1' ? kRed : kGrey);
        }
    }
    // The press and release go to the widget that draws the pixel, at the cell's centre in that
    // widget's own coordinates, so the test takes the same path as a user's click.
    static void clickPixel(SoftFonts &d, int index)
    {
        QTest::mouseClick(d.pixelWidget(index), Qt::LeftButton, {}, d.pixelCenter(index));
    }
    // A folder "own" holding the font file `path` with `content` and a hard link to it, both the
    // ordinary user's; the folder takes no new file unless `writable`.
    static void prepareOwnFolder(const QString &path, const QString &link, const QByteArray &content, bool writable)
    {
        QVERIFY(QDir().mkdir("own"));
        putFile(path, content);
        // The second name shares the file's inode. Reading it after a write tells the two ways of
        // writing apart: it shows the new bytes after a rewrite in place and the old ones after a
        // replacement.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        QVERIFY(giveToOrdinaryUser("own"));
        QVERIFY(giveToOrdinaryUser(path));
        // Write permission is taken from the folder last, since creating the file and the link
        // both need it. Read and execute stay, so the file can still be reached and the folder
        // listed.
        if (!writable)
            QVERIFY(QFile::setPermissions("own", QFile::ReadOwner | QFile::ExeOwner));
    }

private slots:
    void initTestCase()
    {
        registerFontSubstitutes();
        // As the program does first: a file-size limit is then an error, not the end.
        setUpProcess();
        // A failure in initTestCase() stops the test functions from running, so none of them can
        // write outside the temporary folder when it could not be made.
        QVERIFY(m_dir.isValid());
        // Reachable by the ordinary user that permission tests run as.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ReadOther | QFile::ExeOther));
        // Kept for cleanupTestCase(), which leaves the temporary folder before QTemporaryDir
        // removes it.
        m_startDir = QDir::currentPath();
        // The designer reads and writes in the current directory: never the source tree.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_startDir); }
    // QTest calls this before each data row as well as before each test function, so every row
    // starts with a new bus and an empty folder whatever the row before left behind.
    void init()
    {
        startFreshForms();
        bus.renew();
        QDir here(m_dir.path());
        // Needed again here, because a test that stops half-way may leave the process in another
        // folder, even a deleted one, and relative paths would then fail in the next test.
        QDir::setCurrent(m_dir.path());
        // QDir::System is what lists named pipes, links to devices and broken links. Without it
        // they would stay behind, and the next mkdir() or mkfifo() at the same name would fail.
        const auto all = QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System;
        for (const QFileInfo &entry : here.entryInfoList(all)) {
            // A link goes, never what it points to (a link to /dev/zero must not change the device).
            if (entry.isSymLink()) {
                QVERIFY(QFile::remove(entry.filePath()));
                continue;
            }
            // Permissions come back first: a folder without write permission does not let its
            // entries be removed, so "own" and "ro" would survive when the tests do not run as
            // root.
            QFile::setPermissions(entry.filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
        }
    }

    // --- store layout ---

    void layout_data()
    {
        // The index is font * 35 + column * 7 + row, with row 0 at the bottom. Font 1, column 2,
        // row 6 gives 35 + 14 + 6 = 55, and the last pixel gives 805 + 28 + 6 = 839.
        QTest::addColumn<int>("font");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("index");
        QTest::newRow("font 0 bottom-left") << 0 << 0 << 0 << 0;
        QTest::newRow("font 0 top-left") << 0 << 0 << 6 << 6;
        QTest::newRow("font 0 second column bottom") << 0 << 1 << 0 << 7;
        QTest::newRow("font 1 third column top") << 1 << 2 << 6 << 55;
        QTest::newRow("font 23 top-right") << 23 << 4 << 6 << 839;
    }
    void layout()
    {
        QFETCH(int, font);
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(int, index);
        // The index is computed one way and then taken apart again, so pixelIndex() and its three
        // inverses are held to the same layout.
        QCOMPARE(FontLayout::pixelIndex(font, column, row), index);
        QCOMPARE(FontLayout::fontOf(index), font);
        QCOMPARE(FontLayout::columnOf(index), column);
        QCOMPARE(FontLayout::rowOf(index), row);
        // The blank store holds spaces, so the one pixel set is the only '1' in the column and its
        // neighbours still show as spaces, not as '0'.
        std::string bits = blankFontBits();
        setPixel(bits, index, true);
        std::string expected = "0       "; // bit 7, then the column's seven characters bottom first
        // The leading '0' takes the first place, so row 0 lands on the second character and row 6
        // on the last.
        expected[size_t(row) + 1] = '1';
        QCOMPARE(std::string(view(columnByte(bits, font, column))), expected);
    }

    // --- font file ---

    void writerFormat()
    {
        std::string bits(FontLayout::PixelCount, '0');
        for (int row = 0; row < 7; ++row) // font 1: an upside-down T
            setPixel(bits, FontLayout::pixelIndex(1, 2, row), true);
        for (int column = 0; column < 5; ++column)
            setPixel(bits, FontLayout::pixelIndex(1, column, 0), true);
        const QByteArray text = QByteArray::fromStdString(fontFileText(bits));
        QCOMPARE(text.size(), 2078);
        // Seven lines a font, 24 fonts. Equal counts of CR, LF and the pair prove that no line end
        // stands alone.
        QCOMPARE(text.count("\r\n"), 168);
        QCOMPARE(text.count('\n'), 168);
        QCOMPARE(text.count('\r'), 168);
        QVERIFY(text.endsWith("Data 00000000\r\n\r\n"));
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.first(), QByteArray("Font 0 \r"));
        QCOMPARE(lines.mid(7, 7), (QList<QByteArray>{"Font 1 \r", "Data 01000000\r", "Data 01000000\r",
                                                     "Data 01111111\r", "Data 01000000\r", "Data 01000000\r", "\r"}));
        QCOMPARE(lines.at(9 * 7), QByteArray("Font 9 \r"));
        QCOMPARE(lines.at(23 * 7), QByteArray("Font 23 \r"));
    }

    void headerNumber_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("number");
        QTest::newRow("7") << QByteArray("Font 7 ") << 7;
        QTest::newRow("12") << QByteArray("Font 12 ") << 12;
        // The number is read from the two characters after "Font ", so a third digit is dropped
        // and 123 becomes 12.
        QTest::newRow("123 reads two places") << QByteArray("Font 123") << 12;
        QTest::newRow("-1") << QByteArray("Font -1") << -1;
        QTest::newRow("+3") << QByteArray("Font +3") << 3;
        QTest::newRow("letter") << QByteArray("Font x") << 0;
        QTest::newRow("digit then letter") << QByteArray("Font 9x") << 9;
        QTest::newRow("blank inside") << QByteArray("Font  9") << 9;
        // Nothing stands at the place where the number is read, so the result is 0, as it is for
        // text that is no number.
        QTest::newRow("too short") << QByteArray("Font5") << 0;
        // A fraction is rounded, with a half going to the even neighbour: .5 gives 0 and .6 gives
        // 1.
        QTest::newRow("half rounds to even") << QByteArray("Font .5") << 0;
        QTest::newRow(".6 rounds up") << QByteArray("Font .6") << 1;
        QTest::newRow("radix prefix") << QByteArray("Font &H1") << 0;
    }
    void headerNumber()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, number);
        QCOMPARE(int(fontHeaderNumber(line.toStdString())), number);
    }

    // Each row: a file, and the columns it changes ("font column characters") in a store of 'x'.
    void readerRules_data()
    {
        // Columns not named in a row must keep their 'x', so each row also proves what the reader
        // leaves alone. The three parts are separated by blanks, so the characters themselves may
        // not contain one.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("changed");
        const QString ones = "1111111";
        QTest::newRow("font 5 only") << block(5, {kOnes, kOnes, kOnes, kOnes, kOnes})
                                     << QStringList{"5 0 " + ones, "5 1 " + ones, "5 2 " + ones, "5 3 " + ones,
                                                    "5 4 " + ones};
        QTest::newRow("three data lines")
            << block(2, {kOnes, kOnes, kOnes}) << QStringList{"2 0 " + ones, "2 1 " + ones, "2 2 " + ones};
        // The sixth data line holds zeros, so it would show if it overwrote a column of this font
        // or ran on into the first column of font 3.
        QTest::newRow("six data lines") << block(2, {kOnes, kOnes, kOnes, kOnes, kOnes, "Data 00000000"})
                                        << QStringList{"2 0 " + ones, "2 1 " + ones, "2 2 " + ones, "2 3 " + ones,
                                                       "2 4 " + ones};
        QTest::newRow("data before the first header")
            << QByteArray("Data 01111111\r\nData 01111111\r\n") << QStringList{};
        // Fonts run from 0 to 23. A header outside that range is still a header, but the data
        // lines after it go nowhere.
        QTest::newRow("font 24") << block(24, {kOnes, kOnes}) << QStringList{};
        QTest::newRow("font -1") << block(-1, {kOnes, kOnes}) << QStringList{};
        // A short line writes just the characters it has: 101 goes to rows 0 to 2 and the four
        // rows above keep what they held.
        QTest::newRow("Data 0101") << block(4, {"Data 0101"}) << QStringList{"4 0 101xxxx"};
        // The reader copies characters as they are, even an 'x'. Turning them into '0' is left to
        // the designer, as designerReadRepaints() shows.
        QTest::newRow("Data 01x11111") << block(4, {"Data 01x11111"}) << QStringList{"4 0 1x11111"};
        // A line with no pixel characters still counts as a column: column 0 is left as it was and
        // the next line goes to column 1.
        QTest::newRow("empty data line") << block(4, {"Data 0", kOnes}) << QStringList{"4 1 " + ones};
        // Here the first line is not taken as data at all, so it uses up no column and the next
        // line fills column 0.
        QTest::newRow("Data 1 is not a column") << block(4, {"Data 11111111", kOnes}) << QStringList{"4 0 " + ones};
        QTest::newRow("lower-case keywords") << QByteArray("font 3\r\ndata 01111111\r\n") << QStringList{};
        QTest::newRow("leading blank") << QByteArray(" Font 3\r\nData 01111111\r\n") << QStringList{};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("Font 123 is font 12") << QByteArray("Font 123\r\nData 01111111") << QStringList{"12 0 " + ones};
        // A line is a header as soon as it starts with "Font". With no character in the number's
        // place, this one selects font 0.
        QTest::newRow("Fonts is font 0") << QByteArray("Fonts\r\nData 01111111") << QStringList{"0 0 " + ones};
        QTest::newRow("Font5 is font 0") << QByteArray("Font5\r\nData 01111111") << QStringList{"0 0 " + ones};
        // The second block starts again at column 0 and has one line, so it replaces that column
        // only; column 1 stays as the first block left it.
        QTest::newRow("later block wins")
            << block(3, {kOnes, kOnes}) + block(3, {"Data 00000000"}) << QStringList{"3 0 0000000", "3 1 " + ones};
        // The header of font 24 ends font 3's block although it selects nothing. Without that, the
        // zeros would land in font 3's column 1.
        QTest::newRow("header ends the block")
            << QByteArray("Font 3\r\nData 01111111\r\nFont 24\r\nData 00000000\r\n") << QStringList{"3 0 " + ones};
        QTest::newRow("characters after the 13th") << block(1, {"Data 01111111000"}) << QStringList{"1 0 " + ones};
        // CR, LF and CR LF each end a line. In CR CR LF the first CR makes an extra empty line,
        // which uses up no column, so the last line still goes to column 2. That line has no end
        // and is taken all the same.
        QTest::newRow("lone CR, lone LF, CR CR LF, no last line end")
            << QByteArray("Font 7 \rData 01111111\nData 00000000\r\r\nData 0111")
            << QStringList{"7 0 " + ones, "7 1 0000000", "7 2 111xxxx"};
        // The length of 46 is given because the text holds NUL bytes, and the literal is split so
        // that the digits after \x00 and \xff are not read as part of the escape. The NUL inside
        // the second header spoils it, so its data line becomes column 1 of font 8.
        QTest::newRow("NUL and non-ASCII bytes")
            << QByteArray("Font 8\r\nData 0\x00"
                          "1\xff"
                          "1111\r\nF\x00nt 9\r\nData 01111111\r\n",
                          46)
            << QStringList{QString("8 0 ") + QChar(0) + "1" + QChar(0xff) + "1111", "8 1 " + ones};
        const QByteArray mark = "\xEF\xBB\xBF";
        // A mark at the very start is skipped, so the first header is still recognised. The rows
        // below show that this holds for one complete mark at that place and for nothing else.
        QTest::newRow("byte-order mark before font 0") << mark + block(0, {kOnes}) << QStringList{"0 0 " + ones};
        QTest::newRow("byte-order mark alone") << mark << QStringList{};
        QTest::newRow("byte-order mark then a line end")
            << mark + "\r\nFont 2 \r\n" + kOnes << QStringList{"2 0 " + ones};
        QTest::newRow("second byte-order mark is part of the line") << mark + mark + block(0, {kOnes}) << QStringList{};
        QTest::newRow("byte-order mark on a later line is part of it") // so that line is no header
            << block(1, {kOnes}) + mark + block(2, {kOnes}) << QStringList{"1 0 " + ones, "1 1 " + ones};
        QTest::newRow("part of a mark is part of the line")
            << QByteArray("\xEF\xBB") + block(0, {kOnes}) << QStringList{};
        QTest::newRow("part of a mark, then a line end")
            << QByteArray("\xEF\xBB\r\nFont 3 \r\n") + kOnes << QStringList{"3 0 " + ones};
        // Lines far longer than their useful part must give the same result: the header's padding
        // and the characters after the seventh pixel are ignored, however many come.
        QTest::newRow("megabyte lines") << QByteArray("Font 6 ") + QByteArray(1 << 20, ' ') + "\r\n" + kOnes
                                               + QByteArray(1 << 20, '0') + "\r\n"
                                        << QStringList{"6 0 " + ones};
    }
    void readerRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, changed);
        std::string expected(FontLayout::PixelCount, 'x');
        // Each entry is laid over the marked store at its column's start. "4 0 101xxxx" writes
        // seven characters from index 140.
        for (const QString &change : changed) {
            const QStringList parts = change.split(' ');
            // Latin-1 maps each character back to the one byte of the same value, so the NUL and
            // 0xff of the byte test come through unchanged.
            const QByteArray chars = parts[2].toLatin1();
            std::copy(chars.begin(), chars.end(),
                      expected.begin() + FontLayout::columnStart(parts[0].toInt(), parts[1].toInt()));
        }
        const std::string got = readIntoMarked(file);
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(QByteArray::fromStdString(got), QByteArray::fromStdString(expected));

        // The same file fed a byte at a time gives the same store.
        std::string bytewise(FontLayout::PixelCount, 'x');
        // Feeding single bytes puts a chunk boundary inside every CR LF pair, keyword and
        // byte-order mark, so the reader has to carry its state from one feed() to the next.
        FontFileReader reader(bytewise);
        for (char c : file)
            reader.feed(std::string_view(&c, 1));
        // finish() is what takes a last line that has no line end; without it the row ending in
        // "Data 0111" would lose its third column.
        reader.finish();
        QCOMPARE(QByteArray::fromStdString(bytewise), QByteArray::fromStdString(expected));
    }

    void writeThenRead()
    {
        // The new text has 2078 bytes, so leftovers of the 5000 would show after it if the file
        // were not cut.
        putFile(kFile, QByteArray(5000, 'z')); // a longer earlier file is replaced completely
        const std::string bits = patternBits();
        QVERIFY(writeFontFile(kFile.toStdString(), bits).ok);
        const QByteArray first = fileBytes(kFile);
        QCOMPARE(first, QByteArray::fromStdString(fontFileText(bits)));
        QVERIFY(writeFontFile(kFile.toStdString(), bits).ok);
        QCOMPARE(fileBytes(kFile), first);
        // The store read into is blank, not a copy of the pattern, so each '0' and '1' compared
        // below must have come from the file.
        std::string back = blankFontBits();
        QVERIFY(readFontFile(kFile.toStdString(), back).ok);
        QCOMPARE(back, bits);
    }

    // Anything but a regular file is refused before a byte is read: a pipe would block the window,
    // /dev/zero would never end.
    void readFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << kFile << "No such file or directory";
        QTest::newRow("folder missing") << "missing"
                                        << "gone/" + kFile << "Its folder does not exist";
        QTest::newRow("directory in its place") << "directory" << kFile << "Not a regular file (a directory)";
        QTest::newRow("no read permission") << "unreadable" << kFile << "Permission denied";
        QTest::newRow("named pipe") << "named pipe" << kFile << "Not a regular file (a named pipe)";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero" << kFile << "Not a regular file (a character device)";
    }
    void readFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, path);
        QFETCH(QString, reason);
        if (setup == "directory")
            QVERIFY(QDir().mkdir(kFile));
        if (setup == "named pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(kFile).constData(), 0600), 0);
        if (setup == "link to /dev/zero")
            QVERIFY(QFile::link("/dev/zero", kFile));
        if (setup == "unreadable") {
            if (runningAsRoot())
                QSKIP("root reads any file");
            putFile(kFile, block(0, {kOnes}));
            QVERIFY(QFile::setPermissions(kFile, QFile::WriteOwner));
        }
        // The store starts with a pattern so that a failed read which cleared or partly filled it
        // would show in the last check.
        std::string bits = patternBits();
        const FontFileResult result = readFontFile(path.toStdString(), bits);
        QVERIFY(!result.ok);
        // The path is given as a relative one and must come back absolute, so that a message tells
        // the user which folder was meant.
        QCOMPARE(QString::fromStdString(result.path), QDir(m_dir.path()).absoluteFilePath(path));
        QCOMPARE(QString::fromStdString(result.reason), reason);
        QCOMPARE(bits, patternBits());
    }

    // A failed write says what it left at the path: the old file exactly as it was, no file, or the
    // pipe or device untouched.
    void writeFailures_data()
    {
        using Left = FontFileResult::Left;
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Left>("left");
        QTest::addColumn<QString>("reason");
        QTest::newRow("directory in its place")
            << "directory" << kFile << Left::NotAFile << "Not a regular file (a directory)";
        QTest::newRow("named pipe") << "named pipe" << kFile << Left::NotAFile << "Not a regular file (a named pipe)";
        QTest::newRow("link to /dev/zero")
            << "link to /dev/zero" << kFile << Left::NotAFile << "Not a regular file (a character device)";
        // The parent of the path is a file, not a folder, so nothing can exist there before or
        // after the write.
        QTest::newRow("path under a plain file")
            << "plain file" << QString("notadir/") + kFile << Left::NoFile << "Not a directory";
        QTest::newRow("folder missing") << "none"
                                        << "gone/" + kFile << Left::NoFile << "Its folder does not exist";
        // The limit of 1000 bytes is below the 2078 to be written. It stands in for a full disk,
        // which a test cannot easily bring about.
        QTest::newRow("file size limit (disk full)") << "size limit" << kFile << Left::EarlierFile << "File too large";
        QTest::newRow("read-only directory, no file yet")
            << "read-only directory" << QString("ro/") + kFile << Left::NoFile << "Permission denied";
        // The file is refused even where its folder would take a new one: replacing it would get
        // round the write protection the user has set.
        QTest::newRow("read-only file") << "read-only file" << kFile << Left::EarlierFile << "is not writable";
    }
    void writeFailures()
    {
        using Left = FontFileResult::Left;
        QFETCH(QString, setup);
        QFETCH(QString, path);
        QFETCH(Left, left);
        QFETCH(QString, reason);
        // The earlier file has every pixel lit, so it differs from the pattern being written and a
        // partly written mixture would equal neither.
        const QByteArray old = QByteArray::fromStdString(fontFileText(std::string(FontLayout::PixelCount, '1')));
        if (setup == "directory")
            QVERIFY(QDir().mkdir(kFile));
        if (setup == "named pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(kFile).constData(), 0600), 0);
        if (setup == "link to /dev/zero")
            QVERIFY(QFile::link("/dev/zero", kFile));
        if (setup == "plain file")
            putFile("notadir", "x");
        if (setup == "read-only directory") {
            QVERIFY(QDir().mkdir("ro"));
            // Read and execute for others let the ordinary user of asOrdinaryUser() reach into the
            // folder, so the refusal comes from the missing write permission.
            QVERIFY(
                QFile::setPermissions("ro", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        }
        if (setup == "size limit" || setup == "read-only file")
            putFile(path, old);
        if (setup == "read-only file")
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));
        // Taken before the write and compared afterwards: a pipe, folder or link must still be
        // what it was, not a regular file put in its place.
        const mode_t typeBefore = fileType(path);

        const auto write = [&path] { return writeFontFile(path.toStdString(), patternBits()); };
        std::optional<FontFileResult> result;
        if (setup == "size limit") {
            // The limit holds for the whole process, so it is kept to this block, and the checks
            // and later tests run without it.
            const FileSizeLimit limit(1000);
            result = write();
        } else if (setup.startsWith("read-only")) // root would write through the permissions
            result = asOrdinaryUser(write);
        else
            result = write();

        // An empty result means the child process could not run the write, which says nothing
        // about the write itself.
        QVERIFY(result);
        QVERIFY(!result->ok);
        QCOMPARE(QString::fromStdString(result->path), QDir(m_dir.path()).absoluteFilePath(path));
        QVERIFY2(QString::fromStdString(result->reason).contains(reason), result->reason.c_str());
        QCOMPARE(result->left, left);
        if (left == Left::EarlierFile)
            QCOMPARE(fileBytes(path), old);
        if (left == Left::NoFile)
            QCOMPARE(fileType(path), mode_t(0));
        QCOMPARE(fileType(path), typeBefore);
        if (setup == "link to /dev/zero") {
            // Both ends of the link are checked: the link still points to the device, and the
            // device is still a character device. The second matters as root, who could replace
            // it.
            QCOMPARE(QFileInfo(kFile).symLinkTarget(), QString("/dev/zero"));
            QCOMPARE(fileType("/dev/zero"), mode_t(S_IFCHR));
        }
        // No temporary file is left beside it.
        const QDir dir = QFileInfo(path).absoluteDir();
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            QVERIFY2(name == kFile || name == "notadir" || name == "ro", qPrintable(name));
    }

    // Where the folder takes new files, the file is replaced by a complete new one; where it does
    // not, a file the user may write is rewritten in place, keeping its owner and hard links.
    void writeReplacesOrRewritesInPlace_data()
    {
        // Each row predicts by one flag whether the inode changes and what the hard link shows
        // afterwards. The earlier lengths of 100 and 7000 lie on either side of the 2078 new
        // bytes, so a rewrite has to grow the file in one case and cut it in the other.
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<int>("earlierLength"); // 0: a whole font file
        QTest::newRow("writable folder: replaced") << true << 0;
        QTest::newRow("read-only folder: rewritten in place") << false << 0;
        QTest::newRow("read-only folder, shorter earlier file: rewritten in place") << false << 100;
        QTest::newRow("read-only folder, longer earlier file: rewritten in place") << false << 7000;
    }
    void writeReplacesOrRewritesInPlace()
    {
        QFETCH(bool, folderWritable);
        QFETCH(int, earlierLength);
        const QString path = "own/" + kFile, link = "own/hard link";
        QByteArray old = QByteArray::fromStdString(fontFileText(std::string(FontLayout::PixelCount, '1')));
        // Four copies make 8312 bytes, enough to cut either 100 or 7000 from.
        if (earlierLength)
            old = old.repeated(4).left(earlierLength);
        const QByteArray written = QByteArray::fromStdString(fontFileText(patternBits()));
        prepareOwnFolder(path, link, old, folderWritable);
        // The checks in prepareOwnFolder() return only from that helper, so its failure has to be
        // asked for here before going on.
        if (QTest::currentTestFailed())
            return;
        struct stat before = {}, after = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

        const auto result = asOrdinaryUser([&path] { return writeFontFile(path.toStdString(), patternBits()); });
        QVERIFY(result);
        QVERIFY2(result->ok, result->reason.c_str());
        QCOMPARE(fileBytes(path), written);
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        // A replacement brings a new inode, while a rewrite in place keeps the old one. The
        // comparison is therefore true exactly when the folder is read-only.
        QCOMPARE(after.st_ino == before.st_ino, !folderWritable);
        QCOMPARE(after.st_uid, before.st_uid);
        // After a replacement the second name still holds the earlier bytes, since it keeps the
        // old inode; after a rewrite it shows the new ones.
        QCOMPARE(fileBytes(link), folderWritable ? old : written);
        QStringList names =
            QDir("own").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.sort();
        QCOMPARE(names, (QStringList{kFile, "hard link"})); // no temporary file left
    }

    // Rewritten in place, a write that cannot complete loses nothing: a file-size limit or a full
    // disk stops it before any byte changes, a write that fails part-way puts the earlier bytes
    // back; only a disk that then refuses those too leaves the file damaged, and says so.
    void writeInPlaceFailureKeepsTheFile_data()
    {
        using Left = FontFileResult::Left;
        // The columns follow the steps of a rewrite: first the space is reserved, then the new
        // bytes are written, and if that fails the earlier bytes are written back. Each row makes
        // one of these steps fail, the last row two of them.
        QTest::addColumn<QByteArray>("earlier");
        QTest::addColumn<qint64>("sizeLimit"); // 0: none
        QTest::addColumn<int>("reserveErrno"); // the disk refuses the reservation
        QTest::addColumn<int>("failAfter"); // bytes the disk takes before it fails; -1: all
        QTest::addColumn<int>("restoreErrno"); // and then refuses the earlier bytes
        QTest::addColumn<Left>("left");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("told");
        const QByteArray full = QByteArray::fromStdString(fontFileText(std::string(FontLayout::PixelCount, '1')));
        const QByteArray shortFile = block(5, {kOnes, kOnes});
        // The earlier lengths are 41, 2078 and 7078 bytes. The short file has to be cut back after
        // a failure and the long one must keep its tail.
        const QByteArray longFile = full + QByteArray(5000, '#');
        const QString unchanged = "the earlier file is unchanged", putBack = "its earlier content has been put back";
        QTest::newRow("file-size limit below the file")
            << full << qint64(1000) << 0 << -1 << 0 << Left::EarlierFile << "File too large" << unchanged;
        // The earlier file has 41 bytes and fits under the limit; only the new length of 2078 does
        // not. The limit has to be noticed from the new length, before the first byte is written.
        QTest::newRow("file-size limit between the earlier and the new length")
            << shortFile << qint64(1000) << 0 << -1 << 0 << Left::EarlierFile << "File too large" << unchanged;
        QTest::newRow("full disk at the reservation")
            << full << qint64(0) << ENOSPC << -1 << 0 << Left::EarlierFile << "No space left on device" << unchanged;
        QTest::newRow("write fails part-way")
            << full << qint64(0) << 0 << 1000 << 0 << Left::Restored << "No space left on device" << putBack;
        QTest::newRow("write fails part-way, shorter earlier file")
            << shortFile << qint64(0) << 0 << 1000 << 0 << Left::Restored << "No space left on device" << putBack;
        QTest::newRow("write fails part-way, longer earlier file")
            << longFile << qint64(0) << 0 << 1000 << 0 << Left::Restored << "No space left on device" << putBack;
        // No byte is taken, yet the result is Restored and not EarlierFile, because the writing
        // step had begun and the earlier content was put back.
        QTest::newRow("write fails at once")
            << full << qint64(0) << 0 << 0 << 0 << Left::Restored << "No space left on device" << putBack;
        // The one case that leaves damage: with 1000 bytes taken and the restore refused, the file
        // holds new bytes up to 1000 and earlier ones from there on, and the text must give both
        // numbers and both errors.
        QTest::newRow("write fails part-way, earlier bytes refused")
            << full << qint64(0) << 0 << 1000 << EIO << Left::Incomplete << "No space left on device"
            << "now holds the first 1000 of the 2078 new bytes over the earlier content, which could not be put "
               "back (Input/output error).";
    }
    void writeInPlaceFailureKeepsTheFile()
    {
        using Left = FontFileResult::Left;
        QFETCH(QByteArray, earlier);
        QFETCH(qint64, sizeLimit);
        QFETCH(int, reserveErrno);
        QFETCH(int, failAfter);
        QFETCH(int, restoreErrno);
        QFETCH(Left, left);
        QFETCH(QString, reason);
        QFETCH(QString, told);
        const QString path = "own/" + kFile;
        const QByteArray written = QByteArray::fromStdString(fontFileText(patternBits()));
        prepareOwnFolder(path, "own/hard link", earlier, false);
        if (QTest::currentTestFailed())
            return;
        // The fakes are shared state, so they are cleared first. They have to be set before
        // asOrdinaryUser(), because as root the write runs in a forked child that sees the values
        // they had at the fork.
        fakeFileWrites() = {};
        fakeFileWrites().reserveErrno = reserveErrno;
        // -1 leaves the write fake at its default, while 0 is a real case in which the disk takes
        // nothing, hence the >= test.
        if (failAfter >= 0) {
            fakeFileWrites().failAfter = size_t(failAfter);
            fakeFileWrites().failErrno = ENOSPC;
        }
        fakeFileWrites().restoreErrno = restoreErrno;
        // The limit is made inside the operation, so as root it applies to the child alone, and
        // otherwise it ends when the operation returns. The parent's later checks are not limited.
        const auto result = asOrdinaryUser([&path, sizeLimit] {
            std::optional<FileSizeLimit> limit;
            if (sizeLimit)
                limit.emplace(rlim_t(sizeLimit));
            return writeFontFile(path.toStdString(), patternBits(), fakeInPlaceCalls());
        });
        // Cleared before the first check, since a failing check returns at once and would leave
        // the fakes set for the tests that follow.
        fakeFileWrites() = {};
        QVERIFY(result);
        QVERIFY(!result->ok);
        QCOMPARE(result->left, left);
        QCOMPARE(QString::fromStdString(result->reason), reason);
        if (left == Left::Incomplete) {
            QCOMPARE(result->bytesWritten, size_t(failAfter));
            // With failAfter at 1000 this is the first 1000 new bytes followed by the earlier file
            // from byte 1000, the exact mixture that the message describes.
            QCOMPARE(fileBytes(path), written.left(failAfter) + earlier.mid(failAfter));
        } else {
            QCOMPARE(fileBytes(path), earlier); // byte for byte, and as long as it was
        }
        QCOMPARE(fileBytes("own/hard link"), fileBytes(path)); // the same file, never a new one
        const QString text = QString::fromStdString(fontWriteFailureText(*result));
        QVERIFY2(text.contains(told), qPrintable(text));
        // The words appear once the file itself has been touched, so for Restored and Incomplete.
        // A write stopped beforehand must not suggest that anything was rewritten.
        QCOMPARE(text.contains("rewritten in place"), left != Left::EarlierFile);
    }

    // --- upload ---

    // Rows: lit pixels, and the column bytes (write 2 onwards) that are not "00000000".
    void uploadSequence_data()
    {
        QTest::addColumn<QList<int>>("lit");
        QTest::addColumn<bool>("blank");
        // Write 1 is a fixed word and the columns follow in store order, so column n of the 120 is
        // write n + 2. Font 23's last column is 119 and goes out as write 121.
        QTest::addColumn<QStringList>("nonZero"); // "write-number bits", writes counted from 1
        QTest::newRow("never normalised: spaces send 0x00") << QList<int>{} << true << QStringList{};
        QTest::newRow("bottom-left -> 0x40") << QList<int>{0} << false << QStringList{"2 01000000"};
        QTest::newRow("top-left -> 0x01") << QList<int>{6} << false << QStringList{"2 00000001"};
        // Pixels 14 to 20 are the whole of column 2, and 0, 7, 21 and 28 the bottom cells of the
        // others. The bottom row is bit 6, so those columns send 01000000.
        QTest::newRow("inverted T") << QList<int>{14, 15, 16, 17, 18, 19, 20, 0, 7, 21, 28} << false
                                    << QStringList{"2 01000000", "3 01000000", "4 01111111", "5 01000000",
                                                   "6 01000000"};
        QTest::newRow("top-right of font 23 last") << QList<int>{839} << false << QStringList{"121 00000001"};
    }
    void uploadSequence()
    {
        QFETCH(QList<int>, lit);
        QFETCH(bool, blank);
        QFETCH(QStringList, nonZero);
        std::string bits = blank ? blankFontBits() : std::string(FontLayout::PixelCount, '0');
        for (int i : lit)
            setPixel(bits, i, true);
        // Each 16-bit word is the register address 00000101 followed by the data byte. The list
        // starts with all columns dark; the first word is set apart by its data's top bit, which a
        // column byte does not have.
        QStringList expected(121, "0000010100000000");
        expected[0] = "0000010110000000";
        // Write numbers count from 1 and the list from 0, hence the - 1.
        for (const QString &entry : nonZero)
            expected[entry.section(' ', 0, 0).toInt() - 1] = "00000101" + entry.section(' ', 1);

        // The recorder has to exist before the upload, because it sees only the writes made while
        // it is attached.
        PortRecorder rec(bus());
        UploadFonts(bus(), "00000101", bits, 1, false);
        QStringList got;
        // The recorded port values are decoded back into chain words, so the test compares what
        // goes over the wire and not how UploadFonts() builds it. The list must match in order and
        // length, so a missing or extra write fails too.
        for (const std::string &word : spiWords(rec.values()))
            got << QString::fromStdString(word);
        QCOMPARE(got, expected);
    }

    // What each chip's font RAM holds after an upload, on the virtual board.
    void uploadReachesFontRam_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<QList<int>>("receivers");
        QTest::newRow("KLD7140 chain, driver 3 of 3") << true << 3 << false << QList<int>{3};
        QTest::newRow("KLD7140 chain, all of 3") << true << 3 << true << QList<int>{1, 2, 3};
        QTest::newRow("KLD7141 bus, driver 2 of 3") << false << 2 << false << QList<int>{2};
        QTest::newRow("KLD7141 bus, all of 3") << false << 3 << true << QList<int>{1, 2, 3};
    }
    void uploadReachesFontRam()
    {
        QFETCH(bool, spi);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(QList<int>, receivers);
        // Three chips on the chain and three on the bus, to match the counts set below. As a local
        // it is destroyed before init() replaces the bus it is attached to.
        VirtualBoardFixture bench(bus(), 3, 3);
        BusState &b = bus().state();
        b.SpiSelected = spi;
        b.SpiDriverCount = b.I2cDriverCount = 3;
        // A different byte in every column: bit 6 the bottom row, bit 0 the top row.
        std::string bits(FontLayout::PixelCount, '0');
        std::array<uint8_t, 120> expected{};
        for (int column = 0; column < 120; ++column) {
            // 37 is odd, so multiplying by it modulo 128 gives 120 different bytes: 11, 48, 85,
            // 122, 31 and so on. Two swapped columns, or one sent twice, cannot go unnoticed.
            expected[size_t(column)] = uint8_t((column * 37 + 11) % 128);
            // Row 0 tests bit 6 and row 6 bit 0. Column 0 has the byte 11, binary 0001011, which
            // lights rows 3, 5 and 6.
            for (int row = 0; row < 7; ++row)
                setPixel(bits, column * 7 + row, expected[size_t(column)] & (0x40 >> row));
        }
        UploadFonts(bus(), "00000101", bits, int16_t(driver), global);
        for (int chip = 1; chip <= 3; ++chip) {
            const LedChip &c = spi ? bench.spiChip(chip) : bench.i2cChip(chip);
            const bool receives = receivers.contains(chip);
            // Both directions are checked: a chip that should receive must hold the whole set, and
            // one that should not must differ from it and, by the next check, still hold zeros.
            QVERIFY2((c.fontRam() == expected) == receives, qPrintable(QString::number(chip)));
            if (!receives)
                QVERIFY(c.fontRam() == decltype(expected){});
        }
    }

    // --- designer ---

    void firstOpening()
    {
        SoftFonts d(bus().state());
        d.show();
        // Opening alone turns the blank store into zeros. The designer works on the bus's store
        // itself, so the change shows without a save.
        QCOMPARE(bus().state().FontBits, std::string(FontLayout::PixelCount, '0'));
        verifyGridMatchesStore(d);
        QCOMPARE(d.windowTitle(), QString("User Definable Fonts designer"));
        QCOMPARE(d.size(), QSize(779, 455));
        QCOMPARE(d.fraFont[0]->title(), QString("Soft Font 00"));
        QCOMPARE(d.fraFont[23]->title(), QString("Soft Font 23"));
        // At 15 twips to a pixel, 1560 and 2160 give 104 and 144, while 1404 and 2004 give 93.6
        // and 133.6, rounded to 94 and 134.
        QCOMPARE(d.fraFont[9]->geometry(), QRect(104, 144, 94, 134)); // twips 1560, 2160, 1404 x 2004
        // Eight frames stand in a row, 96 pixels apart across and 136 down. Font 23 is the last in
        // the third row: 8 + 7 * 96 = 680 and 8 + 2 * 136 = 280.
        QCOMPARE(d.fraFont[23]->geometry().topLeft(), QPoint(680, 280));
        QCOMPARE(d.cmdReadFontFile->text(), QString("&Read font data from file KLD7140-1_fonts.txt"));
        QCOMPARE(d.cmdWriteFontFile->text(), QString("&Write font data to file KLD7140-1_fonts.txt"));
        QCOMPARE(d.cmdExit->geometry(), QRect(648, 424, 65, 25));
        QCOMPARE(d.FontFileName, kFile);
        // Cells stand upright: font 0 column 0 bottom at (8, 112), its top at (8, 16), column 1 at x 24.
        const auto cellIn = [&d](int i) {
            // A cell is 13 pixels wide, so its centre lies 6 from each edge. The position is
            // mapped to the window, which lets cells in different frames be compared with their
            // frames' places.
            return QRect(d.pixelWidget(i)->mapTo(&d, d.pixelCenter(i) - QPoint(6, 6)), QSize(13, 13));
        };
        QCOMPARE(cellIn(0), QRect(d.fraFont[0]->pos() + QPoint(8, 112), QSize(13, 13)));
        QCOMPARE(cellIn(6), QRect(d.fraFont[0]->pos() + QPoint(8, 16), QSize(13, 13)));
        QCOMPARE(cellIn(7), QRect(d.fraFont[0]->pos() + QPoint(24, 112), QSize(13, 13)));
        // Column 4 starts at 8 + 4 * 16 = 72, and row 6 is the top row at 16.
        QCOMPARE(cellIn(839), QRect(d.fraFont[23]->pos() + QPoint(72, 16), QSize(13, 13)));
        saveScreenshot(&d, "soft-fonts-first-opening");
    }

    void pixelToggle_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("bottom-left of Soft Font 00") << 0;
        QTest::newRow("font 1 third column top") << 55;
        QTest::newRow("top-right of Soft Font 23") << 839;
    }
    void pixelToggle()
    {
        QFETCH(int, index);
        SoftFonts d(bus().state());
        d.show();
        clickPixel(d, index);
        std::string expected(FontLayout::PixelCount, '0');
        expected[size_t(index)] = '1';
        QCOMPARE(bus().state().FontBits, expected);
        QCOMPARE(d.pixelColor(index), kRed);
        verifyGridMatchesStore(d);
        // The second click must undo the first exactly, leaving no other pixel changed.
        clickPixel(d, index);
        QCOMPARE(bus().state().FontBits, std::string(FontLayout::PixelCount, '0'));
        verifyGridMatchesStore(d);
    }

    // Each frame's line runs through its caption, above the top row of cells.
    void framesRunThroughTheirCaptions()
    {
        SoftFonts d(bus().state());
        d.show();
        const QString problems = frameProblems(&d);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(d.findChildren<QGroupBox *>().size(), FontLayout::FontCount);
    }

    void pixelBesideFollowsTheFramesOnScreen_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("expected");
        // Steps go by what is seen, not by the index: one to the right adds a column, 7, and one
        // down subtracts a row, as row 0 is at the bottom.
        QTest::newRow("right within a font") << 6 << 1 << 0 << 13;
        QTest::newRow("down within a font") << 6 << 0 << 1 << 5;
        // Pixel 34 is in the last column of font 0, so the step leads to the first column of font
        // 1 at the same height: 35 + 6 = 41.
        QTest::newRow("right into the next frame") << 34 << 1 << 0 << 41;
        QTest::newRow("left into the frame before") << 37 << -1 << 0 << 30;
        // Eight frames stand in a row, so below font 0 comes font 8. The step enters at its top
        // row: 8 * 35 + 6 = 286.
        QTest::newRow("down into the frame below") << 0 << 0 << 1 << 286;
        QTest::newRow("up into the frame above") << 286 << 0 << -1 << 0;
        // At the outer edges the index stays as it is; the cursor does not wrap round.
        QTest::newRow("top edge") << 6 << 0 << -1 << 6;
        QTest::newRow("left edge") << 6 << -1 << 0 << 6;
        // Font 7 ends the first row of frames, so its last column is an edge although font 8
        // follows in the store.
        QTest::newRow("right edge") << 276 << 1 << 0 << 276;
        QTest::newRow("bottom edge") << 805 << 0 << 1 << 805;
        QTest::newRow("last cell, down") << 839 << 0 << 1 << 838;
    }
    void pixelBesideFollowsTheFramesOnScreen()
    {
        QFETCH(int, index);
        QFETCH(int, right);
        QFETCH(int, down);
        QFETCH(int, expected);
        QCOMPARE(SoftFonts::pixelBeside(index, right, down), expected);
    }

    // One tab stop for the 840 cells; the arrows move a visible cursor across frames and Space
    // toggles the cell under it, as a click does.
    void keyboardReachesEveryCell()
    {
        SoftFonts d(bus().state());
        d.show();
        d.activateWindow();
        // Focus belongs to the active window, so without this wait focusWidget() could still be
        // null and the key clicks would have no target.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(QApplication::focusWidget(), d.cmdExit);
        // One Tab round from Exit: the frame holding the cursor and the three other buttons.
        QList<QWidget *> stops;
        // The bound of 10 ends the loop if Tab does not come back to Exit, for instance if every
        // frame were a tab stop; the count below then fails.
        for (QWidget *w = d.cmdExit; stops.size() < 10;) {
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
            if (w == d.cmdExit)
                break;
            stops << w;
        }
        QCOMPARE(stops.size(), 4);
        QCOMPARE(stops.first(), d.pixelWidget(6));
        QCOMPARE(d.cursorPixel(), 6); // the top-left cell of Soft Font 00

        QWidget *grid = d.pixelWidget(6);
        grid->setFocus(Qt::TabFocusReason);
        const QRect cell(d.pixelCenter(6) - QPoint(6, 6), QSize(13, 13));
        // The cell is grabbed with and without focus, at the same place. The two images must
        // differ, which shows that the cursor is drawn and that it goes when the focus does.
        const QImage shown = grid->grab(cell).toImage();
        d.cmdExit->setFocus();
        QVERIFY2(grid->grab(cell).toImage() != shown, "the cursor is not drawn");
        grid->setFocus(Qt::TabFocusReason);

        // The keys go to whatever has the focus at each step, not to a fixed widget, because the
        // focus moves to another frame on the way. Six steps down take the cursor from pixel 6 to
        // 0.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(d.cursorPixel(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        std::string expected(FontLayout::PixelCount, '0');
        expected[0] = '1';
        QCOMPARE(bus().state().FontBits, expected);
        QCOMPARE(d.pixelColor(0), kRed);
        // Five steps right leave Soft Font 00 for Soft Font 01; the focus goes with the cursor.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        // The path is 0, 7, 14, 21, 28, 35: four steps within font 0 and the fifth into font 1.
        QCOMPARE(d.cursorPixel(), 35);
        QCOMPARE(QApplication::focusWidget(), d.pixelWidget(35));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        expected[35] = '1';
        QCOMPARE(bus().state().FontBits, expected);
        saveScreenshot(&d, "soft-fonts-keyboard");
        // Down from the bottom row enters Soft Font 09; Space again turns the cell back off.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Font 9 stands below font 1, and the cursor enters at its top row, 9 * 35 + 6 = 321. The
        // step up afterwards must come back to 35.
        QCOMPARE(d.cursorPixel(), 9 * 35 + 6);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        expected[35] = '0';
        QCOMPARE(bus().state().FontBits, expected);
        verifyGridMatchesStore(d);
        // The tab stop moved with the cursor; a click puts the cursor where it lands.
        QCOMPARE(d.pixelWidget(35)->focusPolicy(), Qt::StrongFocus);
        // Only the frame with the cursor can be reached by Tab; the one just left takes focus by a
        // click alone. This keeps the round to four stops.
        QCOMPARE(d.pixelWidget(6 + 9 * 35)->focusPolicy(), Qt::ClickFocus);
        // Pixel 500 is in font 14, so cursor, focus and tab stop all have to change frames.
        clickPixel(d, 500);
        QCOMPARE(d.cursorPixel(), 500);
        QCOMPARE(QApplication::focusWidget(), d.pixelWidget(500));
        QCOMPARE(d.pixelWidget(35)->focusPolicy(), Qt::ClickFocus);
    }

    void clickBetweenCellsDoesNothing()
    {
        SoftFonts d(bus().state());
        d.show();
        QWidget *grid = d.pixelWidget(0);
        // A cell reaches 6 pixels from its centre and the next one starts at 10, so 8 lies in the
        // gap between them.
        QTest::mouseClick(grid, Qt::LeftButton, {}, d.pixelCenter(0) + QPoint(8, 0)); // in the gap
        // A toggle needs press and release on the same cell, so sliding off before letting go must
        // change neither of the two.
        QTest::mousePress(grid, Qt::LeftButton, {}, d.pixelCenter(0)); // press on one cell,
        QTest::mouseRelease(grid, Qt::LeftButton, {}, d.pixelCenter(7)); // release on another
        QCOMPARE(bus().state().FontBits, std::string(FontLayout::PixelCount, '0'));
    }

    void reopenShowsTheSameAndNormalises()
    {
        // A reference to the bus's own store, so the designer's changes show in it directly. The
        // odd characters put in below, an 'x' and a NUL, must both become '0' on opening.
        std::string &bits = bus().state().FontBits;
        bits[0] = '1';
        bits[1] = 'x';
        bits[839] = '1';
        bits[838] = '\0';
        {
            SoftFonts d(bus().state());
            d.show();
            QCOMPARE(d.pixelColor(1), kGrey);
            verifyGridMatchesStore(d);
            clickPixel(d, 100);
            // Escape closes the window without undoing anything: the click on pixel 100 is
            // expected in the store afterwards.
            QTest::keyClick(&d, Qt::Key_Escape);
            QVERIFY(!d.isVisible());
        }
        std::string expected(FontLayout::PixelCount, '0');
        expected[0] = expected[100] = expected[839] = '1';
        QCOMPARE(bits, expected);
        SoftFonts again(bus().state());
        again.show();
        verifyGridMatchesStore(again);
        QCOMPARE(again.pixelColor(100), kRed);
    }

    void resizeKeepsPlaces()
    {
        SoftFonts d(bus().state());
        d.show();
        const QRect frame = d.fraFont[15]->geometry(), exit = d.cmdExit->geometry();
        d.resize(1200, 800);
        QCOMPARE(d.fraFont[15]->geometry(), frame);
        QCOMPARE(d.cmdExit->geometry(), exit);
        d.resize(300, 200);
        QCOMPARE(d.fraFont[15]->geometry(), frame);
    }

    void designerFileRoundTrip()
    {
        SoftFonts d(bus().state());
        d.show();
        for (int i : {0, 6, 55, 839})
            clickPixel(d, i);
        const std::string drawn = bus().state().FontBits;
        saveScreenshot(&d, "soft-fonts-drawn");
        QTest::mouseClick(d.cmdWriteFontFile, Qt::LeftButton);
        QCOMPARE(fileBytes(kFile), QByteArray::fromStdString(fontFileText(drawn)));
        // These two clicks turn pixel 0 off and pixel 1 on, so the read has to set one and clear
        // the other to get back to what was drawn.
        clickPixel(d, 0);
        clickPixel(d, 1);
        QTest::mouseClick(d.cmdReadFontFile, Qt::LeftButton);
        QCOMPARE(bus().state().FontBits, drawn);
        verifyGridMatchesStore(d);
        QVERIFY(messages(d).isEmpty());
    }

    void designerReadRepaints()
    {
        putFile(kFile, block(4, {"Data 01x11111"}));
        SoftFonts d(bus().state());
        d.show();
        QTest::mouseClick(d.cmdReadFontFile, Qt::LeftButton);
        verifyGridMatchesStore(d);
        // The reader stores the 'x' as it is, and the designer then turns it into '0', so the
        // store and the grid agree again after a read.
        QCOMPARE(std::string(columnText(bus().state().FontBits, 4, 0)), std::string("1011111"));
        QCOMPARE(d.pixelColor(FontLayout::pixelIndex(4, 0, 1)), kGrey);
    }

    // The designer stays open, the store and grid are unchanged and the user sees what failed.
    void designerFileFailures_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QString>("reason");
        const QString notRead = "The font data could not be read from the file.";
        // Cut off at the semicolon: each write row adds what became of the file, which the user
        // has to be told exactly.
        const QString notWritten = "The font data could not be written to the file; ";
        QTest::newRow("read: missing file") << true << "missing" << notRead << "No such file";
        QTest::newRow("read: directory in its place") << true << "directory" << notRead << "(a directory)";
        QTest::newRow("read: no read permission") << true << "unreadable" << notRead << "Permission denied";
        QTest::newRow("read: named pipe") << true << "named pipe" << notRead << "(a named pipe)";
        QTest::newRow("read: link to /dev/zero") << true << "link to /dev/zero" << notRead << "(a character device)";
        QTest::newRow("write: directory in its place") << false << "directory" << notWritten + "nothing was changed."
                                                       << "(a directory)";
        QTest::newRow("write: named pipe") << false << "named pipe" << notWritten + "nothing was changed."
                                           << "(a named pipe)";
        QTest::newRow("write: read-only file") << false << "read-only" << notWritten + "the earlier file is unchanged."
                                               << "not writable";
        QTest::newRow("write: file size limit")
            << false << "size limit" << notWritten + "the earlier file is unchanged."
            << "File too large";
        QTest::newRow("write: file size limit, no earlier file")
            << false << "size limit, no file" << notWritten + "no file was created."
            << "File too large";
    }
    void designerFileFailures()
    {
        QFETCH(bool, reading);
        QFETCH(QString, setup);
        QFETCH(QString, says);
        QFETCH(QString, reason);
        if ((setup == "unreadable" || setup == "read-only") && runningAsRoot())
            QSKIP("root passes permission checks");
        // The file would light the whole first column, while the store has only pixel 3 lit when
        // the button is pressed. A read that partly succeeded would therefore show.
        const QByteArray old = block(0, {kOnes});
        if (setup == "directory")
            QVERIFY(QDir().mkdir(kFile));
        if (setup == "named pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(kFile).constData(), 0600), 0);
        if (setup == "link to /dev/zero")
            QVERIFY(QFile::link("/dev/zero", kFile));
        // "size limit, no file" is left out on purpose: with no earlier file the message must say
        // that none was created.
        if (setup == "unreadable" || setup == "read-only" || setup == "size limit")
            putFile(kFile, old);
        if (setup == "unreadable" || setup == "read-only")
            QVERIFY(QFile::setPermissions(kFile, setup == "unreadable" ? QFile::WriteOwner : QFile::ReadOwner));
        SoftFonts d(bus().state());
        d.show();
        clickPixel(d, 3);
        const std::string before = bus().state().FontBits;
        {
            // Under the limit the write fails and the window stays: the program's set-up (run by
            // initTestCase) ignores SIGXFSZ, which would otherwise end this process.
            std::optional<FileSizeLimit> limit;
            // Matches both size-limit set-ups. The limit is kept to the inner block, so the
            // screenshot and the checks after it are not held to 1000 bytes.
            if (setup.startsWith("size limit"))
                limit.emplace(1000);
            QTest::mouseClick(reading ? d.cmdReadFontFile : d.cmdWriteFontFile, Qt::LeftButton);
        }
        QVERIFY(d.isVisible());
        QCOMPARE(bus().state().FontBits, before);
        verifyGridMatchesStore(d);
        const QList<QMessageBox *> shown = messages(d);
        // Exactly one message: a failure must neither pass in silence nor be reported twice.
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0]->isVisible());
        QCOMPARE(shown[0]->text(), says);
        const QString details = shown[0]->informativeText();
        QVERIFY2(details.contains(QDir(m_dir.path()).absoluteFilePath(kFile)), qPrintable(details));
        QVERIFY2(details.contains(reason, Qt::CaseInsensitive), qPrintable(details));
        if (setup == "read-only") {
            QFile::setPermissions(kFile, QFile::ReadOwner | QFile::WriteOwner);
            QCOMPARE(fileBytes(kFile), old);
        }
        if (setup == "size limit")
            QCOMPARE(fileBytes(kFile), old);
        if (setup == "size limit, no file")
            QVERIFY(!QFileInfo::exists(kFile));
        saveScreenshot(shown[0], QString("soft-fonts-%1-failure-%2").arg(reading ? "read" : "write", setup));
        shown[0]->close();
    }

    // The current folder deleted under the open designer: the message names the folder it was
    // and says that it is gone; nothing claims an earlier file survived.
    void designerAfterFolderDeleted_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::addColumn<QString>("says");
        QTest::newRow("read") << true << "The font data could not be read from the file.";
        QTest::newRow("write") << false << "The font data could not be written to the file; no file was created.";
    }
    void designerAfterFolderDeleted()
    {
        QFETCH(bool, reading);
        QFETCH(QString, says);
        QVERIFY(QDir().mkdir("gone"));
        putFile("gone/" + kFile, block(0, {kOnes}));
        // The designer is opened inside the folder, so its relative file name refers to a place
        // that disappears while the window is still open.
        QVERIFY(QDir::setCurrent("gone"));
        SoftFonts d(bus().state());
        d.show();
        clickPixel(d, 3);
        const std::string before = bus().state().FontBits;
        // An absolute path is used because the process stands in the folder being deleted. On the
        // platforms where this is allowed the process keeps running, with a current directory that
        // has no name any more.
        QVERIFY(QDir(m_dir.filePath("gone")).removeRecursively());
        QVERIFY(!QFileInfo::exists(m_dir.filePath("gone")));
        QTest::mouseClick(reading ? d.cmdReadFontFile : d.cmdWriteFontFile, Qt::LeftButton);
        // Back to a folder that exists before the checks, so that a failing one does not leave the
        // process in the deleted folder.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QVERIFY(d.isVisible());
        QCOMPARE(bus().state().FontBits, before);
        const QList<QMessageBox *> shown = messages(d);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0]->text(), says);
        const QString details = shown[0]->informativeText();
        QVERIFY2(details.contains(m_dir.filePath("gone/" + kFile)), qPrintable(details));
        QVERIFY2(details.contains("Its folder has been deleted"), qPrintable(details));
        // The write must fail rather than make the folder anew.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("gone")));
        shown[0]->close();
    }

    // Opened modally: the poll pauses, Instructions opens over it, Esc closes both in turn.
    void showModal()
    {
        QStringList seen;
        // Set before showModal(), which does not return until the designer is closed. The timer
        // fires in the modal event loop, and the reference to seen stays valid because this
        // function is still waiting.
        QTimer::singleShot(0, [&seen] {
            auto *designer = qobject_cast<SoftFonts *>(QApplication::activeModalWidget());
            seen << (designer ? "designer" : "none") << (Forms::busy() ? "busy" : "idle")
                 << QString::number(Forms::openCount());
            if (!designer)
                return;
            saveScreenshot(designer, "soft-fonts");
            // Armed before the click for the same reason: the click opens Instructions modally and
            // comes back only when that is closed, so the Escape has to be waiting already.
            QTimer::singleShot(0, [&seen] {
                auto *help = qobject_cast<FontInstruct *>(QApplication::activeModalWidget());
                seen << (help ? "instructions" : "none");
                if (help)
                    QTest::keyClick(help, Qt::Key_Escape);
            });
            QTest::mouseClick(designer->cmdFontInstructions, Qt::LeftButton);
            // The click has returned, so Instructions is closed and the designer must be the
            // active modal window again. Escape then ends the outer loop as well.
            seen << (qobject_cast<SoftFonts *>(QApplication::activeModalWidget()) ? "designer again" : "none");
            QTest::keyClick(designer, Qt::Key_Escape);
        });
        SoftFonts::showModal(bus().state(), nullptr);
        // The list is compared as a whole, so it proves the order of the steps and that both
        // timers ran.
        QCOMPARE(seen, (QStringList{"designer", "busy", "1", "instructions", "designer again"}));
        QVERIFY(!Forms::busy());
        QCOMPARE(bus().state().FontBits, std::string(FontLayout::PixelCount, '0'));
    }
};

QTEST_MAIN(TestFonts)
#include "test_fonts.moc"
