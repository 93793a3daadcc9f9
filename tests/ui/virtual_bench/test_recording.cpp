// The Virtual Bench's recording: the VCD it writes, the Record… dialog, and a recording that cannot start or fails.
#include "bench_suite.h"
#include "core/capture/pulseview_setup.h"

#include "support/file_size_limit.h"
#include "support/port_recorder.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/wrapped_label.h"
#include "ui/virtual_bench/trace_pane.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}
} // namespace

class TestRecording : public BenchSuite
{
    Q_OBJECT

private slots:
    void recordedVcdOfOneFrame()
    {
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        QTemporaryDir dir;
        const QString path = dir.filePath("frame.vcd");
        bus().state().SpiDriverCount = 2;
        QVERIFY(bench.trace->startRecording(path));
        QVERIFY(!bench.trace->cmdRecord->isEnabled() && bench.trace->cmdStop->isEnabled());
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 0x53); // 2 words, 67 writes
        QTest::mouseClick(bench.trace->cmdStop, Qt::LeftButton);
        QVERIFY(!bench.trace->isRecording());
        const std::string vcd = readFile(path);
        for (const char *line :
             {"$timescale 1 us $end", "$var wire 1 a SPI_CLK $end", "$var wire 1 b SPI_CS $end",
              "$var wire 1 c SPI_DIN $end", "$var wire 1 d I2C_SCL $end", "$var wire 1 e I2C_SDA $end",
              "$var wire 1 f BLINK $end", "$enddefinitions $end", "\nSummary: 67 port writes, 0 lost;"})
            QVERIFY2(vcd.find(line) != std::string::npos, line);
        // Idle at 0; one rising clock per bit of the two words; chip select falls and rises once.
        const std::string changes = vcd.substr(vcd.find("$enddefinitions $end\n"));
        auto count = [&](const std::string &s) {
            size_t n = 0;
            for (size_t at = changes.find("\n" + s + "\n"); at != std::string::npos;
                 at = changes.find("\n" + s + "\n", at + 1))
                ++n;
            return n;
        };
        QCOMPARE(count("1a"), size_t(32));
        QCOMPARE(count("0b"), size_t(1));
        QCOMPARE(count("1b"), size_t(2)); // its idle level at 0 and the rise
        QVERIFY(vcd.find("$enddefinitions $end\n#0\n0a\n1b\n0c\n1d\n1e\n1f\n#2\n0b\n") != std::string::npos);
        // Nothing but times and changes after the definitions: no keyword, no comment.
        QCOMPARE(changes.find('$', std::strlen("$enddefinitions $end\n")), std::string::npos);
        QVERIFY2(bench.trace->lblRecording->text().startsWith("Saved 67\u00A0writes (0.0\u00A0s, "),
                 qPrintable(bench.trace->lblRecording->text()));
        QVERIFY(bench.trace->lblRecording->text().endsWith(" to " + path + "."));
    }

    void recordingOnTheBenchKeepsEveryWriteAndShowsItsExtent()
    {
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        bus().state().SpiDriverCount = 2;
        QTemporaryDir dir;
        const QString path = dir.filePath("stream.vcd");
        PortRecorder rec(bus());
        QVERIFY(bench.trace->startRecording(path));
        // As the test stream sends: one No-Op frame per pass of the event loop.
        constexpr int kPasses = 5000;
        for (int pass = 0; pass < kPasses; ++pass) {
            bus().WriteDriverRegister("00000000", "11111111", 1, false);
            QCoreApplication::processEvents();
        }
        const size_t writes = rec.writes.size();
        QCOMPARE(writes, size_t(kPasses) * 67); // two words and the chip-select pulse per frame
        // While it runs the window shows how long the recording is and how big its file.
        f.advanceMs(3'000);
        bench.refresh();
        const QRegularExpression running("^Recording to " + QRegularExpression::escape(path)
                                         + ": 3\\.0\u00A0s, [0-9.]+\u00A0(bytes|KiB|MiB), " + QString::number(writes)
                                         + "\u00A0writes\\.$");
        QVERIFY2(running.match(bench.trace->lblRecording->text()).hasMatch(),
                 qPrintable(bench.trace->lblRecording->text()));
        f.advanceMs(62'000);
        bench.refresh();
        QVERIFY2(bench.trace->lblRecording->text().contains(": 1\u00A0min\u00A005\u00A0s, "),
                 qPrintable(bench.trace->lblRecording->text()));

        QTest::mouseClick(bench.trace->cmdStop, Qt::LeftButton);
        const QString size = QLocale::c().formattedDataSize(QFileInfo(path).size(), 1).replace(' ', QChar::Nbsp);
        QCOMPARE(
            bench.trace->lblRecording->text(),
            QStringLiteral("Saved %1\u00A0writes (1\u00A0min\u00A005\u00A0s, %2) to %3.").arg(writes).arg(size, path));
        // Every write is in the file: with the clock standing still during the stream, write k sits
        // at time k and the closing line one after the last.
        const std::string vcd = readFile(path);
        QVERIFY(vcd.find("\nSummary: " + std::to_string(writes) + " port writes, 0 lost;") != std::string::npos);
        QVERIFY(vcd.ends_with("\n#" + std::to_string(writes + 1) + "\n"));
    }

    // The recording's line while it runs and once saved, at any width: each sentence ends with a
    // full stop, and no number is parted from its unit (a line starting with "s", "KiB" or
    // "writes", or ending in a bare number).
    void recordingLineKeepsNumbersWithUnits()
    {
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        QTemporaryDir dir;
        QVERIFY(bench.trace->startRecording(dir.filePath("a-file-name-of-some-length.vcd")));
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 0x53);
        f.advanceMs(65'000);
        bench.refresh();
        auto *label = qobject_cast<WrappedLabel *>(bench.trace->lblRecording);
        QVERIFY(label);
        const QRegularExpression unitFirst("^(s|min|h|bytes|KiB|MiB|writes)\\b"), numberLast("[0-9.]+$");
        for (const bool saved : {false, true}) {
            if (saved)
                bench.trace->stopRecording();
            QVERIFY2(label->text().endsWith('.'), qPrintable(label->text()));
            QVERIFY2(label->text().contains(saved ? "Saved " : "Recording to "), qPrintable(label->text()));
            for (int width = 80; width <= 700; ++width) {
                label->resize(width, label->heightForWidth(width));
                const QStringList lines = label->shownLines();
                for (qsizetype i = 0; i < lines.size(); ++i)
                    QVERIFY2(!(i > 0 && unitFirst.match(lines[i]).hasMatch())
                                 && !(i + 1 < lines.size() && numberLast.match(lines[i]).hasMatch()),
                             qPrintable(QString("%1 px: %2").arg(width).arg(lines.join(" | "))));
            }
        }
    }

    void recordDialogAsksAboutTheNameItWrites_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists"); // bench.vcd is there already
        QTest::addColumn<int>("answer"); // to the question, if asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("records");
        QTest::newRow("new name without suffix") << "bench" << false << int(QMessageBox::No) << false << true;
        QTest::newRow("existing name without suffix, keep it")
            << "bench" << true << int(QMessageBox::No) << true << false;
        QTest::newRow("existing name without suffix, replace it")
            << "bench" << true << int(QMessageBox::Yes) << true << true;
        QTest::newRow("existing name with suffix, keep it")
            << "bench.vcd" << true << int(QMessageBox::No) << true << false;
    }

    void recordDialogAsksAboutTheNameItWrites()
    {
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, records);
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        QTemporaryDir dir;
        const QString target = dir.filePath("bench.vcd");
        if (exists) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier recording");
        }
        QTest::mouseClick(bench.trace->cmdRecord, Qt::LeftButton);
        auto *dialog = bench.findChild<QFileDialog *>("recordDialog");
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        dialog->setDirectory(dir.path());
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        name->setText(typed);
        QString question;
        QTimer::singleShot(0, &bench, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::StandardButton(answer))->click();
            }
        });
        QTest::keyClick(name, Qt::Key_Return); // Save
        QCoreApplication::processEvents();
        QCOMPARE(!question.isEmpty(), asked);
        if (asked)
            QVERIFY2(question.startsWith("bench.vcd already exists"), qPrintable(question));
        QCOMPARE(bench.trace->isRecording(), records);
        if (bench.findChild<QFileDialog *>("recordDialog"))
            dialog->reject(); // still open after "No", as the user would find it
        bench.trace->stopRecording();
        const std::string content = readFile(target);
        QCOMPARE(content == "an earlier recording", exists && !records);
        QCOMPARE(content.starts_with("$version"), records);
        QVERIFY(!QFileInfo::exists(dir.filePath(typed)) || typed.endsWith(".vcd")); // never the name as typed
    }

    // What is typed in the name field is the one name recorded to: a double quote in it does not
    // make it a list of names, and nothing in it is for a shell.
    void recordDialogTakesTheNameAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("earlier"); // a file there before, holding an earlier recording
        QTest::newRow("a quote inside") << "a\"q.vcd"
                                        << "a\"q.vcd"
                                        << "q.vcd";
        QTest::newRow("spaces, shell characters, a quote") << "a b $(echo x) \u00fc;'\".vcd"
                                                           << "a b $(echo x) \u00fc;'\".vcd"
                                                           << ".vcd";
        QTest::newRow("quoted, without suffix") << "\"quoted\""
                                                << "\"quoted\".vcd"
                                                << "quoted.vcd";
        QTest::newRow("what looks like two quoted names") << "\"a\" \"b\".vcd"
                                                          << "\"a\" \"b\".vcd"
                                                          << "a";
        QTest::newRow("a folder, then a quote") << "sub/a\"q.vcd"
                                                << "sub/a\"q.vcd"
                                                << "sub/q.vcd";
        QTest::newRow("a quote, the file there already") << "a\"q"
                                                         << "a\"q.vcd"
                                                         << "a\"q.vcd";
    }

    void recordDialogTakesTheNameAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, earlier);
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("sub"));
        {
            QFile old(dir.filePath(earlier));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier recording");
        }
        QTest::mouseClick(bench.trace->cmdRecord, Qt::LeftButton);
        auto *dialog = bench.findChild<QFileDialog *>("recordDialog");
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        // Typed key by key into the focused field, as the user would.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        name->setFocus();
        name->clear();
        for (const QChar c : typed) {
            if (c.unicode() < 0x80)
                QTest::keyClick(name, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, name, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
        QCOMPARE(name->text(), typed);
        QString question;
        QTimer::singleShot(0, &bench, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        QTest::keyClick(name, Qt::Key_Return); // Save
        QCoreApplication::processEvents();
        QCOMPARE(question.isEmpty(), earlier != written);
        if (!question.isEmpty())
            QCOMPARE(question, written + " already exists.\nDo you want to replace it?");
        QVERIFY(bench.trace->isRecording());
        const QString recording = bench.trace->lblRecording->text();
        QVERIFY2(recording.startsWith("Recording to " + dir.filePath(written) + ": "), qPrintable(recording));
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 0x53);
        bench.trace->stopRecording();
        QVERIFY(readFile(dir.filePath(written)).starts_with("$version"));
        if (earlier != written)
            QCOMPARE(readFile(dir.filePath(earlier)), std::string("an earlier recording"));
        QStringList names;
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            names << QDir(dir.path()).relativeFilePath(it.next());
        // The recording, its PulseView setup beside it, and the earlier file.
        QStringList expected{written, QString::fromStdString(pulseViewSetupPath(written.toStdString())), earlier};
        expected.removeDuplicates();
        names.sort();
        expected.sort();
        QCOMPARE(names, expected); // nothing recorded anywhere else
    }

    // A folder's name typed, quote and all, opens that folder, as any folder's name does.
    void recordDialogEntersAFolderNamedWithAQuote()
    {
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("d\"x"));
        QTest::mouseClick(bench.trace->cmdRecord, Qt::LeftButton);
        auto *dialog = bench.findChild<QFileDialog *>("recordDialog");
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        name->setText("d\"x");
        QTest::keyClick(name, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->directory().absolutePath(), QDir(dir.filePath("d\"x")).absolutePath());
        QVERIFY(name->text().isEmpty());
        QVERIFY(!bench.trace->isRecording());
        dialog->reject();
    }

    // The save dialog asks about the recording alone: a PulseView setup beside it that the user
    // wrote is kept and the recording's line says so; one the bench wrote is replaced.
    void recordingKeepsTheUsersPulseViewSetup()
    {
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        QTemporaryDir dir;
        const QByteArray users = "[General]\ndecode_signals=0\n";
        {
            QFile setup(dir.filePath("mine.pvs"));
            QVERIFY(setup.open(QIODevice::WriteOnly) && setup.write(users) == users.size());
        }
        QVERIFY(bench.trace->startRecording(dir.filePath("mine.vcd")));
        const QString kept = dir.filePath("mine.pvs") + " is kept as it was (the bench did not write it)";
        QVERIFY2(bench.trace->lblRecording->text().contains(kept), qPrintable(bench.trace->lblRecording->text()));
        bench.trace->stopRecording();
        QVERIFY2(bench.trace->lblRecording->text().contains(kept), qPrintable(bench.trace->lblRecording->text()));
        QCOMPARE(QByteArray::fromStdString(readFile(dir.filePath("mine.pvs"))), users);

        for (int twice = 0; twice < 2; ++twice) {
            QVERIFY(bench.trace->startRecording(dir.filePath("bench.vcd")));
            QVERIFY2(!bench.trace->lblRecording->text().contains("PulseView"),
                     qPrintable(bench.trace->lblRecording->text()));
            bench.trace->stopRecording();
        }
        QCOMPARE(readFile(dir.filePath("bench.pvs")), pulseViewSetupText(f.board.chainLength()));
    }

    void recordingThatCannotStartSaysSo_data()
    {
        QTest::addColumn<QString>("path"); // TEMP: a fresh temporary folder
        QTest::addColumn<qint64>("sizeLimit"); // on the files this process writes; 0: none
        QTest::addColumn<QString>("reason");
        QTest::newRow("a device") << "/dev/full" << qint64(0) << "Not a regular file (a character device)";
        QTest::newRow("a named pipe, no reader") << "TEMP/pipe" << qint64(0) << "Not a regular file (a named pipe)";
        QTest::newRow("a named pipe, a reader")
            << "TEMP/pipe+reader" << qint64(0) << "Not a regular file (a named pipe)";
        QTest::newRow("no such folder") << "/nonexistent-dir/x.vcd" << qint64(0) << "No such file or directory";
        QTest::newRow("a folder") << "TEMP" << qint64(0) << "Not a regular file (a directory)";
        QTest::newRow("no room for the header") << "TEMP/new.vcd" << qint64(100) << "File too large";
    }

    void recordingThatCannotStartSaysSo()
    {
        QFETCH(QString, path);
        QFETCH(qint64, sizeLimit);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        path.replace("TEMP", dir.path());
        // A pipe must neither block the window (no reader) nor be written into (a reader waits).
        const bool reader = path.endsWith("+reader");
        path.remove("+reader");
        int readEnd = -1;
        if (path.endsWith("/pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            if (reader)
                readEnd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        }
        auto closeReader = qScopeGuard([&] {
            if (readEnd >= 0)
                ::close(readEnd);
        });
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        {
            std::optional<FileSizeLimit> limit;
            if (sizeLimit)
                limit.emplace(sizeLimit);
            QVERIFY(!bench.trace->startRecording(path));
        }
        QVERIFY(!bench.trace->isRecording() && !f.board.isRecording());
        QCOMPARE(bench.trace->lblRecording->text(), "Could not start recording: " + path + ": " + reason + ".");
        auto *box = bench.findChild<QMessageBox *>("recordingFailed");
        QVERIFY(box);
        QCOMPARE(box->text(), bench.trace->lblRecording->text());
        QVERIFY(bench.trace->cmdRecord->isEnabled() && !bench.trace->cmdStop->isEnabled());
        // Nothing is left behind: a file the recording created for itself goes again.
        QVERIFY(QFileInfo(path).isDir() || path == "/dev/full" || path.endsWith("/pipe") || !QFileInfo::exists(path));
        if (readEnd >= 0) {
            char byte;
            QCOMPARE(::read(readEnd, &byte, 1), ssize_t(0)); // nothing was written into the pipe
        }
    }

    // A full disk part-way: the message counts the writes the file holds in full (every line change
    // each made), as read back from the file. With the clock standing still write k is at time k, so
    // the last whole piece of the file (a time line and its changes) names the last write held.
    void recordingThatFailsSaysWhyAndWhatItKept_data()
    {
        QTest::addColumn<bool>("atStop");
        QTest::addColumn<bool>("spi");
        QTest::newRow("KLD7140, noticed while recording") << false << true;
        QTest::newRow("KLD7140, noticed at Stop") << true << true;
        QTest::newRow("KLD7141, noticed while recording") << false << false;
        QTest::newRow("KLD7141, noticed at Stop") << true << false;
    }

    void recordingThatFailsSaysWhyAndWhatItKept()
    {
        QFETCH(bool, atStop);
        QFETCH(bool, spi);
        bus().state().SpiDriverCount = bus().state().I2cDriverCount = 2;
        const auto writeAll = [this, spi] {
            for (int i = 0; i < 300; ++i)
                writeRegister(bus(), spi, 1 + i % 2, Reg::Digit0Plane0.address, uint8_t(i));
        };
        QTemporaryDir dir;
        const QString path = dir.filePath("big.vcd"), whole = dir.filePath("whole.vcd");
        { // the same writes recorded on a disk with room, to compare with
            VirtualBoardFixture f(bus());
            VirtualBench bench(f.board, bus());
            QVERIFY(bench.trace->startRecording(whole));
            writeAll();
            bench.trace->stopRecording();
        }
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        constexpr qint64 kLimit = 4096;
        {
            // A file-size limit stands in for a disk that fills up: the header fits, the writes do not.
            const FileSizeLimit limit(kLimit);
            QVERIFY(bench.trace->startRecording(path));
            writeAll();
            if (atStop)
                QTest::mouseClick(bench.trace->cmdStop, Qt::LeftButton);
            else // the recorder's thread meets the limit on its own time; the window's timer notices
                QTRY_VERIFY_WITH_TIMEOUT((bench.refresh(), !bench.trace->isRecording()), 20'000);
        }
        QVERIFY(!bench.trace->isRecording() && !f.board.isRecording());
        const QString text = bench.trace->lblRecording->text();
        const QRegularExpression told("^Recording stopped: " + QRegularExpression::escape(path) + ": "
                                      + QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(EFBIG)))
                                      + "\\. The file holds the first ([0-9]+)\u00A0writes in full \\(0\\.0\u00A0s, "
                                        "[0-9.]+\u00A0(bytes|KiB)\\)\\.$");
        const QRegularExpressionMatch match = told.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QVERIFY(bench.findChild<QMessageBox *>("recordingFailed"));
        QVERIFY(bench.trace->cmdRecord->isEnabled() && !bench.trace->cmdStop->isEnabled());
        // The file keeps what reached it, and its header says the recording did not finish.
        const std::string cut = readFile(path), full = readFile(whole);
        QCOMPARE(qint64(cut.size()), kLimit);
        QVERIFY(cut.find("\nSummary: not written") != std::string::npos);
        const size_t body = full.find("$enddefinitions $end\n") + 21;
        QVERIFY(cut.size() > body && full.size() > cut.size());
        QCOMPARE(cut.substr(body), full.substr(body, cut.size() - body));
        int64_t held = -1; // the time of the last piece whole in the cut file
        for (size_t at = body; at < full.size();) {
            const size_t next = std::min(full.find('#', at + 1), full.size());
            if (next > cut.size())
                break;
            held = std::stoll(full.substr(at + 1, full.find('\n', at) - at - 1));
            at = next;
        }
        QVERIFY(held > 0);
        QCOMPARE(match.captured(1).toLongLong(), held);
    }
};

int runRecordingTests(int argc, char **argv)
{
    TestRecording tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_recording.moc"
