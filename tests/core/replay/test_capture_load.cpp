// A capture read whole for a window: the same writes and faults as the replay itself, the channels counted, the lines summarised, a reading stopped, the capture file opened as a regular file only.
#include "core/protocol/wire_levels.h"
#include "core/registers/register_map.h"
#include "core/replay/capture_load.h"
#include "support/capture_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace
{
struct Collected : ReplaySink {
    std::vector<ReplayWrite> writes;
    std::vector<ReplayFault> faults;
    void replayWrite(const ReplayWrite &w) override { writes.push_back(w); }
    void replayFault(const ReplayFault &f) override { faults.push_back(f); }
};

uint16_t word(const RegisterRow &r, uint8_t data) { return uint16_t(r.address << 8 | data); }

// A chain of three, a frame cut short, an I2C write to the third bus chip, LOAD pulsed empty.
WireSteps mixedSteps()
{
    WireSteps s;
    s.frame({word(Reg::Configuration, 0x01), word(Reg::Configuration, 0x01), word(Reg::Configuration, 0x01)});
    s.frame({word(Reg::Digit0Plane0, 'a'), word(Reg::Digit0Plane0, 'b'), word(Reg::Digit0Plane0, 'c')});
    s.loadLow();
    for (int b = 0; b < 9; ++b)
        s.bit(b & 1);
    s.loadHigh();
    s.i2cWrite(0x52, Reg::Digit0Plane1.address, 'Z');
    s.loadLow();
    s.loadHigh();
    return s;
}

ReplaySettings guessed(const CaptureHeader &header, int chainLength = 0)
{
    ReplaySettings settings;
    settings.mapping = resolveMapping({}, header.channels).mapping;
    settings.chainLength = chainLength;
    return settings;
}
} // namespace

class TestCaptureLoad : public QObject
{
    Q_OBJECT

private slots:
    // What the load keeps is what the replay finds: the same writes and faults in order, the
    // chain length and bus size found, the chips' states after the last write; each channel's
    // changes counted; the mapped lines' levels as the capture has them at every step.
    void keepsWhatTheReplayFinds_data()
    {
        QTest::addColumn<int>("chainLength");
        QTest::addColumn<int>("block");
        QTest::newRow("chain length from the frames, blocks of 7") << 0 << 7;
        QTest::newRow("a chain of 2 given, one block") << 2 << 100000;
    }

    void keepsWhatTheReplayFinds()
    {
        QFETCH(int, chainLength);
        QFETCH(int, block);
        const WireSteps steps = mixedSteps();
        const std::vector<LevelChange> changes = steps.changes(3, 1000);
        const CaptureHeader header = benchHeader();
        const ReplaySettings settings = guessed(header, chainLength);

        Collected expected;
        CaptureReplay plain(header, settings, &expected);
        plain.feed(changes);
        plain.finish(changes.back().time);

        MemoryCapture reader(header, changes, size_t(block));
        const std::atomic<bool> cancel{false};
        int blocks = 0;
        const CaptureLoad load = loadCapture(reader, &settings, cancel, [&] { ++blocks; });
        QVERIFY(load.replayed && !load.cancelled && !load.problem);
        QCOMPARE(blocks, int((changes.size() + size_t(block) - 1) / size_t(block)));
        QCOMPARE(load.timeline->writes(), expected.writes);
        QCOMPARE(load.timeline->faults(), expected.faults);
        QVERIFY(expected.writes.size() >= 7);
        QVERIFY(!expected.faults.empty());
        QCOMPARE(load.chainLength, chainLength ? chainLength : 3);
        QCOMPARE(load.chainLengthFound, chainLength == 0);
        QCOMPARE(load.busSize, 3);
        QVERIFY(load.sawChain && load.sawBus && load.showsChain() && load.showsBus());
        QCOMPARE(load.counts.writes, plain.counts().writes);
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(load.timeline->latest().chain[size_t(n - 1)].digitCode(0, 0),
                     plain.board().chainChip(n).digitCode(0, 0));
        QCOMPARE(load.firstTime, int64_t(1000));
        QCOMPARE(load.endTime, changes.back().time);

        std::vector<uint64_t> counts(header.channels.size(), 0);
        for (const LevelChange &c : changes)
            ++counts[c.channel];
        QCOMPARE(load.channelChanges, counts);
        QCOMPARE(load.changes, uint64_t(changes.size()));

        // A lane per role mapped, in the roles' order, holding each step's levels.
        QCOMPARE(load.laneRoles,
                 (std::vector<Role>{Role::Clk, Role::Din, Role::Load, Role::Scl, Role::Sda, Role::Blink}));
        const uint8_t roleBits[] = {Wire::SpiClk, Wire::SpiDin, Wire::SpiCs,
                                    Wire::I2cScl, Wire::I2cSda, CaptureReplay::BlinkBit};
        for (size_t k = 0; k < steps.steps().size(); ++k) {
            const uint8_t levels = load.lanes->levelsAt(1000 + int64_t(k) * 3);
            for (int lane = 0; lane < 6; ++lane)
                QCOMPARE(bool(levels & (1u << lane)), bool(steps.steps()[k] & roleBits[lane]));
        }
    }

