// The font store's layout, the font file (its exact writer, its tolerant reader, reading and writing on disk through the safe replace) and the upload sequence.
#include "core/bus/bus_state.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"
#include "core/fonts/font_upload.h"
#include "support/fake_file_writes.h"
#include "support/file_size_limit.h"
#include "support/ordinary_user.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"
#include "support/test_files.h"
#include "support/virtual_board_fixture.h"
#include "words/file_words.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A bare name without a folder, so it lands in whatever folder the process is in. The tests that
// check a result's path compare it with this name made absolute under m_dir, which holds only
// while m_dir is the current folder.
const QString kFile = QStringLiteral("KLD7140-1_fonts.txt");

// A font file operation run with an ordinary user's permissions (see asOrdinaryUser), its result
// carried back whole.
std::optional<FontFileResult> asOrdinaryUser(const std::function<FontFileResult()> &operation)
{
    // The helper can bring back only a string, so the six fields are joined with NUL, a character
    // that neither a path nor a system error text can contain. The enum and the byte count travel
    // as decimal numbers.
    const std::optional<std::string> out = ::asOrdinaryUser([&operation] {
        const FontFileResult r = operation();
        return std::string(r.ok ? "1" : "0") + '\0' + std::to_string(int(r.left)) + '\0'
               + std::to_string(r.bytesWritten) + '\0' + r.path + '\0' + r.reason + '\0' + r.restoreReason;
    });
    if (!out)
        return std::nullopt;
    const QList<QByteArray> fields = QByteArray::fromStdString(*out).split('\0');
    // An empty trailing field still counts, because split keeps empty parts, so a result without a
    // restoreReason also gives six. Any other count means the string was cut or a field held a
    // NUL, and the caller's QVERIFY on the optional then fails instead of reading the wrong
    // fields.
    if (fields.size() != 6)
        return std::nullopt;
    // The struct is filled by position, in an order that differs from the string's: path and
    // reason (3 and 4) come before left and bytesWritten (1 and 2). A member added to
    // FontFileResult has to be added to the string, to the count of six and here.
    return FontFileResult{fields[0] == "1",
                          fields[3].toStdString(),
                          fields[4].toStdString(),
                          FontFileResult::Left(fields[1].toInt()),
                          size_t(fields[2].toULongLong()),
                          fields[5].toStdString()};
}

// The file type bits of what stands at the path itself, or 0 when nothing can be found there. It
// uses lstat, so a symbolic link reports as a link and not as its target; a link replaced by a
// regular file therefore shows as a change of type.
mode_t fileType(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// The store after reading `file` into 840 'x' characters, so every replaced character shows.
std::string readIntoMarked(const QByteArray &file)
{
    std::string bits(FontLayout::PixelCount, 'x');
    // The view is given its size explicitly, so NUL bytes inside the file reach the reader instead
    // of ending the text.
    applyFontFileText(std::string_view(file.constData(), size_t(file.size())), bits);
    return bits;
}
} // namespace

// The Qt test object for the font code. Qt runs initTestCase once, then init, the slot and cleanup
// for each data row, so every row begins with a renewed bus and with m_dir.empty() having reported
// true. Tests use relative paths inside m_dir. A slot named with _data supplies the rows of the
// slot without that ending.
class TestFontFile : public QObject
{
    Q_OBJECT

    WorkingFolder m_dir;
    FreshBus bus; // the simulated port only, the panel's start values

    // A folder "own" holding the font file `path` with `content` and a hard link to it, both the
    // ordinary user's; the folder takes no new file unless `writable`.
    static void prepareOwnFolder(const QString &path, const QString &link, const QByteArray &content, bool writable)
    {
        // The checks in this helper return only from the helper, so a caller must look at
        // QTest::currentTestFailed() before going on. The file and its link are made first,
        // because a folder without write permission would refuse both. The link shares the file's
        // inode, so handing over the path hands over the link too.
        QVERIFY(QDir().mkdir("own"));
        putFile(path, content);
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        QVERIFY(giveToOrdinaryUser("own"));
        QVERIFY(giveToOrdinaryUser(path));
        // Read and search permission without write: the user can still open and list what is in
        // the folder, but cannot create, rename or remove an entry there. That rules out a
        // temporary file and a rename over the old one.
        if (!writable)
            QVERIFY(QFile::setPermissions("own", QFile::ReadOwner | QFile::ExeOwner));
    }

private slots:
    void initTestCase()
    {
        // As both programs do at start: a file-size limit is then an error, not the end.
        std::signal(SIGXFSZ, SIG_IGN);
        // Entered once for the whole run, before the first data row, since the file names used
        // below are relative.
        QVERIFY(m_dir.enter());
    }
    void cleanupTestCase() { m_dir.leave(); }
    void init()
    {
        bus.renew();
        QVERIFY(m_dir.empty());
    }
    void cleanup() { bus.clear(); }

