// The font designer window: its grid, its keys and mouse, its file buttons and the messages when the font file cannot be read or written.
#include "core/bus/bus_state.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"
#include "support/file_size_limit.h"
#include "support/gui_helpers.h"
#include "support/ordinary_user.h"
#include "support/test_bus.h"
#include "support/test_files.h"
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

#include <optional>
#include <sys/stat.h>

namespace
{
// A relative name, so the designer's buttons and the tests' own reads and writes both resolve it
// against the current folder; that is why the tests run inside a working folder of their own.
const QString kFile = QStringLiteral("KLD7140-1_fonts.txt");
const QColor kRed(255, 0, 0), kGrey(0x80, 0x80, 0x80);

} // namespace

// Qt Test runs every slot on this one object, so the bus and the working folder outlive each test
// and have to be reset between them. The tests act on a designer through clicks and keys, then
// compare three things: the text in FontBits, the colours of the cells and, for the file buttons,
// the file or the message. A cell's index is font * 35 + column * 7 + row, with rows counted from
// the bottom: 55 = 1 * 35 + 2 * 7 + 6 is font 1, third column, top row.
class TestFonts : public QObject
{
    Q_OBJECT

    WorkingFolder m_dir;
    FreshBus bus; // the simulated port only, the panel's start values

    // Font file messages the designer has open.
    static QList<QMessageBox *> messages(const SoftFonts &d)
    {
        // Looks the messages up by object name among the designer's children, so other message
        // boxes would not be counted.
        return d.findChildren<QMessageBox *>("fontFileMessage");
    }
    // Checks each of the 840 cells against its character in the store. A failing check returns
    // from this helper only: the failure is recorded, but the calling test goes on with its next
    // line.
    void verifyGridMatchesStore(const SoftFonts &d)
    {
        const std::string &bits = bus().state().FontBits;
        // The size comes first because the loop indexes the string up to PixelCount - 1.
        QCOMPARE(bits.size(), size_t(FontLayout::PixelCount));
        for (int i = 0; i < FontLayout::PixelCount; ++i) {
            // The character is checked apart from the colour, since the next line takes anything
            // but '1' as grey: a stray 'x' over a grey cell would otherwise pass.
            QVERIFY2(bits[size_t(i)] == '0' || bits[size_t(i)] == '1', qPrintable(QString::number(i)));
            QCOMPARE(d.pixelColor(i), bits[size_t(i)] == '1' ? kRed : kGrey);
        }
    }
    // The centre is in the coordinates of the widget that holds the cell, not of the window, so
    // both must be asked for the same index.
    static void clickPixel(SoftFonts &d, int index)
    {
        QTest::mouseClick(d.pixelWidget(index), Qt::LeftButton, {}, d.pixelCenter(index));
    }
private slots:
    void initTestCase()
    {
        registerFontSubstitutes();
        // As the program does first: a file-size limit is then an error, not the end.
        setUpProcess();
        // When this fails Qt Test runs none of the test functions, so no font file is written into
        // the folder the program was started from.
        QVERIFY(m_dir.enter());
    }
    void cleanupTestCase() { m_dir.leave(); }
    // Runs before each test function, and a failure here skips that function.
    void init()
    {
        startFreshForms();
        bus.renew();
        // Tests leave font files, a directory, a pipe or a link under the same name; one left over
        // would change what the next test's file buttons meet.
        QVERIFY(m_dir.empty());
    }

    // --- designer ---

