// The Virtual Bench's replay: captures of several writers opened, mapped and scrubbed, the displays, trace and list against the command line's replay; a reading cancelled; problems; the mapping remembered; the geometry.
#include "bench_suite.h"

#include "core/chips/chip_image.h"
#include "core/registers/register_map.h"
#include "core/replay/capture_load.h"
#include "core/replay/capture_open.h"
#include "core/replay/remembered_mappings.h"
#include "core/replay/replay_time.h"
#include "core/replay/replay_timeline.h"
#include "support/capture_fixture.h"
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "support/tool_run.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/wrapped_label.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/bench_placement.h"
#include "ui/virtual_bench/bench_replay.h"
#include "ui/virtual_bench/chip_displays.h"
#include "ui/virtual_bench/led_display.h"
#include "ui/virtual_bench/replay_body.h"
#include "ui/virtual_bench/replay_cursor.h"
#include "ui/virtual_bench/replay_displays.h"
#include "ui/virtual_bench/replay_line.h"
#include "ui/virtual_bench/replay_mapping_dialog.h"
#include "ui/virtual_bench/replay_rows.h"
#include "ui/virtual_bench/replay_trace.h"
#include "ui/virtual_bench/replay_viewport.h"
#include "ui/virtual_bench/replay_write_list.h"
#include "ui/virtual_bench/scroll_pane.h"
#include "ui/virtual_bench/trace_pane.h"
#include "ui/virtual_bench/trace_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <functional>

Q_DECLARE_METATYPE(TimeUnit)