    // --- store layout ---

    void layout_data()
    {
        // The rows pin the formula index = font * 35 + column * 7 + row, with row 0 at the bottom.
        // Font 1, column 2, row 6 gives 35 + 14 + 6 = 55, and the last pixel gives 23 * 35 + 4 * 7
        // + 6 = 839, so the store has 840 characters.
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
        // The index is checked in both directions: from font, column and row to the index, and
        // from the index back to each of the three.
        QCOMPARE(FontLayout::pixelIndex(font, column, row), index);
        QCOMPARE(FontLayout::fontOf(index), font);
        QCOMPARE(FontLayout::columnOf(index), column);
        QCOMPARE(FontLayout::rowOf(index), row);
        std::string bits = blankFontBits();
        setPixel(bits, index, true);
        // A blank store holds spaces, and columnByte passes them through as they are; only the
        // leading bit 7 is a fixed '0'. The pixel at row r therefore stands at position r + 1: row
        // 0 right after the '0', row 6 as the last of the eight characters.
        std::string expected = "0       "; // bit 7, then the column's seven characters bottom first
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
        // The size follows from the layout. Each of the 24 blocks has five data lines of 15 bytes
        // and an empty line of 2, together 77. The header takes 9 bytes for fonts 0 to 9 and 10
        // bytes for fonts 10 to 23. That is 24 * 77 + 10 * 9 + 14 * 10 = 2078, over 24 * 7 = 168
        // lines.
        QCOMPARE(text.size(), 2078);
        // All three counts must agree: 168 pairs, and no more LF or CR than that, so neither
        // character occurs on its own.
        QCOMPARE(text.count("\r\n"), 168);
        QCOMPARE(text.count('\n'), 168);
        QCOMPARE(text.count('\r'), 168);
        QVERIFY(text.endsWith("Data 00000000\r\n\r\n"));
        // Splitting at LF leaves the CR on each line, which is why the expected lines end in one.
        // A block is seven lines long, so the header of font n is at line n * 7.
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.first(), QByteArray("Font 0 \r"));
        QCOMPARE(lines.mid(7, 7), (QList<QByteArray>{"Font 1 \r", "Data 01000000\r", "Data 01000000\r",
                                                     "Data 01111111\r", "Data 01000000\r", "Data 01000000\r", "\r"}));
        QCOMPARE(lines.at(9 * 7), QByteArray("Font 9 \r"));
        QCOMPARE(lines.at(23 * 7), QByteArray("Font 23 \r"));
    }

    void headerNumber_data()
    {
        // The rows expect the number to come from the two characters after the first five. "Font
        // 123" yields "12", "Font -1" yields -1, and "Font  9" yields " 9", which is 9. A line too
        // short to reach that place, or text there that is no number, gives 0 and not an error, so
        // such a header selects font 0.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("number");
        QTest::newRow("7") << QByteArray("Font 7 ") << 7;
        QTest::newRow("12") << QByteArray("Font 12 ") << 12;
        QTest::newRow("123 reads two places") << QByteArray("Font 123") << 12;
        QTest::newRow("-1") << QByteArray("Font -1") << -1;
        QTest::newRow("+3") << QByteArray("Font +3") << 3;
        QTest::newRow("letter") << QByteArray("Font x") << 0;
        QTest::newRow("digit then letter") << QByteArray("Font 9x") << 9;
        QTest::newRow("blank inside") << QByteArray("Font  9") << 9;
        QTest::newRow("too short") << QByteArray("Font5") << 0;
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
        // A store of 'x' shows which characters the reader wrote and which it left alone. An empty
        // list means that the file changes nothing at all.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("changed");
        const QString ones = "1111111";
        QTest::newRow("font 5 only") << fontBlock(
            5, {FullColumnLine, FullColumnLine, FullColumnLine, FullColumnLine, FullColumnLine})
                                     << QStringList{"5 0 " + ones, "5 1 " + ones, "5 2 " + ones, "5 3 " + ones,
                                                    "5 4 " + ones};
        QTest::newRow("three data lines") << fontBlock(2, {FullColumnLine, FullColumnLine, FullColumnLine})
                                          << QStringList{"2 0 " + ones, "2 1 " + ones, "2 2 " + ones};
        QTest::newRow("six data lines") << fontBlock(
            2, {FullColumnLine, FullColumnLine, FullColumnLine, FullColumnLine, FullColumnLine, "Data 00000000"})
                                        << QStringList{"2 0 " + ones, "2 1 " + ones, "2 2 " + ones, "2 3 " + ones,
                                                       "2 4 " + ones};
        QTest::newRow("data before the first header")
            << QByteArray("Data 01111111\r\nData 01111111\r\n") << QStringList{};
        QTest::newRow("font 24") << fontBlock(24, {FullColumnLine, FullColumnLine}) << QStringList{};
        QTest::newRow("font -1") << fontBlock(-1, {FullColumnLine, FullColumnLine}) << QStringList{};
        // The character after "Data " must be '0' and is not stored; what follows fills the column
        // from the bottom row up. Here "101" sets rows 0 to 2, and rows 3 to 6 keep their earlier
        // value.
        QTest::newRow("Data 0101") << fontBlock(4, {"Data 0101"}) << QStringList{"4 0 101xxxx"};
        // A character other than 0 or 1 does not reject the line. It keeps its place, so the ones
        // behind it still land in rows 2 to 6.
        QTest::newRow("Data 01x11111") << fontBlock(4, {"Data 01x11111"}) << QStringList{"4 0 1x11111"};
        // A data line without pixels still uses up its column, so the full line after it goes to
        // column 1. In the next row the line starting "Data 1" uses up none, and the full line
        // goes to column 0.
        QTest::newRow("empty data line") << fontBlock(4, {"Data 0", FullColumnLine}) << QStringList{"4 1 " + ones};
        QTest::newRow("Data 1 is not a column")
            << fontBlock(4, {"Data 11111111", FullColumnLine}) << QStringList{"4 0 " + ones};
        QTest::newRow("lower-case keywords") << QByteArray("font 3\r\ndata 01111111\r\n") << QStringList{};
        QTest::newRow("leading blank") << QByteArray(" Font 3\r\nData 01111111\r\n") << QStringList{};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("Font 123 is font 12") << QByteArray("Font 123\r\nData 01111111") << QStringList{"12 0 " + ones};
        QTest::newRow("Fonts is font 0") << QByteArray("Fonts\r\nData 01111111") << QStringList{"0 0 " + ones};
        QTest::newRow("Font5 is font 0") << QByteArray("Font5\r\nData 01111111") << QStringList{"0 0 " + ones};
        // The second block for font 3 has one data line, so it overwrites column 0 only; column 1
        // keeps what the first block put there.
        QTest::newRow("later block wins")
            << fontBlock(3, {FullColumnLine, FullColumnLine}) + fontBlock(3, {"Data 00000000"})
            << QStringList{"3 0 0000000", "3 1 " + ones};
        // A header with a number out of range still closes the block before it. Otherwise "Data
        // 00000000" would have been taken as column 1 of font 3.
        QTest::newRow("header ends the block")
            << QByteArray("Font 3\r\nData 01111111\r\nFont 24\r\nData 00000000\r\n") << QStringList{"3 0 " + ones};
        QTest::newRow("characters after the 13th") << fontBlock(1, {"Data 01111111000"}) << QStringList{"1 0 " + ones};
        // A CR, an LF and a CR LF pair each end a line, so CR CR LF gives one extra empty line,
        // which uses up no column. The last line has no line end and still counts: "Data 0111"
        // sets three rows of column 2.
        QTest::newRow("lone CR, lone LF, CR CR LF, no last line end")
            << QByteArray("Font 7 \rData 01111111\nData 00000000\r\r\nData 0111")
            << QStringList{"7 0 " + ones, "7 1 0000000", "7 2 111xxxx"};
        // The length 46 is given because the array constructor would otherwise stop at the first
        // NUL. The literal is broken up so that the digits after \x00 and \xff are not read as
        // part of the escape. "F\x00nt 9" is no header, so the full line after it continues font 8
        // at column 1.
        QTest::newRow("NUL and non-ASCII bytes")
            << QByteArray("Font 8\r\nData 0\x00"
                          "1\xff"
                          "1111\r\nF\x00nt 9\r\nData 01111111\r\n",
                          46)
            << QStringList{QString("8 0 ") + QChar(0) + "1" + QChar(0xff) + "1111", "8 1 " + ones};
        // The UTF-8 byte-order mark. The rows expect it to be skipped once, whole, and at the very
        // start of the file only; anywhere else, or in part, its bytes belong to the line and keep
        // a header from being recognised.
        const QByteArray mark = "\xEF\xBB\xBF";
        QTest::newRow("byte-order mark before font 0")
            << mark + fontBlock(0, {FullColumnLine}) << QStringList{"0 0 " + ones};
        QTest::newRow("byte-order mark alone") << mark << QStringList{};
        QTest::newRow("byte-order mark then a line end")
            << mark + "\r\nFont 2 \r\n" + FullColumnLine << QStringList{"2 0 " + ones};
        QTest::newRow("second byte-order mark is part of the line")
            << mark + mark + fontBlock(0, {FullColumnLine}) << QStringList{};
        QTest::newRow("byte-order mark on a later line is part of it") // so that line is no header
            << fontBlock(1, {FullColumnLine}) + mark + fontBlock(2, {FullColumnLine})
            << QStringList{"1 0 " + ones, "1 1 " + ones};
        QTest::newRow("part of a mark is part of the line")
            << QByteArray("\xEF\xBB") + fontBlock(0, {FullColumnLine}) << QStringList{};
        QTest::newRow("part of a mark, then a line end")
            << QByteArray("\xEF\xBB\r\nFont 3 \r\n") + FullColumnLine << QStringList{"3 0 " + ones};
        // Both lines run on for 1 MiB past the part that matters. The result must depend on the
        // first characters only, and the byte-at-a-time pass below goes through more than two
        // million feeds for this row.
        QTest::newRow("megabyte lines") << QByteArray("Font 6 ") + QByteArray(1 << 20, ' ') + "\r\n" + FullColumnLine
                                               + QByteArray(1 << 20, '0') + "\r\n"
                                        << QStringList{"6 0 " + ones};
    }
    void readerRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, changed);
        std::string expected(FontLayout::PixelCount, 'x');
        // Each entry is split into font, column and characters, and the characters are laid over
        // the marked store from that column's start. toLatin1 turns each character into exactly
        // one byte, which the row with NUL and 0xff relies on.
        for (const QString &change : changed) {
            const QStringList parts = change.split(' ');
            const QByteArray chars = parts[2].toLatin1();
            std::copy(chars.begin(), chars.end(),
                      expected.begin() + FontLayout::columnStart(parts[0].toInt(), parts[1].toInt()));
        }
        const std::string got = readIntoMarked(file);
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(QByteArray::fromStdString(got), QByteArray::fromStdString(expected));

        // The same file fed a byte at a time gives the same store.
        std::string bytewise(FontLayout::PixelCount, 'x');
        // Feeding single bytes splits everything that spans several: the CR LF pair, the three
        // bytes of the mark, the keywords. The reader has to carry its state from one feed to the
        // next, and finish() is the only sign that a last line without a line end is complete.
        FontFileReader reader(bytewise);
        for (char c : file)
            reader.feed(std::string_view(&c, 1));
        reader.finish();
        QCOMPARE(QByteArray::fromStdString(bytewise), QByteArray::fromStdString(expected));
    }

    void writeThenRead()
    {
        putFile(kFile, QByteArray(5000, 'z')); // a longer earlier file is replaced completely
        const std::string bits = patternFontBits();
        QVERIFY(writeFontFile(kFile.toStdString(), bits).ok);
        const QByteArray first = fileBytes(kFile);
        QCOMPARE(first, QByteArray::fromStdString(fontFileText(bits)));
        // Writing the same store over its own file must succeed and give the same bytes again.
        QVERIFY(writeFontFile(kFile.toStdString(), bits).ok);
        QCOMPARE(fileBytes(kFile), first);
        // The target starts as all spaces, so equality with the pattern can come only from what
        // was read from the file.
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
            // Root is not held back by permission bits, so the read would succeed and the row
            // would prove nothing.
            if (runningAsRoot())
                QSKIP("root reads any file");
            putFile(kFile, fontBlock(0, {FullColumnLine}));
            QVERIFY(QFile::setPermissions(kFile, QFile::WriteOwner));
        }
        std::string bits = patternFontBits();
        const FontFileResult result = readFontFile(path.toStdString(), bits);
        QVERIFY(!result.ok);
        // The result names the file by its absolute path even though a relative one was passed in.
        QCOMPARE(QString::fromStdString(result.path), QDir(m_dir.path()).absoluteFilePath(path));
        QCOMPARE(QString::fromStdString(result.reason), reason);
        // A failed read must leave the caller's store as it was, not blanked or partly filled.
        QCOMPARE(bits, patternFontBits());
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
        QTest::newRow("path under a plain file")
            << "plain file" << QString("notadir/") + kFile << Left::NoFile << "Not a directory";
        QTest::newRow("folder missing") << "none"
                                        << "gone/" + kFile << Left::NoFile << "Its folder does not exist";
        QTest::newRow("file size limit (disk full)") << "size limit" << kFile << Left::EarlierFile << "File too large";
        QTest::newRow("read-only directory, no file yet")
            << "read-only directory" << QString("ro/") + kFile << Left::NoFile << "Permission denied";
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
        // partial or complete overwrite would show.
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
            QVERIFY(
                QFile::setPermissions("ro", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        }
        if (setup == "size limit" || setup == "read-only file")
            putFile(path, old);
        // Read permission is given to the owner and to others, so the ordinary user can read the
        // file whichever of the two he is, but has no write permission.
        if (setup == "read-only file")
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther));
        // Taken before the write so that it can be compared afterwards. It is 0 where there is no
        // file yet, or where the folder in the path is missing or is a plain file.
        const mode_t typeBefore = fileType(path);

        const auto write = [&path] { return writeFontFile(path.toStdString(), patternFontBits()); };
        std::optional<FontFileResult> result;
        if (setup == "size limit") {
            // 1000 bytes is less than the 2078 the writer needs, so the write stops part-way. The
            // limit object lives only in this block, around the one call.
            const FileSizeLimit limit(1000);
            result = write();
        } else if (setup.startsWith("read-only")) // root would write through the permissions
            result = asOrdinaryUser(write);
        else
            result = write();

        QVERIFY(result);
        QVERIFY(!result->ok);
        QCOMPARE(QString::fromStdString(result->path), QDir(m_dir.path()).absoluteFilePath(path));
        // Checked with contains and not for equality, because some rows give only a part of the
        // reason, such as "is not writable".
        QVERIFY2(QString::fromStdString(result->reason).contains(reason), result->reason.c_str());
        QCOMPARE(result->left, left);
        if (left == Left::EarlierFile)
            QCOMPARE(fileBytes(path), old);
        if (left == Left::NoFile)
            QCOMPARE(fileType(path), mode_t(0));
        QCOMPARE(fileType(path), typeBefore);
        if (setup == "link to /dev/zero") {
            // The type check above sees only that a link is still there. This one makes sure that
            // it still points to the device, and the next that the device itself was not replaced
            // by a regular file, which a run as root could do.
            QCOMPARE(QFileInfo(kFile).symLinkTarget(), QString("/dev/zero"));
            QCOMPARE(fileType("/dev/zero"), mode_t(S_IFCHR));
        }
        // No temporary file is left beside it.
        const QDir dir = QFileInfo(path).absoluteDir();
        // Hidden and System are needed to see dot files and entries such as pipes, which a plain
        // listing leaves out. If the folder does not exist, the list is empty and the loop checks
        // nothing.
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            QVERIFY2(name == kFile || name == "notadir" || name == "ro", qPrintable(name));
    }

    // Where the folder takes new files, the file is replaced by a complete new one; where it does
    // not, a file the user may write is rewritten in place, keeping its owner and hard links.
    void writeReplacesOrRewritesInPlace_data()
    {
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
        // Four copies of the 2078 bytes make 8312, enough to cut either 100 or 7000 from. The
        // longer one shows whether the file is shortened to the new length, the shorter one
        // whether it grows.
        if (earlierLength)
            old = old.repeated(4).left(earlierLength);
        const QByteArray written = QByteArray::fromStdString(fontFileText(patternFontBits()));
        prepareOwnFolder(path, link, old, folderWritable);
        if (QTest::currentTestFailed())
            return;
        struct stat before = {}, after = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

        const auto result = asOrdinaryUser([&path] { return writeFontFile(path.toStdString(), patternFontBits()); });
        QVERIFY(result);
        QVERIFY2(result->ok, result->reason.c_str());
        QCOMPARE(fileBytes(path), written);
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        // The inode tells the two ways apart: a replacement is a new file with a new inode, a
        // rewrite keeps the old one.
        QCOMPARE(after.st_ino == before.st_ino, !folderWritable);
        QCOMPARE(after.st_uid, before.st_uid);
        // After a replacement the second name still leads to the old inode and its old bytes.
        // After a rewrite both names lead to the same file, so the link shows the new content.
        QCOMPARE(fileBytes(link), folderWritable ? old : written);
        QStringList names =
            QDir("own").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // The expected order is by character code, where the capital K comes before the small h.
        // QDir lists names without regard to case by default, which would put "hard link" first.
        names.sort();
        QCOMPARE(names, (QStringList{kFile, "hard link"})); // no temporary file left
    }

    // Rewritten in place, a write that cannot complete loses nothing: a file-size limit or a full
    // disk stops it before any byte changes, a write that fails part-way puts the earlier bytes
    // back; only a disk that then refuses those too leaves the file damaged, and says so.
    void writeInPlaceFailureKeepsTheFile_data()
    {
        using Left = FontFileResult::Left;
        QTest::addColumn<QByteArray>("earlier");
        QTest::addColumn<qint64>("sizeLimit"); // 0: none
        QTest::addColumn<int>("reserveErrno"); // the disk refuses the reservation
        QTest::addColumn<int>("failAfter"); // bytes the disk takes before it fails; -1: all
        QTest::addColumn<int>("restoreErrno"); // and then refuses the earlier bytes
        QTest::addColumn<Left>("left");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("told");
        // The new content is 2078 bytes, so the three earlier files are just as long, much shorter
        // and, at 7078 bytes, longer. Putting the earlier content back therefore has to restore
        // the length as well as the bytes.
        const QByteArray full = QByteArray::fromStdString(fontFileText(std::string(FontLayout::PixelCount, '1')));
        const QByteArray shortFile = fontBlock(5, {FullColumnLine, FullColumnLine});
        const QByteArray longFile = full + QByteArray(5000, '#');
        const QString unchanged = "the earlier file is unchanged", putBack = "its earlier content has been put back";
        QTest::newRow("file-size limit below the file")
            << full << qint64(1000) << 0 << -1 << 0 << Left::EarlierFile << "File too large" << unchanged;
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
        // The write phase has begun here, although no byte was taken, so the outcome is Restored
        // and not EarlierFile, which is kept for failures up to the reservation.
        QTest::newRow("write fails at once")
            << full << qint64(0) << 0 << 0 << 0 << Left::Restored << "No space left on device" << putBack;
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
        const QByteArray written = QByteArray::fromStdString(fontFileText(patternFontBits()));
        prepareOwnFolder(path, "own/hard link", earlier, false);
        if (QTest::currentTestFailed())
            return;
        // The fakes are reached through a shared object, so they are reset before this row sets
        // its own values, and those are set before the operation runs. With failAfter at -1 the
        // write settings stay at their defaults.
        fakeFileWrites() = {};
        fakeFileWrites().reserveErrno = reserveErrno;
        if (failAfter >= 0) {
            fakeFileWrites().failAfter = size_t(failAfter);
            fakeFileWrites().failErrno = ENOSPC;
        }
        fakeFileWrites().restoreErrno = restoreErrno;
        const auto result = asOrdinaryUser([&path, sizeLimit] {
            // Optional, because constructing the limit puts it in force, and 0 in a row means no
            // limit. It is created inside the operation and goes when the operation returns, so
            // preparing and checking the files is not affected.
            std::optional<FileSizeLimit> limit;
            if (sizeLimit)
                limit.emplace(rlim_t(sizeLimit));
            return writeFontFile(path.toStdString(), patternFontBits(), fakeInPlaceCalls());
        });
        // Reset before the checks, since a failing QVERIFY or QCOMPARE returns from the slot at
        // once and would leave the fakes set for the next row.
        fakeFileWrites() = {};
        QVERIFY(result);
        QVERIFY(!result->ok);
        QCOMPARE(result->left, left);
        QCOMPARE(QString::fromStdString(result->reason), reason);
        if (left == Left::Incomplete) {
            QCOMPARE(result->bytesWritten, size_t(failAfter));
            // With 1000 bytes taken, the file is the first 1000 new bytes followed by the earlier
            // content from byte 1000 on. The length must not have been cut to what was written.
            QCOMPARE(fileBytes(path), written.left(failAfter) + earlier.mid(failAfter));
        } else {
            QCOMPARE(fileBytes(path), earlier); // byte for byte, and as long as it was
        }
        QCOMPARE(fileBytes("own/hard link"), fileBytes(path)); // the same file, never a new one
        const QString text = QString::fromStdString(fontWriteFailureText(*result));
        QVERIFY2(text.contains(told), qPrintable(text));
        // The message speaks of a rewrite only when writing had started, that is for Restored and
        // Incomplete.
        QCOMPARE(text.contains("rewritten in place"), left != Left::EarlierFile);
    }

    // --- upload ---

    // Rows: lit pixels, and the column bytes (write 2 onwards) that are not "00000000".
    void uploadSequence_data()
    {
        // Write 1 comes before the columns, and writes 2 to 121 carry the 24 * 5 = 120 columns in
        // store order. Pixel i belongs to write i / 7 + 2, and its row i % 7 counts from bit 6
        // downwards. Pixel 839 is column 119, row 6: write 121, value 00000001.
        QTest::addColumn<QList<int>>("lit");
        QTest::addColumn<bool>("blank");
        QTest::addColumn<QStringList>("nonZero"); // "write-number bits", writes counted from 1
        QTest::newRow("never normalised: spaces send 0x00") << QList<int>{} << true << QStringList{};
        QTest::newRow("bottom-left -> 0x40") << QList<int>{0} << false << QStringList{"2 01000000"};
        QTest::newRow("top-left -> 0x01") << QList<int>{6} << false << QStringList{"2 00000001"};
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
        // Each word is the eight address bits passed to UploadFonts followed by eight data bits.
        // The first word has data bit 7 set, the bit that is 0 in every column byte; the other 120
        // are zero unless the row says otherwise.
        QStringList expected(121, "0000010100000000");
        expected[0] = "0000010110000000";
        for (const QString &entry : nonZero)
            expected[entry.section(' ', 0, 0).toInt() - 1] = "00000101" + entry.section(' ', 1);

        // The recorder has to exist before the upload, since the words are rebuilt from the port
        // values it collects while the bits are sent.
        PortRecorder rec(bus());
        UploadFonts(bus(), "00000101", bits, 1, false);
        QStringList got;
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
        VirtualBoardFixture bench(bus(), 3, 3);
        BusState &b = bus().state();
        // The state must match the bench: the flag selects which of the two buses the upload uses,
        // and both driver counts equal the three chips built on each.
        b.SpiSelected = spi;
        b.SpiDriverCount = b.I2cDriverCount = 3;
        // A different byte in every column: bit 6 the bottom row, bit 0 the top row.
        std::string bits(FontLayout::PixelCount, '0');
        std::array<uint8_t, 120> expected{};
        for (int column = 0; column < 120; ++column) {
            // 37 is odd, so multiplying by it modulo 128 gives 120 different values, and a swapped
            // or shifted column cannot go unnoticed. Column 0 is 11, binary 0001011; the mask 0x40
            // >> row then lights rows 3, 5 and 6.
            expected[size_t(column)] = uint8_t((column * 37 + 11) % 128);
            for (int row = 0; row < 7; ++row)
                setPixel(bits, column * 7 + row, expected[size_t(column)] & (0x40 >> row));
        }
        UploadFonts(bus(), "00000101", bits, int16_t(driver), global);
        for (int chip = 1; chip <= 3; ++chip) {
            const LedChip &c = spi ? bench.spiChip(chip) : bench.i2cChip(chip);
            const bool receives = receivers.contains(chip);
            // One comparison covers both cases: a receiver must hold exactly the expected bytes,
            // another chip must not. The check below goes further and wants that other chip's font
            // RAM still all zero, so a partial upload to it fails too.
            QVERIFY2((c.fontRam() == expected) == receives, qPrintable(QString::number(chip)));
            if (!receives)
                QVERIFY(c.fontRam() == decltype(expected){});
        }
    }
};

// Supplies a main without a GUI application, so the test needs no display. The .moc include that
// follows is required because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestFontFile)
#include "test_font_file.moc"