    void firstOpening()
    {
        SoftFonts d(bus().state());
        d.show();
        QCOMPARE(bus().state().FontBits, std::string(FontLayout::PixelCount, '0'));
        verifyGridMatchesStore(d);
        QCOMPARE(d.windowTitle(), QString("User Definable Fonts designer"));
        QCOMPARE(d.size(), QSize(779, 455));
        QCOMPARE(d.fraFont[0]->title(), QString("Soft Font 00"));
        QCOMPARE(d.fraFont[23]->title(), QString("Soft Font 23"));
        QCOMPARE(d.fraFont[9]->geometry(), QRect(104, 144, 94, 134)); // twips 1560, 2160, 1404 x 2004
        // Eight frames stand in a row, so font 23 = 2 * 8 + 7 is the last of the third row. Frames
        // are 96 pixels apart across and 136 down, starting at 8: 8 + 7 * 96 = 680 and 8 + 2 * 136
        // = 280.
        QCOMPARE(d.fraFont[23]->geometry().topLeft(), QPoint(680, 280));
        QCOMPARE(d.cmdReadFontFile->text(), QString("&Read font data from file KLD7140-1_fonts.txt"));
        QCOMPARE(d.cmdWriteFontFile->text(), QString("&Write font data to file KLD7140-1_fonts.txt"));
        QCOMPARE(d.cmdExit->geometry(), QRect(648, 424, 65, 25));
        QCOMPARE(d.FontFileName, kFile);
        // Cells stand upright: font 0 column 0 bottom at (8, 112), its top at (8, 16), column 1 at x 24.
        const auto cellIn = [&d](int i) {
            // A cell is 13 pixels square, so its top-left corner lies 6 pixels left of and above
            // its centre. Mapping to the window lets the result be compared with the frame's
            // position.
            return QRect(d.pixelWidget(i)->mapTo(&d, d.pixelCenter(i) - QPoint(6, 6)), QSize(13, 13));
        };
        QCOMPARE(cellIn(0), QRect(d.fraFont[0]->pos() + QPoint(8, 112), QSize(13, 13)));
        QCOMPARE(cellIn(6), QRect(d.fraFont[0]->pos() + QPoint(8, 16), QSize(13, 13)));
        QCOMPARE(cellIn(7), QRect(d.fraFont[0]->pos() + QPoint(24, 112), QSize(13, 13)));
        // The last cell is column 4, row 6 of its font. Cells are 16 pixels apart, which gives x =
        // 8 + 4 * 16 = 72 and, at the top, y = 16.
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
        // The whole string is compared, not just the one character, so a click that also changed
        // another cell would fail.
        std::string expected(FontLayout::PixelCount, '0');
        expected[size_t(index)] = '1';
        QCOMPARE(bus().state().FontBits, expected);
        QCOMPARE(d.pixelColor(index), kRed);
        verifyGridMatchesStore(d);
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
        // Having no frame problems proves little unless the frames are there, so their number is
        // checked too.
        QCOMPARE(d.findChildren<QGroupBox *>().size(), FontLayout::FontCount);
    }

    void pixelBesideFollowsTheFramesOnScreen_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("expected");
        // One step right adds 7 to the index and one step down subtracts 1, as rows count upwards:
        // 6 becomes 13 or 5.
        QTest::newRow("right within a font") << 6 << 1 << 0 << 13;
        QTest::newRow("down within a font") << 6 << 0 << 1 << 5;
        // Crossing to the next frame keeps the row: 34 is the top of font 0's last column, and 41
        // = 35 + 6 the top of font 1's first.
        QTest::newRow("right into the next frame") << 34 << 1 << 0 << 41;
        QTest::newRow("left into the frame before") << 37 << -1 << 0 << 30;
        // The frame below is eight fonts on, entered at its top row: 8 * 35 + 6 = 286.
        QTest::newRow("down into the frame below") << 0 << 0 << 1 << 286;
        QTest::newRow("up into the frame above") << 286 << 0 << -1 << 0;
        // At an outer edge of the whole grid the index comes back unchanged; the cursor does not
        // wrap round to the other side.
        QTest::newRow("top edge") << 6 << 0 << -1 << 6;
        QTest::newRow("left edge") << 6 << -1 << 0 << 6;
        // 276 = 7 * 35 + 4 * 7 + 3: the last column of font 7, which ends the first row of frames.
        QTest::newRow("right edge") << 276 << 1 << 0 << 276;
        QTest::newRow("bottom edge") << 805 << 0 << 1 << 805;
        // The highest index is a top cell, not a bottom one, so there is still room to move down.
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
        // Without an active window QApplication::focusWidget() gives null, and the focus checks
        // and key clicks below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(QApplication::focusWidget(), d.cmdExit);
        // One Tab round from Exit: the frame holding the cursor and the three other buttons.
        QList<QWidget *> stops;
        // Each Tab goes to the widget that has the focus by then. The limit of ten ends the loop
        // even if the focus never comes back to Exit.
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
        // Only the cursor's own cell is grabbed, so the difference found below has to lie in that
        // cell and not elsewhere in the frame.
        const QRect cell(d.pixelCenter(6) - QPoint(6, 6), QSize(13, 13));
        const QImage shown = grid->grab(cell).toImage();
        d.cmdExit->setFocus();
        QVERIFY2(grid->grab(cell).toImage() != shown, "the cursor is not drawn");
        grid->setFocus(Qt::TabFocusReason);