    // A cancel seen between two blocks stops the reading there: what was read is kept, the load
    // says it was cancelled. Without a mapping that serves, the channels are counted alone.
    void cancelledAndUnmapped()
    {
        const std::vector<LevelChange> changes = mixedSteps().changes();
        const CaptureHeader header = benchHeader();
        const ReplaySettings settings = guessed(header);
        {
            MemoryCapture reader(header, changes, 10);
            std::atomic<bool> cancel{false};
            const CaptureLoad load = loadCapture(reader, &settings, cancel, [&] { cancel = true; });
            QVERIFY(load.cancelled);
            QCOMPARE(load.changes, uint64_t(10));
            QVERIFY(load.replayed);
        }
        for (const bool none : {true, false}) {
            MemoryCapture reader(header, changes);
            ReplaySettings lacking = settings;
            lacking.mapping.channel[size_t(Role::Din)] = ChannelMapping::None; // the SPI lines incomplete
            lacking.mapping.channel[size_t(Role::Sda)] = ChannelMapping::None; // the I2C lines too
            const std::atomic<bool> cancel{false};
            const CaptureLoad load = loadCapture(reader, none ? nullptr : &lacking, cancel);
            QVERIFY(!load.replayed && !load.timeline && !load.lanes);
            QVERIFY(!load.showsChain() && !load.showsBus());
            QCOMPARE(load.changes, uint64_t(changes.size()));
            QCOMPARE(load.channelChanges.size(), header.channels.size());
        }
    }

    // Only a regular file is opened (a named pipe's open would wait for a writer); its position
    // follows what is read of it.
    void captureFileIsARegularFile()
    {
        QTemporaryDir dir;
        const std::string fifo = dir.filePath("pipe.vcd").toStdString();
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        const CaptureFile pipe(fifo);
        QVERIFY(!pipe.isOpen());
        QCOMPARE(pipe.problem(), std::string("Not a regular file (a named pipe)"));
        const CaptureFile folder(dir.path().toStdString());
        QVERIFY(!folder.isOpen());
        QVERIFY(folder.problem().starts_with("Not a regular file"));
        const CaptureFile missing(dir.filePath("none.vcd").toStdString());
        QVERIFY(!missing.isOpen());
        QCOMPARE(missing.problem(), std::string("No such file or directory"));

        const QString path = dir.filePath("file.vcd");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(10'000, 'x'));
        f.close();
        const CaptureFile file(path.toStdString());
        QVERIFY(file.isOpen());
        QCOMPARE(file.size(), uint64_t(10'000));
        QCOMPARE(file.position(), uint64_t(0));
        char buffer[4096];
        QCOMPARE(::read(file.fd(), buffer, sizeof buffer), ssize_t(sizeof buffer));
        QCOMPARE(file.position(), uint64_t(4096));
    }
};

int runCaptureLoadTests(int argc, char **argv)
{
    TestCaptureLoad t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_capture_load.moc"