namespace
{
ToolRun cli(const QStringList &args) { return runTool(QStringLiteral(KLD_CLI_PROGRAM), args); }

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A VCD header of the bench's six lines, identifiers a to f, 1 us a tick.
QByteArray benchVcdHeader()
{
    QByteArray text("$timescale 1 us $end\n$scope module bench $end\n");
    const char *names[] = {"SPI_CLK", "SPI_CS", "SPI_DIN", "I2C_SCL", "I2C_SDA", "BLINK"};
    for (int i = 0; i < 6; ++i)
        text += QByteArray("$var wire 1 ") + char('a' + i) + ' ' + names[i] + " $end\n";
    return text + "$upscope $end\n$enddefinitions $end\n";
}

// A display's seven rows as the command line's show --json writes them: each digit's five
// columns, '#' lit, '.' dark, a blank between digits.
QStringList displayRows(const ChipImage &image)
{
    QStringList rows;
    for (int row = 0; row < 7; ++row) {
        QString text;
        for (int d = 0; d < LedChip::Digits; ++d) {
            if (d)
                text += ' ';
            for (int c = 0; c < 5; ++c)
                text += image.digits[size_t(d)].pixel(c, row) ? '#' : '.';
        }
        rows << text;
    }
    return rows;
}

// A capture's time as the command line's --at takes it, exact to the tick.
QString atText(int64_t ticks, const TimeUnit &unit)
{
    const long double ps = (long double)ticks * 1e12L * (long double)unit.numerator / (long double)unit.denominator;
    return QString::asprintf("%.3Lfps", ps);
}

// What each changes of a file's channels, read by the core's own reader.
std::vector<uint64_t> changesPerChannel(const QString &path, uint64_t sampleRateHz = 0)
{
    CaptureOptions options;
    options.sampleRateHz = sampleRateHz;
    CaptureOpening o = openCapture(CaptureSource::file(path.toStdString()), path.toStdString(), options);
    if (!o)
        return {};
    std::vector<uint64_t> counts(o.reader->header().channels.size(), 0);
    std::vector<LevelChange> buffer(4096);
    while (const size_t n = o.reader->read(buffer))
        for (size_t i = 0; i < n; ++i)
            ++counts[buffer[i].channel];
    return counts;
}

ReplayMappingDialog *waitForMappingDialog(VirtualBench &bench)
{
    if (!QTest::qWaitFor([&] { return bench.replay->mappingDialog() && bench.replay->mappingDialog()->isVisible(); },
                         20'000))
        return nullptr;
    return bench.replay->mappingDialog();
}

// Opens `path` in `bench`, lets `adjust` change the mapping dialog, presses its OK and waits for
// the replay. False (and why, as a warning) where it does not come.
bool openAndMap(VirtualBench &bench, const QString &path, const std::function<void(ReplayMappingDialog &)> &adjust = {})
{
    bench.replay->open(path);
    ReplayMappingDialog *dialog = waitForMappingDialog(bench);
    if (!dialog) {
        qWarning() << "no mapping dialog:" << bench.replay->line->lblReplay->text();
        return false;
    }
    if (adjust)
        adjust(*dialog);
    if (!dialog->cmdOk->isEnabled()) {
        qWarning() << "OK is not offered:" << dialog->lblProblem->text();
        return false;
    }
    QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
    const bool shown = QTest::qWaitFor(
        [&] {
            return bench.replay->isReplaying() && !bench.replay->isReading()
                   && bench.replay->replayPath() == QFileInfo(path).absoluteFilePath();
        },
        20'000);
    if (!shown)
        qWarning() << "no replay shown:" << bench.replay->line->lblReplay->text();
    return shown;
}

// The command line's displays of `file` at `ticks`: its show --json, one document per chip type.
QJsonArray cliDisplays(const QString &file, int64_t ticks, const TimeUnit &unit, const QStringList &options,
                       const QStringList &replayOptions = {})
{
    const ToolRun run =
        cli(QStringList(options) << "replay" << file << replayOptions << "--at" << atText(ticks, unit) << "show"
                                 << "--json");
    if (run.status != 0)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(run.out);
    return doc.isArray() ? doc.array() : QJsonArray{doc.object()};
}

// Where the window's displays and the command line's differ at the cursor, in words; empty when
// they agree. The command line is given the window's chip counts (it takes them from the frames
// it has read so far), and the replay's `replayOptions`; a chip type it does not show yet, having
// seen none of its frames, is dark in the window too.
QString displaysDiffer(VirtualBench &bench, const QString &file, const QStringList &replayOptions = {})
{
    const CaptureLoad &load = *bench.replay->replay();
    ReplayDisplays *displays = bench.replay->body->displays;
    const int chain = displays->board().chainLength(), busChips = displays->board().busSize();
    if (load.showsChain() && load.showsBus() && chain != busChips)
        return QStringLiteral("no --drivers gives the command line %1 and %2 chips").arg(chain).arg(busChips);
    const QStringList options{"--drivers", QString::number(load.showsChain() ? chain : busChips)};
    const int64_t at = bench.replay->cursor.time();
    const QJsonArray boards = cliDisplays(file, at, load.header.unit, options, replayOptions);
    if (boards.isEmpty())
        return QStringLiteral("the command line showed nothing at %1").arg(atText(at, load.header.unit));
    for (const bool spi : {true, false}) {
        if (!(spi ? load.showsChain() : load.showsBus()))
            continue;
        const int count = spi ? chain : busChips;
        QJsonObject board;
        for (const QJsonValue &b : boards)
            if ((b["chipType"].toString() == "KLD7140") == spi)
                board = b.toObject();
        for (int n = 1; n <= count; ++n) {
            LedDisplay *d = displays->display(spi, n);
            if (!d->isVisibleTo(bench.replay->body))
                return QStringLiteral("display %1 hidden").arg(d->name());
            if (board.isEmpty()) {
                for (const QString &row : displayRows(d->image()))
                    if (row.contains('#'))
                        return QStringLiteral("%1 lit before any frame of its kind").arg(d->name());
                continue;
            }
            const QJsonArray chips = board["chips"].toArray();
            if (chips.size() != count)
                return QStringLiteral("%1 chips shown, the command line %2").arg(count).arg(chips.size());
            const QJsonObject chip = chips[n - 1].toObject();
            QStringList rows;
            for (const QJsonValue &r : chip["display"].toArray())
                rows << r.toString();
            if (rows != displayRows(d->image()))
                return QStringLiteral("%1 at %2: the window shows\n%3\nthe command line\n%4")
                    .arg(d->name(), atText(at, load.header.unit), displayRows(d->image()).join('\n'), rows.join('\n'));
            if (chip["planeShown"].toInt() != d->image().phase)
                return QStringLiteral("%1: plane %2 shown, the command line says %3")
                    .arg(d->name())
                    .arg(d->image().phase)
                    .arg(chip["planeShown"].toInt());
            const QJsonArray digits = chip["digits"].toArray();
            for (int k = 0; k < LedChip::Digits; ++k)
                if (digits[k]["lit"].toBool() != d->image().digits[size_t(k)].lit
                    || digits[k]["brightness"].toInt() != d->image().digits[size_t(k)].brightness)
                    return QStringLiteral("%1 digit %2 lit or brightness").arg(d->name()).arg(k);
        }
    }
    return {};
}

// The command line's register writes of `file`, one a line as it prints them.
QStringList cliWrites(const QString &file, const QStringList &options = {}, const QStringList &replayOptions = {})
{
    const ToolRun run = cli(QStringList(options) << "replay" << file << replayOptions);
    QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    return lines;
}

// A write's row of the window's list as the command line prints the write: the time right
// aligned in 14, the chip in 16, the register in 17, then the value and what it means.
QString rowAsLine(const ReplayWriteModel &model, int row)
{
    const auto cell = [&](int column) { return model.data(model.index(row, column)).toString(); };
    return cell(ReplayWriteModel::Time).rightJustified(14) + "  " + cell(ReplayWriteModel::Chip).leftJustified(16)
           + "  " + cell(ReplayWriteModel::Register).leftJustified(17) + "  " + cell(ReplayWriteModel::Value);
}

void clickRow(QTableView *table, int row)
{
    table->scrollTo(table->model()->index(row, 1));
    const QRect cell = table->visualRect(table->model()->index(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// The chips' lines for a chain of `chips` with blinking, then a long quiet, then more: BLINK
// phases of a capture, and its BLINK line falling and rising with the chips' (1 us a tick).
std::vector<LevelChange> blinkingCapture()
{
    const auto word = [](const RegisterRow &r, uint8_t data) { return uint16_t(r.address << 8 | data); };
    WireSteps first;
    first.frame({word(Reg::Configuration, 0x19), word(Reg::Configuration, 0x19)}); // normal, blink on, reset
    first.frame({word(Reg::Digit0Plane0, 'A'), word(Reg::Digit0Plane0, 'C')});
    first.frame({word(Reg::Digit0Plane1, 'B'), word(Reg::Digit0Plane1, 'D')});
    std::vector<LevelChange> changes = first.changes(1, 0);
    // The captured BLINK, low in every second half-second from the blink reset (within the first
    // 100 us), and a frame much later.
    WireSteps later;
    later.frame({word(Reg::digit(0, 1), 'E'), word(Reg::digit(0, 1), 'F')});
    std::vector<LevelChange> more = later.changes(1, 1'600'000);
    changes.push_back({500'100, 5, Level::Low});
    changes.push_back({1'000'100, 5, Level::High});
    changes.push_back({1'500'100, 5, Level::Low});
    std::stable_sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) { return a.time < b.time; });
    changes.insert(changes.end(), more.begin(), more.end());
    return changes;
}
} // namespace

class TestReplay : public BenchSuite
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The bench's own recording through Record…'s recorder of what `writes` writes.
    QString benchRecording(const QString &name, const std::function<void(Bus &)> &writes)
    {
        VirtualBoardFixture f(bus(), 16, 16);
        TappedBench tapped(bus(), f.board);
        const QString file = path(name + ".vcd");
        if (!tapped.bench.trace->startRecording(file))
            return {};
        writes(bus());
        tapped.bench.trace->stopRecording();
        return file;
    }

    static void spi16Writes(Bus &bus)
    {
        bus.state().SpiDriverCount = 16;
        writeRegister(bus, true, 1, Reg::Configuration.address, 0x01, true);
        writeRegister(bus, true, 1, Reg::Intensity10.address, 0xF7, true);
        writeRegister(bus, true, 1, Reg::ScanLimit.address, 0x01, true);
        for (int d = 1; d <= 16; ++d) {
            const QByteArray text = QStringLiteral("%1%2").arg(QChar('A' + d - 1)).arg(d, 3, 10, QChar('0')).toLatin1();
            for (int k = 0; k < 4; ++k)
                writeRegister(bus, true, d, Reg::digit(0, k).address, uint8_t(text[k]));
        }
    }

    static void i2c4Writes(Bus &bus)
    {
        bus.state().I2cDriverCount = 4;
        for (int d = 1; d <= 4; ++d) {
            writeRegister(bus, false, d, Reg::Configuration.address, 0x01);
            writeRegister(bus, false, d, Reg::ScanLimit.address, 0x01);
            for (int k = 0; k < 4; ++k)
                writeRegister(bus, false, d, Reg::digit(0, k).address, uint8_t("I2C!"[k] + (k == 3 ? d : 0)));
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The list's rows and the cursor's steps without a widget: writes and faults merged by time,
    // a fault after the writes of its moment; a row from its index and back; the row the cursor
    // selects; from write to write through a moment of several, back to the capture's start.
    void rowsAndSteps()
    {
        ReplayTimeline timeline(TimeUnit{1, 1'000'000});
        timeline.replayBegins(0);
        const auto write = [&](int64_t t, uint8_t chip) {
            timeline.replayWrite({t, ChipGroup::Chain, chip, 0x20, 'A', 0x80});
        };
        const auto fault = [&](int64_t t) { timeline.replayFault({t, FaultKind::EmptyFrame}); };
        fault(5); // before any write
        write(10, 1);
        write(10, 2);
        write(10, 3); // one frame, three chips
        fault(10); // found as that frame's LOAD rose
        write(20, 1);
        fault(30);
        fault(30);
        write(40, 2);
        ReplayRows rows;
        rows.reset(&timeline, false);
        QCOMPARE(rows.count(), size_t(9));
        const std::vector<ReplayRows::Row> order{{true, 0},  {false, 0}, {false, 1}, {false, 2}, {true, 1},
                                                 {false, 3}, {true, 2},  {true, 3},  {false, 4}};
        for (size_t r = 0; r < order.size(); ++r) {
            QCOMPARE(rows.at(r), order[r]);
            QCOMPARE(order[r].fault ? rows.rowOfFault(order[r].index) : rows.rowOfWrite(order[r].index), r);
        }
        QCOMPARE(rows.rowAt(0, std::nullopt, false), rows.count()); // nothing yet
        QCOMPARE(rows.rowAt(7, std::nullopt, false), size_t(0)); // the first fault
        QCOMPARE(rows.rowAt(10, size_t(1), true), size_t(2)); // on chip 2's write of the frame
        QCOMPARE(rows.rowAt(15, size_t(2), false), size_t(4)); // put at a time: the frame's fault
        QCOMPARE(rows.rowAt(35, size_t(3), false), size_t(7));
        rows.reset(&timeline, true);
        QCOMPARE(rows.count(), size_t(4));
        QCOMPARE(rows.at(3), (ReplayRows::Row{true, 3}));
        QCOMPARE(rows.rowAt(25, size_t(3), false), size_t(1));
        QCOMPARE(rows.rowAt(4, std::nullopt, false), rows.count());

        ReplayCursor cursor;
        int moves = 0;
        connect(&cursor, &ReplayCursor::moved, this, [&] { ++moves; });
        cursor.reset(&timeline, 0, 50);
        QVERIFY(!cursor.write());
        QVERIFY(cursor.next());
        QCOMPARE(cursor.write(), std::optional<size_t>(0));
        QCOMPARE(cursor.time(), int64_t(10));
        QCOMPARE(cursor.writesTaken(), size_t(3)); // the chips take the frame whole
        QVERIFY(cursor.next() && cursor.next() && cursor.next());
        QCOMPARE(cursor.write(), std::optional<size_t>(3));
        cursor.setTime(33); // past write 3
        QCOMPARE(cursor.write(), std::optional<size_t>(3));
        QVERIFY(!cursor.onWrite());
        QVERIFY(cursor.previous()); // back to the write it is on first
        QCOMPARE(cursor.time(), int64_t(20));
        QVERIFY(cursor.previous());
        QCOMPARE(cursor.write(), std::optional<size_t>(2));
        cursor.toWrite(0);
        QVERIFY(cursor.previous()); // from the first write: the start
        QCOMPARE(cursor.time(), int64_t(0));
        QVERIFY(!cursor.previous());
        cursor.end();
        QCOMPARE(cursor.write(), std::optional<size_t>(4));
        QCOMPARE(cursor.time(), int64_t(50));
        QVERIFY(!cursor.next());
        cursor.setTime(999);
        QCOMPARE(cursor.time(), int64_t(50)); // kept within the capture
        const int before = moves;
        cursor.setTime(50);
        QCOMPARE(moves, before); // no move, no news
    }

    // The trace's view over ticks: the whole capture (its last tick included) at first; a zoom
    // keeps the tick under the pointer; the scroll and the zoom stay on the capture; a cursor
    // out of sight is brought into it.
    void viewportOverTicks()
    {
        ReplayViewport v;
        v.fit(-1000, 8999, 500); // 10,000 ticks, from a trigger's -1000
        QVERIFY(v.showsAll());
        QCOMPARE(v.pixelsPerTick(), 0.05);
        QCOMPARE(v.firstTick(), -1000.0);
        const double under = v.tickAt(200);
        v.zoomAt(200, 8);
        QVERIFY(std::abs(v.tickAt(200) - under) < 1e-6);
        QVERIFY(!v.showsAll());
        v.zoomAt(0, 1e9); // at most 64 pixels a tick
        QCOMPARE(v.pixelsPerTick(), ReplayViewport::MaxPixelsPerBucket);
        v.scrollBy(-1e12);
        QCOMPARE(v.firstTick(), -1000.0);
        v.scrollBy(1e12);
        QCOMPARE(v.lastTick(), 9000.0);
        v.keepInView(0, 24);
        QVERIFY(v.xOf(0) >= 24 - 1e-9 && v.xOf(0) <= 500 - 24 + 1e-9);
        v.zoomAt(100, 1e-9);
        QVERIFY(v.showsAll());
        v.fit(0, 0, 300); // one tick
        QCOMPARE(v.pixelsPerTick(), 300.0);
    }

    // A capture made by the bench itself, one converted by sigrok-cli to a session, one from an
    // Icarus Verilog simulation and one whose chips blink, each opened, mapped and scrubbed: by
    // keys, by clicks and drags on the trace and by rows of the list. Wherever the cursor is, the
    // displays show what the command line's replay shows at that time, the list holds its writes
    // word for word with the one at the cursor selected, and the trace marks them where they are.
    // Nothing reaches the port.
    void replayAgreesWithTheCommandLine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("chainChips"); // the chips shown, 0: that type not shown
        QTest::addColumn<int>("busChips");
        QTest::newRow("the bench's recording, 16 chips on the chain") << "bench-spi16" << 16 << 0;
        QTest::newRow("the bench's recording of 4 I2C chips, a sigrok session") << "sigrok-i2c4" << 0 << 4;
        QTest::newRow("an Icarus Verilog testbench, 1 ps a tick") << "iverilog" << 2 << 2;
        QTest::newRow("chips blinking over 1.6 s, BLINK captured") << "blinking" << 2 << 0;
        QTest::newRow("a CSV of 4 I2C chips with no time column and no rate") << "csv-no-rate" << 0 << 4;
    }

    void replayAgreesWithTheCommandLine()
    {
        QFETCH(QString, kind);
        QFETCH(int, chainChips);
        QFETCH(int, busChips);
        QString file;
        if (kind == "bench-spi16") {
            file = benchRecording(kind, spi16Writes);
        } else if (kind == "sigrok-i2c4") {
            const QString vcd = benchRecording(kind, i2c4Writes);
            file = path(kind + ".sr");
            QVERIFY(runTool("sigrok-cli", {"-i", vcd, "-O", "srzip", "-o", file}).status == 0);
        } else if (kind == "csv-no-rate") {
            // As sigrok writes a CSV with no header (PulseView's export; sigrok-cli adds the line
            // with the rate, left out here).
            const QString vcd = benchRecording(kind, i2c4Writes);
            file = path(kind + ".csv");
            const ToolRun run = runTool("sigrok-cli", {"-i", vcd, "-O", "csv:header=false:label=channel"});
            QVERIFY(run.status == 0 && run.out.startsWith("META samplerate:"));
            QVERIFY(writeFile(file, run.out.mid(run.out.indexOf('\n') + 1)));
        } else if (kind == "iverilog") {
            QVERIFY(runTool("iverilog", {"-o", "chips.vvp", QStringLiteral(KLD_CHIP_LINES_TB)}, m_dir.path()).status
                    == 0);
            QVERIFY(runTool("vvp", {"-n", "chips.vvp"}, m_dir.path()).status == 0);
            file = path("chip_lines.vcd");
        } else {
            file = path(kind + ".vcd");
            QVERIFY(writeFile(file, QByteArray::fromStdString(vcdText(blinkingCapture(), benchNames()))));
        }
        QVERIFY(QFileInfo(file).isFile());

        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        RememberedMappings memory(path(kind + ".conf").toStdString());
        bench.setReplayMemory(&memory);
        bench.showWithoutFocus();
        PortRecorder port(bus());

        // The dialog lists the channels with the changes the core's reader counts on each.
        bench.replay->open(file);
        ReplayMappingDialog *dialog = waitForMappingDialog(bench);
        QVERIFY2(dialog, qPrintable(bench.replay->line->lblReplay->text()));
        // A capture that names no rate: the dialog asks for it, and OK waits for one.
        const bool rateAsked = kind == "csv-no-rate";
        QStringList cliOptions;
        QCOMPARE(dialog->txtSampleRate->isVisible(), rateAsked);
        if (rateAsked) {
            QVERIFY(!dialog->cmdOk->isEnabled());
            QCOMPARE(dialog->lblProblem->text(), QStringLiteral("The capture gives no time for its samples: type the "
                                                                "rate they were taken at, as 24 MHz or 500 kHz."));
            QCOMPARE(QApplication::focusWidget(), dialog->txtSampleRate);
            QTest::keyClicks(dialog->txtSampleRate, "1 Mz");
            QVERIFY(!dialog->cmdOk->isEnabled());
            QCOMPARE(dialog->lblProblem->text(),
                     QStringLiteral("“1 Mz” is not a sample rate: type one as 24 MHz, 500 kHz or 1000000 (in Hz)."));
            dialog->txtSampleRate->clear();
            QTest::keyClicks(dialog->txtSampleRate, "1 MHz"); // the bench's recording's, 1 us a tick
            QCOMPARE(dialog->sampleRateHz(), uint64_t(1'000'000));
            cliOptions << "--samplerate"
                       << "1MHz";
        }
        const std::vector<uint64_t> counts = changesPerChannel(file, dialog->sampleRateHz());
        QAbstractItemModel *channels = dialog->tblChannels->model();
        QCOMPARE(size_t(channels->rowCount()), counts.size());
        for (int row = 0; row < channels->rowCount(); ++row)
            QCOMPARE(channels->index(row, 1).data().toString().remove(',').toULongLong(), counts[size_t(row)]);
        QVERIFY2(dialog->cmdOk->isEnabled(), qPrintable(dialog->lblProblem->text()));
        // The sizes as the frames gave them; where the rate was asked for, once read at it.
        if (rateAsked) {
            QCOMPARE(dialog->lblChainFound->text(), QStringLiteral("found once read with these lines"));
            QCOMPARE(dialog->lblBusFound->text(), QStringLiteral("found once read with these lines"));
        } else {
            QVERIFY2(dialog->lblChainFound->text().startsWith(
                         chainChips ? QStringLiteral("found: %1 chips").arg(chainChips) : QStringLiteral("no ")),
                     qPrintable(dialog->lblChainFound->text()));
            if (busChips)
                QVERIFY2(dialog->lblBusFound->text().startsWith(QStringLiteral("found: %1 chips").arg(busChips)),
                         qPrintable(dialog->lblBusFound->text()));
        }
        QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bench.replay->isReplaying(), 20'000);
        const CaptureLoad &load = *bench.replay->replay();
        QVERIFY2(bench.replay->line->lblReplay->text().startsWith(
                     QStringLiteral("Replay of %1 — ").arg(QFileInfo(file).fileName())
                     + (rateAsked ? QStringLiteral("1\u00A0MHz as given, ") : QString())),
                 qPrintable(bench.replay->line->lblReplay->text()));
        QVERIFY(bench.replay->line->cmdCloseReplay->isVisible());
        QCOMPARE(load.showsChain(), chainChips > 0);
        QCOMPARE(load.showsBus(), busChips > 0);
        if (chainChips)
            QCOMPARE(load.chainLength, chainChips);
        if (busChips)
            QCOMPARE(load.busSize, busChips);
        // The replay's parts in place of the live ones.
        QVERIFY(bench.replay->body->isVisible() && bench.replay->trace->isVisible());
        QVERIFY(!bench.displays->isVisible() && !bench.trace->traceView->isVisible());

        // The list: the command line's writes, word for word.
        ReplayWriteList *list = bench.replay->body->list;
        const QStringList lines = cliWrites(file, {}, cliOptions);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(list->model().rows().count(), size_t(lines.size()) + load.timeline->faults().size());
        int line = 0;
        for (int row = 0; row < list->model().rowCount(); ++row)
            if (!list->model().rows().at(size_t(row)).fault)
                QCOMPARE(rowAsLine(list->model(), row), lines[line++]);

        // The trace marks each write in the column of its time.
        ReplayTrace *trace = bench.replay->trace;
        trace->repaint();
        QVERIFY(!trace->columns().empty());
        for (const ReplayWrite &w : load.timeline->writes()) {
            const int column =
                int(std::floor((double(w.time) - trace->viewport().firstTick()) * trace->viewport().pixelsPerTick()));
            // In its column, or the next where the time falls on the columns' boundary.
            const auto marked = [&](int c) {
                return c >= 0 && size_t(c) < trace->writeMarks().size() && trace->writeMarks()[size_t(c)];
            };
            QVERIFY2(marked(column) || marked(column - 1) || marked(column + 1), qPrintable(QString::number(w.time)));
        }

        // Wherever the cursor goes, the displays agree with the command line and the list selects
        // the write at the cursor.
        const auto rowTime = [&](int row) {
            const ReplayRows::Row r = list->model().rows().at(size_t(row));
            return r.fault ? load.timeline->faults()[r.index].time : load.timeline->writes()[r.index].time;
        };
        const auto checkAt = [&](const char *how) {
            const QString differ = displaysDiffer(bench, file, cliOptions);
            QVERIFY2(differ.isEmpty(), qPrintable(QString(how) + ": " + differ));
            // The row selected: the write the cursor is on, or the last row at or before its time.
            const ReplayCursor &cursor = bench.replay->cursor;
            const int selected = list->selectedRow();
            if (cursor.onWrite()) {
                QVERIFY2(selected >= 0 && !list->model().rows().at(size_t(selected)).fault
                             && list->model().rows().at(size_t(selected)).index == *cursor.write(),
                         how);
            } else if (selected < 0) {
                QVERIFY2(list->model().rowCount() == 0 || rowTime(0) > cursor.time(), how);
            } else {
                QVERIFY2(rowTime(selected) <= cursor.time(), how);
                QVERIFY2(selected + 1 == list->model().rowCount() || rowTime(selected + 1) > cursor.time(), how);
            }
            trace->repaint();
            const double x = trace->xOfTime(double(cursor.time()));
            QVERIFY2(x >= ReplayTrace::NameWidth && x <= trace->width(), how);
        };
        QCOMPARE(bench.replay->cursor.time(), load.firstTime);
        checkAt("at the start");
        if (QTest::currentTestFailed())
            return;
        trace->setFocus();
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(trace, Qt::Key_Right);
        QCOMPARE(bench.replay->cursor.write(), std::optional<size_t>(2));
        QCOMPARE(bench.replay->cursor.time(), load.timeline->writes()[2].time);
        // The chips have taken every write of that moment, as the command line's have.
        QCOMPARE(bench.replay->cursor.writesTaken(), load.timeline->writesUpTo(load.timeline->writes()[2].time));
        checkAt("three writes on");
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(trace, Qt::Key_Left);
        QCOMPARE(bench.replay->cursor.write(), std::optional<size_t>(1));
        checkAt("one back");
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(trace, Qt::Key_End);
        QCOMPARE(bench.replay->cursor.time(), load.endTime);
        QCOMPARE(bench.replay->cursor.writesTaken(), load.timeline->writes().size());
        checkAt("at the end");
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(trace, Qt::Key_Home);
        QCOMPARE(bench.replay->cursor.time(), load.firstTime);
        QVERIFY(!bench.replay->cursor.write());
        for (const double share : {0.2, 0.45, 0.8}) {
            const int x = ReplayTrace::NameWidth + int(share * (trace->width() - ReplayTrace::NameWidth - 4));
            QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(x, trace->height() / 2));
            QVERIFY(std::abs(trace->xOfTime(double(bench.replay->cursor.time())) - x) <= 1.0);
            checkAt(qPrintable(QStringLiteral("clicked at %1 of the trace").arg(share)));
            if (QTest::currentTestFailed())
                return;
        }
        // A drag follows the pointer and ends where it is let go.
        const int from = ReplayTrace::NameWidth + 10, to = trace->width() - 40;
        QTest::mousePress(trace, Qt::LeftButton, {}, QPoint(from, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(to, 20), trace->mapToGlobal(QPointF(to, 20)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(trace, &move);
        QTest::mouseRelease(trace, Qt::LeftButton, {}, QPoint(to, 20));
        QVERIFY(std::abs(trace->xOfTime(double(bench.replay->cursor.time())) - to) <= 1.0);
        checkAt("dragged");
        if (QTest::currentTestFailed())
            return;
        // A row of the list moves the cursor to its write.
        const size_t pick = load.timeline->writes().size() * 2 / 3;
        clickRow(list->table, int(list->model().rows().rowOfWrite(pick)));
        QCOMPARE(bench.replay->cursor.write(), std::optional<size_t>(pick));
        QCOMPARE(bench.replay->cursor.time(), load.timeline->writes()[pick].time);
        QCOMPARE(list->selectedRow(), int(list->model().rows().rowOfWrite(pick)));
        checkAt("a row clicked");
        if (QTest::currentTestFailed())
            return;

        if (kind == "blinking") {
            // Either side of the half-second the chips show the other plane, and the captured
            // BLINK agrees with theirs.
            for (const int64_t at : {300'000, 700'000, 1'200'000}) {
                bench.replay->cursor.setTime(at);
                checkAt("in a blink phase");
                if (QTest::currentTestFailed())
                    return;
                const bool phase1 = (at / 500'000) % 2 == 1;
                QCOMPARE(bench.replay->body->displays->display(true, 1)->image().phase, phase1 ? 1 : 0);
                const QString blink = bench.replay->body->displays->lblBlink->text();
                QVERIFY2(blink.startsWith(phase1 ? "BLINK at the cursor: low from the chips, low in the capture"
                                                 : "BLINK at the cursor: high from the chips, high in the capture"),
                         qPrintable(blink));
            }
        }
        if (kind == "bench-spi16" || kind == "sigrok-i2c4") {
            bench.resize(1000, bench.height());
            bench.replay->cursor.toWrite(load.timeline->writes().size() - 1);
            QCoreApplication::processEvents();
            saveScreenshot(&bench, kind == "bench-spi16" ? "virtual-bench-replay-spi16" : "virtual-bench-replay-i2c");
        }
        QVERIFY2(port.writes.empty(), "the replay wrote to the port");

        // Close replay: the live bench as it was.
        QTest::mouseClick(bench.replay->line->cmdCloseReplay, Qt::LeftButton);
        QVERIFY(!bench.replay->isReplaying());
        QVERIFY(bench.displays->isVisible() && bench.trace->traceView->isVisible());
        QVERIFY(!bench.replay->body->isVisible() && !bench.replay->trace->isVisible()
                && !bench.replay->line->isVisible());
        QVERIFY(port.writes.empty());
        if (rateAsked) {
            // The rate given is remembered with the lines: offered the next time, OK at once.
            QCOMPARE(memory.find(QFileInfo(file).absoluteFilePath().toStdString())->sampleRateHz, uint64_t(1'000'000));
            bench.replay->open(file);
            dialog = waitForMappingDialog(bench);
            QVERIFY(dialog);
            QVERIFY(dialog->txtSampleRate->isVisible());
            QCOMPARE(dialog->txtSampleRate->text(), QStringLiteral("1 MHz"));
            QVERIFY2(dialog->cmdOk->isEnabled(), qPrintable(dialog->lblProblem->text()));
            QVERIFY2(dialog->lblBusFound->text().startsWith(QStringLiteral("found: %1 chips").arg(busChips)),
                     qPrintable(dialog->lblBusFound->text()));
            dialog->reject();
        }
    }

    // A reading cancelled part-way, by Cancel or by Esc, leaves the live bench as it was: its
    // displays, its trace, no replay, no line, and the port untouched; the window answered
    // throughout.
    void cancelledReadingLeavesTheLiveBench_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Esc") << true;
    }

    void cancelledReadingLeavesTheLiveBench()
    {
        QFETCH(bool, byEsc);
        // Millions of clock edges: far longer to read than the wait for its first progress.
        const QString file = path("long.vcd");
        if (!QFileInfo::exists(file)) {
            QByteArray text = benchVcdHeader();
            text.reserve(90 << 20);
            text += "#0\n0a\n1b\n0c\n1d\n1e\n1f\n";
            for (int t = 1; t < 6'000'000; ++t) {
                text += '#';
                text += QByteArray::number(t);
                text += t & 1 ? "\n1a\n" : "\n0a\n";
            }
            QVERIFY(writeFile(file, text));
        }
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        bus().state().SpiDriverCount = 2;
        writeRegister(bus(), true, 2, Reg::Digit0Plane0.address, 'L');
        bench.refresh();
        const ChipImage before = bench.displays->display(true, 2)->image();
        const size_t traceBefore = bench.trace->traceView->writeCount();
        PortRecorder port(bus());

        bench.replay->open(file);
        QVERIFY(bench.replay->isReading());
        QVERIFY(bench.replay->line->isVisible() && bench.replay->line->prgReading->isVisible());
        // The window repaints while it reads.
        QVERIFY(QTest::qWaitFor([&] { return bench.replay->line->prgReading->value() > 0; }, 10'000));
        bench.repaint();
        QVERIFY(bench.replay->isReading());
        const int progress = bench.replay->reading().progress();
        QVERIFY2(progress > 0 && progress < 1000, qPrintable(QString::number(progress)));
        if (byEsc)
            QTest::keyClick(&bench, Qt::Key_Escape);
        else
            QTest::mouseClick(bench.replay->line->cmdCancel, Qt::LeftButton);
        QVERIFY(!bench.replay->isReading());
        QVERIFY(bench.isVisible()); // Esc cancelled the reading rather than hiding the window
        QTest::qWait(2 * ReplayReading::ProgressMs);
        QVERIFY(!bench.replay->isReplaying());
        QVERIFY(!bench.replay->mappingDialog());
        QVERIFY(!bench.replay->line->isVisible());
        QVERIFY(bench.displays->isVisible() && bench.trace->traceView->isVisible());
        bench.refresh();
        QVERIFY(bench.displays->display(true, 2)->image() == before);
        QCOMPARE(bench.trace->traceView->writeCount(), traceBefore);
        QCOMPARE(f.board.chainChip(2).digitCode(0, 0), uint8_t('L'));
        QVERIFY(port.writes.empty());
        // Esc, with nothing being read, hides the window as ever; a reading that ends while it is
        // hidden shows it again for the mapping.
        if (byEsc) {
            QTest::keyClick(&bench, Qt::Key_Escape);
            QVERIFY(!bench.isVisible());
            const QString small = path("small.vcd");
            WireSteps steps;
            steps.frame({uint16_t(Reg::Digit0Plane0.address << 8 | 'S')});
            QVERIFY(writeFile(small, QByteArray::fromStdString(vcdText(steps.changes(), benchNames()))));
            bench.replay->open(small);
            QVERIFY(waitForMappingDialog(bench));
            QVERIFY(bench.isVisible());
            bench.replay->mappingDialog()->reject();
        }
    }

    // What cannot be replayed is told in the line in the window's words, the reader's reason and
    // where it is in the file; the live bench stays, and nothing blocks on a named pipe.
    void problemsToldInTheLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("told");
        const QByteArray header = benchVcdHeader();
        QTest::newRow("not a capture") << "notes.bin"
                                       << QByteArray("\x7f"
                                                     "ELF\x02\x01\x01\0\0\0\0",
                                                     12)
                                       << "Could not read notes.bin: not a capture this program reads";
        QTest::newRow("time going back") << "back.vcd" << header + "#0\n0a\n1b\n0c\n1d\n1e\n1f\n#20\n1a\n#10\n0a\n"
                                         << "the reading stopped at a problem in the file (line ";
        QTest::newRow("empty") << "empty.vcd" << QByteArray() << "Could not read empty.vcd: the capture is empty";
        QTest::newRow("no change at all") << "header.vcd" << header << "header.vcd holds no level change to replay";
        QTest::newRow("named pipe") << "pipe.vcd" << QByteArray() << "Could not read pipe.vcd: Not a regular file";
        QTest::newRow("a folder") << "folder.vcd" << QByteArray() << "Could not read folder.vcd: Not a regular file";
        QTest::newRow("lines that never make a frame")
            << "idle.vcd" << header + "#0\n0a\n1b\n0c\n1d\n1e\n1f\n#50\n1a\n#60\n0a\n#100\n"
            << "no register write (no LOAD frame on the SPI lines mapped";
        QTest::newRow("a session cut short")
            << "cut.sr" << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) << "Could not read cut.sr";
    }

    void problemsToldInTheLine()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        const QString file = path("problem-" + QString(QTest::currentDataTag()).replace(' ', '-') + "-" + name);
        if (name == "pipe.vcd")
            QCOMPARE(::mkfifo(file.toLocal8Bit().constData(), 0600), 0);
        else if (name == "folder.vcd")
            QVERIFY(QDir().mkpath(file));
        else
            QVERIFY(writeFile(file, content));
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        const QString renamed = QFileInfo(file).fileName();
        told.replace(name, renamed);
        bench.replay->open(file);
        if (name == "idle.vcd" || name == "back.vcd") {
            // What came before the problem is replayed, and the line says where it stopped.
            ReplayMappingDialog *dialog = waitForMappingDialog(bench);
            QVERIFY(dialog);
            QVERIFY2(dialog->lblChainFound->text() == "no LOAD frame found", qPrintable(dialog->lblChainFound->text()));
            QVERIFY(dialog->cmdOk->isEnabled());
            QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(bench.replay->isReplaying(), 10'000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!bench.replay->isReading(), 10'000);
            QVERIFY(!bench.replay->mappingDialog());
            QVERIFY(!bench.replay->isReplaying());
            QVERIFY(bench.displays->isVisible());
        }
        const QString text = bench.replay->line->lblReplay->text();
        QVERIFY2(text.contains(told), qPrintable(text));
        QVERIFY(bench.replay->line->isVisible());
        QCOMPARE(bench.replay->line->lblReplay->styleSheet(), QStringLiteral("color: #c00000"));
        if (name == "back.vcd") {
            const int line = int(content.left(content.indexOf("#10")).count('\n')) + 1;
            QVERIFY2(text.contains(QStringLiteral("line %1:").arg(line)), qPrintable(text));
        }
    }

    // The line's summary keeps every number with its unit, wherever it wraps: a line never ends
    // in a number whose unit begins the next, at any width the window gives it.
    void summaryKeepsNumbersWithTheirUnits_data()
    {
        QTest::addColumn<TimeUnit>("unit");
        QTest::addColumn<bool>("sampled");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("rateGiven");
        QTest::newRow("the bench's 1 us, 79.4 ms") << TimeUnit{1, 1'000'000} << false << qint64(79'366) << false;
        QTest::newRow("a simulation's 1 ps, 113 us")
            << TimeUnit{1, 1'000'000'000'000} << false << qint64(113'450'001) << false;
        QTest::newRow("a session at 24 MHz, 2.4 s") << TimeUnit{1, 24'000'000} << true << qint64(57'600'000) << false;
        QTest::newRow("a CSV at 1 MHz as given, 6.98 ms") << TimeUnit{1, 1'000'000} << true << qint64(6'978) << true;
    }

    void summaryKeepsNumbersWithTheirUnits()
    {
        QFETCH(TimeUnit, unit);
        QFETCH(bool, sampled);
        QFETCH(qint64, end);
        QFETCH(bool, rateGiven);
        CaptureLoad load;
        load.header.unit = unit;
        load.header.sampled = sampled;
        load.endTime = end;
        load.counts.writes = 2029;
        const QString summary = replaySummary("board3.csv", load, nullptr, rateGiven);
        WrappedLabel label(summary);
        const QRegularExpression endsInNumber("[0-9]$"), beginsWithUnit("^(ps|ns|us|µs|ms|s|min|h|Hz|kHz|MHz|GHz)\\b");
        int wrapped = 0;
        for (int width = 60; width <= 500; ++width) {
            label.resize(width, 200);
            const QStringList lines = label.shownLines();
            wrapped += lines.size() > 1;
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                QVERIFY2(
                    !(lines[i].trimmed().contains(endsInNumber) && lines[i + 1].trimmed().contains(beginsWithUnit)),
                    qPrintable(QStringLiteral("%1 px: \"%2\" | \"%3\"").arg(width).arg(lines[i], lines[i + 1])));
        }
        QVERIFY(wrapped > 100); // the widths tried did make it wrap
    }

    // The dialog offers OK only for a mapping that serves, and says why not; the chain length
    // given reads the capture again for that many chips; the mapping chosen is remembered for the
    // file and offered first the next time.
    void mappingChosenAndRemembered()
    {
        // Channels no guess can take.
        const std::vector<std::string> names{"p0", "p1", "p2", "p3", "p4", "p5"};
        const auto word = [](const RegisterRow &r, uint8_t data) { return uint16_t(r.address << 8 | data); };
        WireSteps steps;
        steps.frame({word(Reg::Configuration, 0x01), word(Reg::Configuration, 0x01), word(Reg::Configuration, 0x01)});
        steps.frame({word(Reg::Digit0Plane0, 'X'), word(Reg::Digit0Plane0, 'Y'), word(Reg::Digit0Plane0, 'Z')});
        const QString file = path("unnamed.vcd");
        QVERIFY(writeFile(file, QByteArray::fromStdString(vcdText(steps.changes(), names))));
        RememberedMappings memory(path("mappings.conf").toStdString());

        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.setReplayMemory(&memory);
        bench.showWithoutFocus();
        bench.replay->open(file);
        ReplayMappingDialog *dialog = waitForMappingDialog(bench);
        QVERIFY(dialog);
        QVERIFY(!dialog->cmdOk->isEnabled());
        QCOMPARE(dialog->problem(),
                 QStringLiteral("Choose the SPI chain's lines (CLK, DIN, LOAD) or the I²C bus's (SCL, SDA)."));
        QVERIFY2(dialog->lblNote->text().contains("could not all be guessed"), qPrintable(dialog->lblNote->text()));
        // benchHeader's order: p0 the clock, p1 LOAD, p2 DIN.
        dialog->channelFor(Role::Din)->setCurrentIndex(3);
        QVERIFY(!dialog->cmdOk->isEnabled());
        QCOMPARE(
            dialog->lblProblem->text(),
            QStringLiteral(
                "The SPI chain needs CLK, DIN and LOAD: choose a channel for CLK and LOAD, or none for all three."));
        dialog->channelFor(Role::Clk)->setCurrentIndex(1);
        dialog->channelFor(Role::Load)->setCurrentIndex(1);
        QVERIFY(!dialog->cmdOk->isEnabled());
        QCOMPARE(dialog->lblProblem->text(),
                 QStringLiteral("CLK and LOAD are both on top.p0: each line needs a channel of its own."));
        dialog->channelFor(Role::Load)->setCurrentIndex(2);
        dialog->channelFor(Role::Scl)->setCurrentIndex(4);
        QCOMPARE(dialog->lblProblem->text(),
                 QStringLiteral("The I²C bus needs SCL and SDA: choose a channel for SDA, or none for both."));
        dialog->channelFor(Role::Scl)->setCurrentIndex(0);
        QVERIFY2(dialog->cmdOk->isEnabled(), qPrintable(dialog->lblProblem->text()));
        QVERIFY(!dialog->lblProblem->isVisible());
        QCOMPARE(dialog->lblChainFound->text(), QStringLiteral("found once read with these lines"));
        // Two chips given where the frames hold three: the capture read again for two.
        dialog->spnChainLength->setValue(2);
        QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bench.replay->isReplaying(), 10'000);
        const CaptureLoad &load = *bench.replay->replay();
        QCOMPARE(load.chainLength, 2);
        QVERIFY(load.counts.faults[size_t(FaultKind::FrameChainLength)] > 0);
        QVERIFY(bench.replay->body->displays->display(true, 2)->isVisibleTo(bench.replay->body));
        QVERIFY(!bench.replay->body->displays->display(true, 3)->isVisibleTo(bench.replay->body));
        bench.replay->cursor.end();
        QCOMPARE(bench.replay->body->displays->board().chainChip(1).digitCode(0, 0), uint8_t('Z'));
        QCOMPARE(memory.find(QFileInfo(file).absoluteFilePath().toStdString()),
                 std::optional<RememberedMapping>({"clk=p0,din=p2,load=p1", 2, 0}));

        // The next time: the lines and the chain length remembered, shown first.
        bench.replay->close();
        bench.replay->open(file);
        dialog = waitForMappingDialog(bench);
        QVERIFY(dialog);
        QCOMPARE(dialog->channelFor(Role::Clk)->currentIndex(), 1);
        QCOMPARE(dialog->channelFor(Role::Load)->currentIndex(), 2);
        QCOMPARE(dialog->channelFor(Role::Din)->currentIndex(), 3);
        QCOMPARE(dialog->spnChainLength->value(), 2);
        QVERIFY2(dialog->lblNote->text().startsWith("The lines chosen the last time"),
                 qPrintable(dialog->lblNote->text()));
        QVERIFY(dialog->cmdOk->isEnabled());
        // Read with them already: OK shows it without reading again.
        QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
        QVERIFY(bench.replay->isReplaying() && !bench.replay->isReading());
        QCOMPARE(bench.replay->replay()->chainLength, 2);
        // Cancel in the dialog keeps the replay shown as it was.
        bench.replay->open(file);
        dialog = waitForMappingDialog(bench);
        QVERIFY(dialog);
        const CaptureLoad *shown = bench.replay->replay();
        dialog->reject();
        QCOMPARE(bench.replay->replay(), shown);
        QVERIFY(bench.replay->line->lblReplay->text().startsWith("Replay of unnamed.vcd"));
    }

    // Frame faults are rows of their own, marked, after the writes of their time; the filter
    // shows them alone; a fault's row puts the cursor at its time; the trace marks them.
    void faultsMarkedAndFiltered()
    {
        const auto word = [](const RegisterRow &r, uint8_t data) { return uint16_t(r.address << 8 | data); };
        WireSteps steps;
        steps.frame({word(Reg::Configuration, 0x01), word(Reg::Configuration, 0x01)});
        steps.loadLow(); // a frame of 20 bits
        for (int b = 0; b < 20; ++b)
            steps.bit(b & 1);
        steps.loadHigh();
        steps.frame({word(Reg::Digit0Plane0, 'Q'), word(Reg::Digit0Plane0, 'R')});
        steps.i2cWrite(0x70, 0x20, 0x41); // no chip of ours there: counted as another device's
        const QString file = path("faults.vcd");
        QVERIFY(writeFile(file, QByteArray::fromStdString(vcdText(steps.changes(), benchNames()))));

        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        QVERIFY(openAndMap(bench, file));
        const CaptureLoad &load = *bench.replay->replay();
        QVERIFY(load.timeline->faults().size() >= 1);
        ReplayWriteList *list = bench.replay->body->list;
        const ReplayWriteModel &model = list->model();
        int faultRows = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const ReplayRows::Row r = model.rows().at(size_t(row));
            if (!r.fault)
                continue;
            ++faultRows;
            const ReplayFault &fault = load.timeline->faults()[r.index];
            QCOMPARE(model.index(row, ReplayWriteModel::Chip).data().toString(), QStringLiteral("fault"));
            QCOMPARE(model.index(row, ReplayWriteModel::Register).data().toString(),
                     QString::fromStdString(std::string(faultKindName(fault.kind))));
            QVERIFY(model.index(row, ReplayWriteModel::Value).data(Qt::ForegroundRole).isValid());
            // After the writes of its time, before those after it.
            if (row > 0 && !model.rows().at(size_t(row - 1)).fault)
                QVERIFY(load.timeline->writes()[model.rows().at(size_t(row - 1)).index].time <= fault.time);
            if (row + 1 < model.rowCount() && !model.rows().at(size_t(row + 1)).fault)
                QVERIFY(load.timeline->writes()[model.rows().at(size_t(row + 1)).index].time > fault.time);
        }
        QCOMPARE(size_t(faultRows), load.timeline->faults().size());
        QVERIFY(load.timeline->faults().front().kind == FaultKind::FrameNotWholeWords);

        QVERIFY(list->chkFaultsOnly->isEnabled());
        QCOMPARE(list->chkFaultsOnly->text(), QStringLiteral("Frame faults only (%1)").arg(faultRows));
        QTest::mouseClick(list->chkFaultsOnly, Qt::LeftButton, {}, QPoint(6, list->chkFaultsOnly->height() / 2));
        QCOMPARE(model.rowCount(), faultRows);
        clickRow(list->table, 0);
        QCOMPARE(bench.replay->cursor.time(), load.timeline->faults().front().time);
        QCOMPARE(list->selectedRow(), 0);
        // The chips as the writes before the fault left them: the first frame's configuration.
        QCOMPARE(bench.replay->cursor.writesTaken(), load.timeline->writesUpTo(load.timeline->faults().front().time));
        // The trace marks the fault's column.
        ReplayTrace *trace = bench.replay->trace;
        trace->repaint();
        const int column = int(std::floor((double(load.timeline->faults().front().time) - trace->viewport().firstTick())
                                          * trace->viewport().pixelsPerTick()));
        QVERIFY(trace->faultMarks()[size_t(column)] || trace->faultMarks()[size_t(std::max(0, column - 1))]);
        QTest::mouseClick(list->chkFaultsOnly, Qt::LeftButton, {}, QPoint(6, list->chkFaultsOnly->height() / 2));
        QCOMPARE(size_t(model.rowCount()), load.timeline->writes().size() + load.timeline->faults().size());
        QVERIFY(model.rows().at(size_t(list->selectedRow())).fault);
    }

    // Replay… opens Qt's file dialog for captures in the folder a capture was last opened from,
    // and a capture it picks is read; a capture file dropped on the window is read as well.
    void replayButtonAndDrop()
    {
        QDir().mkpath(path("captures"));
        const QString file = path("captures/dropped.vcd");
        WireSteps steps;
        steps.frame({uint16_t(Reg::Digit0Plane0.address << 8 | 'D')});
        QVERIFY(writeFile(file, QByteArray::fromStdString(vcdText(steps.changes(), benchNames()))));
        RememberedMappings memory(path("button.conf").toStdString());
        QVERIFY(memory.rememberFolder(path("captures").toStdString()).empty());

        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.setReplayMemory(&memory);
        bench.showWithoutFocus();
        QVERIFY(bench.trace->cmdReplay->isVisible());
        QTest::mouseClick(bench.trace->cmdReplay, Qt::LeftButton);
        auto *dialog = bench.findChild<QFileDialog *>("replayFileDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->nameFilters(), QStringList({"Captures (*.vcd *.sr *.csv)", "All files (*)"}));
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(path("captures")).canonicalPath());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        // Typed into the dialog's name field, as a user would.
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        QTest::keyClicks(name, QFileInfo(file).fileName());
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(waitForMappingDialog(bench));
        bench.replay->mappingDialog()->reject();
        QTRY_VERIFY(!bench.replay->mappingDialog());

        // Dropped: one local file is taken, several or none are not.
        QMimeData two;
        two.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(file)});
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bench, &refused);
        QVERIFY(!refused.isAccepted());
        QMimeData one;
        one.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bench, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bench, &drop);
        QVERIFY(bench.replay->isReading() || bench.replay->mappingDialog());
        ReplayMappingDialog *mapping = waitForMappingDialog(bench);
        QVERIFY(mapping);
        QTest::mouseClick(mapping->cmdOk, Qt::LeftButton);
        QTRY_VERIFY(bench.replay->isReplaying());
        QCOMPARE(bench.replay->replayPath(), QFileInfo(file).absoluteFilePath());
    }

    // While a replay is shown the panel goes on writing to the port and the live chips; the
    // replay's displays do not follow it, and Close replay shows the live chips as the panel left
    // them.
    void panelKeepsWorkingDuringAReplay()
    {
        const QString file = path("for-the-panel.vcd");
        WireSteps steps;
        steps.frame({uint16_t(Reg::Configuration.address << 8 | 0x01)});
        steps.frame({uint16_t(Reg::Digit0Plane0.address << 8 | 'R')});
        QVERIFY(writeFile(file, QByteArray::fromStdString(vcdText(steps.changes(), benchNames()))));
        VirtualBench &bench = startProgram(nullptr, 1, 1);
        VirtualBoardFixture &f = programBoard();
        bench.showWithoutFocus();
        QVERIFY(openAndMap(bench, file));
        bench.replay->cursor.end();
        const ChipImage replayed = bench.replay->body->displays->display(true, 1)->image();
        PortRecorder port(bus());
        m_panel->txtHexDigit0->setText("4C"); // 'L'
        QTest::mouseClick(m_panel->cmdDigit0P0, Qt::LeftButton);
        QCoreApplication::processEvents(); // the command ends when its handler has returned
        QVERIFY(!port.writes.empty());
        QCOMPARE(f.board.chainChip(1).digitCode(0, 0), uint8_t('L'));
        bench.refresh();
        QVERIFY(bench.replay->body->displays->display(true, 1)->image() == replayed);
        QCOMPARE(bench.replay->body->displays->board().chainChip(1).digitCode(0, 0), uint8_t('R'));
        QTest::mouseClick(bench.replay->line->cmdCloseReplay, Qt::LeftButton);
        QCOMPARE(bench.displays->display(true, 1)->image(), renderChip(f.board.chainChip(1), f.board.clock().nowNs()));
        QCOMPARE(bench.trace->traceView->values(), port.values());
    }

    // A replay shown in the program's bench keeps the window where and as wide as it was placed
    // beside the panel: it never grows over the panel's controls, on any of the screens.
    void replayKeepsThePlaceBesideThePanel_data()
    {
        QTest::addColumn<int>("screen");
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i)
            QTest::newRow(qPrintable(screens[i]->name())) << i;
    }

    void replayKeepsThePlaceBesideThePanel()
    {
        QFETCH(int, screen);
        const QString file = path("beside.vcd");
        if (!QFileInfo::exists(file)) {
            std::vector<uint16_t> words(16, uint16_t(Reg::Configuration.address << 8 | 0x01));
            WireSteps steps;
            steps.frame(words);
            for (auto &w : words)
                w = uint16_t(Reg::Digit0Plane0.address << 8 | 'B');
            steps.frame(words);
            QVERIFY(writeFile(file, QByteArray::fromStdString(vcdText(steps.changes(), benchNames()))));
        }
        VirtualBench &bench = startProgram(QGuiApplication::screens().at(screen));
        QTRY_VERIFY(bench.isVisible());
        QTest::qWait(20);
        const QRect placed = bench.frameGeometry();
        QVERIFY(!placed.intersects(m_panel->frameGeometry()));
        QVERIFY(openAndMap(bench, file));
        QTest::qWait(20); // the layouts settle, as the event loop would have them
        const QRect shown = bench.frameGeometry();
        QVERIFY2(!shown.intersects(m_panel->frameGeometry()),
                 qPrintable(QStringLiteral("the bench went from %1 px wide at %2 to %3 px at %4, over the panel at %5")
                                .arg(placed.width())
                                .arg(placed.x())
                                .arg(shown.width())
                                .arg(shown.x())
                                .arg(m_panel->frameGeometry().x())));
        QCOMPARE(shown.width(), placed.width());
        QVERIFY(QGuiApplication::screens().at(screen)->availableGeometry().contains(shown));
    }

    // With a replay of 16 chips shown, the window is no wider at least than the live bench, its
    // least height fits the common screens, from 1024x768 to 1280x1024, and at that size and where
    // it is placed beside the centred panel every part is in the window, none over another: the
    // line, the displays and the list, the trace, Record….
    void geometryFitsTheScreens_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x1024") << QSize(1280, 1024);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }

    void geometryFitsTheScreens()
    {
        QFETCH(QSize, screen);
        const QString file = path("geometry.vcd");
        if (!QFileInfo::exists(file)) {
            std::vector<uint16_t> words(16, uint16_t(Reg::Configuration.address << 8 | 0x01));
            WireSteps steps;
            steps.frame(words);
            for (auto &w : words)
                w = uint16_t(Reg::Digit0Plane0.address << 8 | 'G');
            steps.frame(words);
            QVERIFY(writeFile(file, QByteArray::fromStdString(vcdText(steps.changes(), benchNames()))));
        }
        VirtualBoardFixture f(bus());
        FormMain panel(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        const int liveLeastWidth = bench.minimumSizeHint().width();
        QVERIFY(openAndMap(bench, file));
        QCOMPARE(bench.replay->replay()->chainLength, 16);
        const QSize panelSize = panel.frameGeometry().size();
        const QRect panelAt(
            QPoint((screen.width() - panelSize.width()) / 2, (screen.height() - panelSize.height()) / 2), panelSize);
        // The replay asks for no more width than the live bench: where that fits beside the panel,
        // so does the replay; where it does not (1024x768), the bench covers the panel's least.
        const int leastWidth = bench.minimumSizeHint().width();
        QVERIFY2(leastWidth <= liveLeastWidth, qPrintable(QString("%1 > %2").arg(leastWidth).arg(liveLeastWidth)));
        QVERIFY(leastWidth <= screen.width());
        QVERIFY2(bench.leastHeight(leastWidth) <= screen.height(),
                 qPrintable(QString::number(bench.leastHeight(leastWidth))));
        BenchSizes sizes;
        sizes.preferredWidth = bench.width();
        sizes.minimumWidth = leastWidth;
        sizes.heightFor = [&bench](int w) { return bench.naturalHeight(w); };
        sizes.minimumHeightFor = [&bench](int w) { return bench.leastHeight(w); };
        const QRect at = benchPlacement(panelAt, QRect(QPoint(0, 0), screen), sizes, {});
        QVERIFY(QRect(QPoint(0, 0), screen).contains(at));

        // The test's own screen may have less room than the one measured for.
        const int room =
            bench.screen()->availableGeometry().height() - (bench.frameGeometry().height() - bench.height());
        for (QSize size : {QSize(leastWidth, bench.leastHeight(leastWidth)), at.size()}) {
            size.setHeight(std::min(size.height(), room));
            // At most that size, whatever room the test's own screen would give the window.
            bench.setMaximumSize(size);
            bench.resize(size);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(bench.size(), size);
            saveScreenshot(&bench, QStringLiteral("virtual-bench-replay-%1x%2-%3")
                                       .arg(screen.width())
                                       .arg(screen.height())
                                       .arg(size.width() == at.width() ? "placed" : "least"));
            // The window's parts one under the other, none over another, each whole in the window.
            QList<QRect> parts;
            for (int i = 0; i < bench.layout()->count(); ++i) {
                QWidget *w = bench.layout()->itemAt(i)->widget();
                if (!w || !w->isVisible())
                    continue;
                const QRect g = w->geometry();
                QVERIFY2(QRect(QPoint(0, 0), bench.size()).contains(g), qPrintable(w->objectName()));
                QVERIFY2(g.height() >= w->minimumSizeHint().height() || g.height() >= w->minimumHeight(),
                         qPrintable(w->objectName() + " squeezed to " + QString::number(g.height())));
                for (const QRect &other : parts)
                    QVERIFY2(!g.intersects(other), qPrintable(w->objectName()));
                parts << g;
            }
            // Each replay part has the room it needs: the trace its lanes, the list rows, the
            // displays at least one display.
            ReplayTrace *trace = bench.replay->trace;
            QVERIFY(trace->isVisible() && trace->height() >= trace->minimumSizeHint().height());
            // Its footer whole, on the lines the width needs, each in sight, wherever the cursor is.
            for (const bool atEnd : {false, true}) {
                if (atEnd)
                    bench.replay->cursor.end();
                const QStringList footer = trace->footerShown();
                for (const QString &line : footer)
                    QVERIFY2(!line.contains(QChar(0x2026))
                                 && trace->fontMetrics().horizontalAdvance(line) <= trace->width() - 8,
                             qPrintable("the replay's footer cut: " + footer.join(" | ")));
                QVERIFY2(footer.join(' ').endsWith('.'), qPrintable(footer.join(' ')));
                QVERIFY2(trace->height() >= trace->heightForWidth(trace->width())
                             && trace->heightForWidth(trace->width())
                                    >= trace->sizeHint().height() + int(footer.size() - 1) * 16,
                         qPrintable(QStringLiteral("the trace %1 px high for a footer of %2 lines")
                                        .arg(trace->height())
                                        .arg(footer.size())));
            }
            bench.replay->cursor.reset(bench.replay->replay()->timeline.get(), bench.replay->replay()->firstTime,
                                       bench.replay->replay()->endTime);
            QTableView *table = bench.replay->body->list->table;
            QVERIFY2(table->viewport()->height() >= 3 * table->verticalHeader()->defaultSectionSize(),
                     qPrintable(QString::number(table->viewport()->height())));
            QScrollArea *area = bench.replay->body->displays->chips->displayArea;
            QVERIFY2(area->viewport()->height()
                         >= bench.replay->body->displays->display(true, 1)->minimumSizeHint().height(),
                     qPrintable(QString::number(area->viewport()->height())));
            QVERIFY(area->widget()->width() <= area->viewport()->width());
            for (QWidget *w : bench.findChildren<QWidget *>()) {
                if (!w->isVisible() || w->isWindow())
                    continue;
                const QRect in(w->mapTo(&bench, QPoint(0, 0)), w->size());
                QVERIFY2(in.right() < bench.width(),
                         qPrintable(w->objectName() + " ends at " + QString::number(in.right())));
            }
            QVERIFY(bench.trace->cmdReplay->isVisible());
        }
    }
};

int runReplayTests(int argc, char **argv)
{
    TestReplay t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_replay.moc"