        // From the top row to the bottom one is six steps, 6 down to 0. The focus widget is asked
        // for anew at each key, because a step into another frame moves the focus to another
        // widget.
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
        // Four steps cross the columns 7, 14, 21 and 28, and the fifth enters the next font at 35,
        // still in the bottom row.
        QCOMPARE(d.cursorPixel(), 35);
        QCOMPARE(QApplication::focusWidget(), d.pixelWidget(35));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        expected[35] = '1';
        QCOMPARE(bus().state().FontBits, expected);
        saveScreenshot(&d, "soft-fonts-keyboard");
        // Down from the bottom row enters Soft Font 09; Space again turns the cell back off.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(d.cursorPixel(), 9 * 35 + 6);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        expected[35] = '0';
        QCOMPARE(bus().state().FontBits, expected);
        verifyGridMatchesStore(d);
        // The tab stop moved with the cursor; a click puts the cursor where it lands.
        QCOMPARE(d.pixelWidget(35)->focusPolicy(), Qt::StrongFocus);
        // Font 9 held the cursor a moment ago and has gone back to click-only focus, which keeps
        // it out of the Tab order. Were this not undone, each frame visited would stay behind as
        // another tab stop.
        QCOMPARE(d.pixelWidget(6 + 9 * 35)->focusPolicy(), Qt::ClickFocus);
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
        // Cells are 13 pixels wide and 16 apart, so 7 to 9 pixels right of a centre is gap; 8
        // falls in its middle.
        QTest::mouseClick(grid, Qt::LeftButton, {}, d.pixelCenter(0) + QPoint(8, 0)); // in the gap
        QTest::mousePress(grid, Qt::LeftButton, {}, d.pixelCenter(0)); // press on one cell,
        // Cell 7 is the bottom of the next column in the same frame, so one widget gets both the
        // press and the release and has to compare the cells itself.
        QTest::mouseRelease(grid, Qt::LeftButton, {}, d.pixelCenter(7)); // release on another
        QCOMPARE(bus().state().FontBits, std::string(FontLayout::PixelCount, '0'));
    }

    void reopenShowsTheSameAndNormalises()
    {
        // A reference, so the checks below see what the designer does to the store itself. Writing
        // by index needs the store to hold its 840 characters before a designer is opened.
        std::string &bits = bus().state().FontBits;
        bits[0] = '1';
        bits[1] = 'x';
        bits[839] = '1';
        // A zero character inside the string, which std::string keeps as part of its length. Like
        // the 'x' it must end up as '0', while the '1' beside it stays.
        bits[838] = '\0';
        {
            SoftFonts d(bus().state());
            d.show();
            QCOMPARE(d.pixelColor(1), kGrey);
            verifyGridMatchesStore(d);
            clickPixel(d, 100);
            QTest::keyClick(&d, Qt::Key_Escape);
            QVERIFY(!d.isVisible());
        }
        std::string expected(FontLayout::PixelCount, '0');
        expected[0] = expected[100] = expected[839] = '1';
        QCOMPARE(bits, expected);
        // A second designer has only the store to draw from, so the cell clicked in the first one,
        // 100, shows that the drawing outlived its window.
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
        // Smaller than the designed 779 by 455, so part of the content no longer fits; the frame
        // still must not be moved or squeezed.
        d.resize(300, 200);
        QCOMPARE(d.fraFont[15]->geometry(), frame);
    }

    void designerFileRoundTrip()
    {
        SoftFonts d(bus().state());
        d.show();
        for (int i : {0, 6, 55, 839})
            clickPixel(d, i);
        // A copy, because the clicks after the write change the store.
        const std::string drawn = bus().state().FontBits;
        saveScreenshot(&d, "soft-fonts-drawn");
        QTest::mouseClick(d.cmdWriteFontFile, Qt::LeftButton);
        QCOMPARE(fileBytes(kFile), QByteArray::fromStdString(fontFileText(drawn)));
        // Cell 0 was on and goes off, cell 1 was off and goes on, so the read has to set one cell
        // and clear another to bring the drawing back.
        clickPixel(d, 0);
        clickPixel(d, 1);
        QTest::mouseClick(d.cmdReadFontFile, Qt::LeftButton);
        QCOMPARE(bus().state().FontBits, drawn);
        verifyGridMatchesStore(d);
        QVERIFY(messages(d).isEmpty());
    }

    void designerReadRepaints()
    {
        // Of the eight characters the last seven make the column, and one that is not a digit
        // counts as off: 1x11111 is stored as 1011111.
        putFile(kFile, fontBlock(4, {"Data 01x11111"}));
        SoftFonts d(bus().state());
        d.show();
        QTest::mouseClick(d.cmdReadFontFile, Qt::LeftButton);
        verifyGridMatchesStore(d);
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
        // The written case has no end yet: each row adds what became of the file, which differs
        // between something that is no regular file, an earlier file kept and no file at all.
        const QString notRead = "The font data could not be read from the file.";
        const QString notWritten = "The font data could not be written to the file; ";
        // The last value is only a part of the message's details, looked for without regard to
        // case, as the rest holds the path.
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
        const QByteArray old = fontBlock(0, {FullColumnLine});
        if (setup == "directory")
            QVERIFY(QDir().mkdir(kFile));
        // Opening a pipe for reading normally waits until someone opens its other end. A designer
        // that simply opened it would hang here instead of showing a message.
        if (setup == "named pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(kFile).constData(), 0600), 0);
        // This device has no end, so reading it to the end would not finish.
        if (setup == "link to /dev/zero")
            QVERIFY(QFile::link("/dev/zero", kFile));
        if (setup == "unreadable" || setup == "read-only" || setup == "size limit")
            putFile(kFile, old);
        // Done after the file was filled, since putFile could not write to it once it is
        // read-only.
        if (setup == "unreadable" || setup == "read-only")
            QVERIFY(QFile::setPermissions(kFile, setup == "unreadable" ? QFile::WriteOwner : QFile::ReadOwner));
        SoftFonts d(bus().state());
        d.show();
        // Makes the store differ from both an empty one and the file's contents, so a failed read
        // that cleared or partly loaded it would show.
        clickPixel(d, 3);
        const std::string before = bus().state().FontBits;
        {
            // Under the limit the write fails and the window stays: the program's set-up (run by
            // initTestCase) ignores SIGXFSZ, which would otherwise end this process.
            std::optional<FileSizeLimit> limit;
            // Covers both size limit rows. The optional ends with this block, right after the
            // click, so the screenshot below is not written under the limit.
            if (setup.startsWith("size limit"))
                limit.emplace(1000);
            // The click returns with the message still open, which is why the message can be
            // looked up and closed afterwards.
            QTest::mouseClick(reading ? d.cmdReadFontFile : d.cmdWriteFontFile, Qt::LeftButton);
        }
        QVERIFY(d.isVisible());
        QCOMPARE(bus().state().FontBits, before);
        verifyGridMatchesStore(d);
        const QList<QMessageBox *> shown = messages(d);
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
        // The old bytes must all be there: a write that emptied the file first and then hit the
        // limit would have lost them.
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
        putFile("gone/" + kFile, fontBlock(0, {FullColumnLine}));
        QVERIFY(QDir::setCurrent("gone"));
        // Opened while the folder still exists. Once it is deleted the system can no longer tell
        // the path of the current folder, yet the message has to name it.
        SoftFonts d(bus().state());
        d.show();
        clickPixel(d, 3);
        const std::string before = bus().state().FontBits;
        QVERIFY(QDir(m_dir.filePath("gone")).removeRecursively());
        QVERIFY(!QFileInfo::exists(m_dir.filePath("gone")));
        QTest::mouseClick(reading ? d.cmdReadFontFile : d.cmdWriteFontFile, Qt::LeftButton);
        // Comes before the checks that follow, because a failed check returns at once and would
        // leave the process in a deleted folder for the next test.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QVERIFY(d.isVisible());
        QCOMPARE(bus().state().FontBits, before);
        const QList<QMessageBox *> shown = messages(d);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0]->text(), says);
        const QString details = shown[0]->informativeText();
        QVERIFY2(details.contains(m_dir.filePath("gone/" + kFile)), qPrintable(details));
        QVERIFY2(details.contains("Its folder has been deleted"), qPrintable(details));
        // A failed write must not bring the folder back by creating it again.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("gone")));
        shown[0]->close();
    }

    // Opened modally: the poll pauses, Instructions opens over it, Esc closes both in turn.
    void showModal()
    {
        QStringList seen;
        // showModal blocks until the designer closes, so the steps are queued beforehand and run
        // in its event loop. They only note what they see, and the list is compared after it
        // returns.
        QTimer::singleShot(0, [&seen] {
            auto *designer = qobject_cast<SoftFonts *>(QApplication::activeModalWidget());
            seen << (designer ? "designer" : "none") << (Forms::busy() ? "busy" : "idle")
                 << QString::number(Forms::openCount());
            if (!designer)
                return;
            saveScreenshot(designer, "soft-fonts");
            // Queued before the click, since the click does not return while Instructions is open;
            // the timer fires in that window's own loop and closes it.
            QTimer::singleShot(0, [&seen] {
                auto *help = qobject_cast<FontInstruct *>(QApplication::activeModalWidget());
                seen << (help ? "instructions" : "none");
                if (help)
                    QTest::keyClick(help, Qt::Key_Escape);
            });
            QTest::mouseClick(designer->cmdFontInstructions, Qt::LeftButton);
            // Reached only after Instructions has closed, so the order of the list also shows that
            // Esc closed the upper window alone.
            seen << (qobject_cast<SoftFonts *>(QApplication::activeModalWidget()) ? "designer again" : "none");
            QTest::keyClick(designer, Qt::Key_Escape);
        });
        SoftFonts::showModal(bus().state(), nullptr);
        QCOMPARE(seen, (QStringList{"designer", "busy", "1", "instructions", "designer again"}));
        QVERIFY(!Forms::busy());
        QCOMPARE(bus().state().FontBits, std::string(FontLayout::PixelCount, '0'));
    }
};

QTEST_MAIN(TestFonts)
#include "test_fonts.moc"
