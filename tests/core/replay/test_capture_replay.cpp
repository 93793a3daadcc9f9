// The replay into the virtual chips: the bench's own writes back from their wire levels, each frame fault, time, and the seekable timeline.
#include "core/fonts/font_bits.h"
#include "core/fonts/font_upload.h"
#include "core/protocol/wire_levels.h"
#include "core/registers/register_map.h"
#include "core/replay/capture_replay.h"
#include "core/replay/replay_timeline.h"
#include "support/capture_fixture.h"
#include "support/test_bus.h"
#include "support/virtual_board_fixture.h"

#include <QtTest>

#include <algorithm>
#include <functional>

Q_DECLARE_METATYPE(std::vector<LevelChange>)
Q_DECLARE_METATYPE(FaultKind)

namespace
{
struct Collected : ReplaySink {
    std::vector<ReplayWrite> writes;
    std::vector<ReplayFault> faults;
    int begins = 0;
    void replayBegins(int64_t) override { ++begins; }
    void replayWrite(const ReplayWrite &w) override { writes.push_back(w); }
    void replayFault(const ReplayFault &f) override { faults.push_back(f); }
};

// The bench's lines, mapped as the guess maps them.
ChannelMapping benchMapping()
{
    const CaptureHeader header = benchHeader();
    const MappingOutcome outcome = resolveMapping({}, header.channels);
    return outcome.mapping;
}

ReplaySettings settingsFor(int chainLength = 0, int busSize = 0, int64_t glitchTicks = 0)
{
    ReplaySettings s;
    s.mapping = benchMapping();
    s.chainLength = chainLength;
    s.busSize = busSize;
    s.glitchTicks = glitchTicks;
    return s;
}

// Reads `changes` through a reader in blocks of `block` into `replay`, then ends it at the last time.
void replayThrough(CaptureReplay &replay, const CaptureHeader &header, std::vector<LevelChange> changes, size_t block)
{
    MemoryCapture reader(header, std::move(changes), block);
    std::vector<LevelChange> buffer(512);
    while (const size_t n = reader.read(buffer))
        replay.feed(std::span(buffer.data(), n));
    replay.finish(reader.lastTime());
}

// (chip, address, data) of every write: what a script's writes are compared by.
using WriteKey = std::tuple<int, int, int, int>;
std::vector<WriteKey> keysOf(const std::vector<ReplayWrite> &writes)
{
    std::vector<WriteKey> keys;
    for (const ReplayWrite &w : writes)
        keys.emplace_back(int(w.bus), w.chip, w.address, w.data);
    return keys;
}

// What a chip holds that shows or can be read back.
bool sameChip(const LedChip &a, const LedChip &b)
{
    for (const RegisterRow &row : RegisterTable)
        if (a.registerValue(row.address) != b.registerValue(row.address))
            return false;
    return a.fontRam() == b.fontRam() && a.fontPointer() == b.fontPointer();
}

std::string chipDifference(const LedChip &a, const LedChip &b)
{
    for (const RegisterRow &row : RegisterTable)
        if (a.registerValue(row.address) != b.registerValue(row.address))
            return std::string(row.name) + ": " + std::to_string(a.registerValue(row.address)) + " against "
                   + std::to_string(b.registerValue(row.address));
    return a.fontPointer() != b.fontPointer() ? "font pointer" : a.fontRam() != b.fontRam() ? "font RAM" : "";
}

// The changes with each moment's changes listed in the opposite order (a writer may list them in any).
std::vector<LevelChange> reversedWithinMoments(std::vector<LevelChange> changes)
{
    for (auto first = changes.begin(); first != changes.end();) {
        auto last = std::find_if(first, changes.end(), [&](const LevelChange &c) { return c.time != first->time; });
        std::reverse(first, last);
        first = last;
    }
    return changes;
}

std::string fontStore()
{
    std::string bits = blankFontBits();
    for (int i = 0; i < FontLayout::PixelCount; ++i)
        setPixel(bits, i, (i * 7) % 5 == 0);
    return bits;
}
} // namespace

class TestCaptureReplay : public QObject
{
    Q_OBJECT

    // The bench's register writes on its own port, made by `program`, as a capture of wire levels,
    // and the writes each chip should take.
    struct BenchRun {
        std::vector<LevelChange> changes;
        std::vector<WriteKey> expected;
        VirtualBoard board; // fed the port writes themselves
    };
    BenchRun benchRun(bool spi, int chips, const std::function<void(Bus &, std::vector<WriteKey> &)> &program)
    {
        TestBus bus;
        setChips(bus, spi, chips);
        BenchRun run;
        {
            VirtualBoardFixture fixture(bus, chips, chips);
            PortSteps steps(bus);
            program(bus, run.expected);
            run.changes = steps.steps.changes();
            run.board = fixture.board;
        }
        return run;
    }

private slots:
    // The bench's own writes, replayed from the lines' levels, give the writes that made them and
    // the chips the port's own board holds.
    void benchWritesComeBack_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("driver"); // 0: global
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("busSizeFound");
        QTest::newRow("SPI, 1 chip") << true << 1 << 1 << false << 0;
        QTest::newRow("SPI, 2 chips, the second") << true << 2 << 2 << false << 0;
        QTest::newRow("SPI, 2 chips, font upload to the first") << true << 2 << 1 << true << 0;
        QTest::newRow("SPI, 16 chips, chip 11") << true << 16 << 11 << false << 0;
        QTest::newRow("SPI, 16 chips, global") << true << 16 << 0 << false << 0;
        QTest::newRow("I2C, 1 chip") << false << 1 << 1 << false << 1;
        QTest::newRow("I2C, 4 chips, the third") << false << 4 << 3 << false << 3;
        QTest::newRow("I2C, global to 16") << false << 16 << 0 << false << 16;
        QTest::newRow("I2C, 3 chips, global font upload") << false << 3 << 0 << true << 3;
    }
    void benchWritesComeBack()
    {
        QFETCH(bool, spi);
        QFETCH(int, chips);
        QFETCH(int, driver);
        QFETCH(bool, upload);
        QFETCH(int, busSizeFound);
        const bool global = driver == 0;
        const ChipGroup which = spi ? ChipGroup::Chain : ChipGroup::I2c;
        BenchRun run = benchRun(spi, chips, [&](Bus &bus, std::vector<WriteKey> &expected) {
            auto write = [&](int address, int data) {
                writeByteRegister(bus, address, data, global ? 1 : driver, global);
                for (int chip = 1; chip <= chips; ++chip)
                    if (global || chip == driver)
                        expected.emplace_back(int(which), chip, address, data);
            };
            write(Reg::Configuration.address, 0x01);
            write(Reg::Intensity10.address, 0xF3);
            write(Reg::ScanLimit.address, 0x01);
            const char *text = "Ab?~";
            for (int d = 0; d < 4; ++d)
                write(Reg::digit(0, d).address, text[d]);
            write(Reg::digit(1, 2).address, 0x85);
            write(Reg::DisplayTest.address, 0x01);
            write(Reg::DisplayTest.address, 0x00);
            write(0x06, 0x12); // no register of the chips: taken and ignored
            if (upload) {
                UploadFonts(bus, Reg::UserFont.bits, fontStore(), int16_t(global ? 1 : driver), global);
                std::vector<WriteKey> font;
                font.emplace_back(0, 0, Reg::UserFont.address, 0x80);
                for (int f = 0; f < FontLayout::FontCount; ++f)
                    for (int c = 0; c < FontLayout::Columns; ++c) {
                        const ColumnByte byte = columnByte(fontStore(), f, c);
                        int value = 0;
                        for (char ch : byte)
                            value = value << 1 | (ch == '1');
                        font.emplace_back(0, 0, Reg::UserFont.address, value);
                    }
                for (const WriteKey &k : font)
                    for (int chip = 1; chip <= chips; ++chip)
                        if (global || chip == driver)
                            expected.emplace_back(int(which), chip, std::get<2>(k), std::get<3>(k));
            }
        });

        Collected sink;
        CaptureReplay replay(benchHeader(), settingsFor(), &sink);
        replayThrough(replay, benchHeader(), run.changes, 97);
        QCOMPARE(sink.begins, 1);
        QCOMPARE(keysOf(sink.writes), run.expected);
        QVERIFY2(sink.faults.empty(),
                 sink.faults.empty() ? "" : faultText(sink.faults[0], {1, 1'000'000}, false).c_str());
        if (spi) {
            QVERIFY(replay.chainLengthFound());
            QCOMPARE(replay.chainLength(), chips);
            QCOMPARE(replay.counts().firstWholeFrameBits, uint32_t(16 * chips));
            QCOMPARE(replay.counts().framesOfOtherLength, uint64_t(0));
            QVERIFY(replay.sawChain() && !replay.sawBus());
        } else {
            QCOMPARE(replay.busSize(), busSizeFound);
            QVERIFY(replay.sawBus() && !replay.sawChain());
        }
        for (int chip = 1; chip <= chips; ++chip) {
            const LedChip &got = spi ? replay.board().chainChip(chip) : replay.board().busChip(chip);
            const LedChip &want = spi ? run.board.chainChip(chip) : run.board.busChip(chip);
            QVERIFY2(sameChip(got, want), (std::to_string(chip) + ": " + chipDifference(got, want)).c_str());
        }
        // Each chip took the write when LOAD rose or the data byte was acknowledged, in order.
        QVERIFY(std::is_sorted(sink.writes.begin(), sink.writes.end(),
                               [](const ReplayWrite &a, const ReplayWrite &b) { return a.time < b.time; }));
    }

    // However a reader hands out the changes, and in whatever order a moment's changes are listed,
    // the replay finds the same writes.
    void blocksAndOrderWithinAMomentDoNotMatter()
    {
        BenchRun run = benchRun(true, 3, [](Bus &bus, std::vector<WriteKey> &) {
            for (int i = 0; i < 5; ++i)
                writeByteRegister(bus, Reg::digit(0, i % 4).address, 'A' + i, 1 + i % 3);
        });
        // DIN and the clock rising in one moment, listed either way round.
        WireSteps steps;
        steps.loadLow();
        for (int i = 0; i < 16; ++i)
            steps.change(0, Wire::SpiClk)
                .change(Wire::SpiClk | ((0x2141 >> (15 - i)) & 1 ? Wire::SpiDin : 0),
                        (0x2141 >> (15 - i)) & 1 ? 0 : Wire::SpiDin);
        steps.loadHigh();
        for (const std::vector<LevelChange> &changes : {run.changes, steps.changes()}) {
            Collected whole;
            CaptureReplay one(benchHeader(), settingsFor(), &whole);
            replayThrough(one, benchHeader(), changes, changes.size());
            QVERIFY(!whole.writes.empty());
            for (size_t block : {size_t(1), size_t(7), size_t(4096)}) {
                for (bool reversed : {false, true}) {
                    Collected part;
                    CaptureReplay replay(benchHeader(), settingsFor(), &part);
                    replayThrough(replay, benchHeader(), reversed ? reversedWithinMoments(changes) : changes, block);
                    QCOMPARE(part.writes, whole.writes);
                    QCOMPARE(part.faults, whole.faults);
                }
            }
        }
    }

    // A moment's changes wait for a later moment, or for flush(): a live input's last write is told
    // as soon as it has come, and changes of the same moment arriving after it add to it.
    void flushTellsTheLatestMoment()
    {
        WireSteps steps;
        steps.frame({0x2041});
        Collected sink;
        CaptureReplay replay(benchHeader(), settingsFor(1), &sink);
        const std::vector<LevelChange> changes = steps.changes();
        replay.feed(changes);
        QVERIFY(sink.writes.empty()); // LOAD's rise is the last moment: not yet complete
        replay.flush();
        QCOMPARE(sink.writes.size(), size_t(1));
        QCOMPARE(sink.writes[0].data, uint8_t(0x41));
        // BLINK in the same moment as LOAD's rise, arriving late: no write twice.
        const LevelChange late{changes.back().time, uint32_t(PortWiring::BlinkLine), Level::Low};
        replay.feed(std::span(&late, 1));
        replay.flush();
        replay.finish(late.time);
        QCOMPARE(sink.writes.size(), size_t(1));
        QCOMPARE(replay.counts().blinkChanges, uint64_t(1));
    }

    // Each frame fault, shown by a small capture; the replay goes on, and the good write after it lands.
    void faults_data()
    {
        QTest::addColumn<std::vector<LevelChange>>("changes");
        QTest::addColumn<int>("chainLength");
        QTest::addColumn<qint64>("glitch");
        QTest::addColumn<FaultKind>("kind");
        QTest::addColumn<uint>("count");
        QTest::addColumn<QString>("words");
        auto spiTail = [](WireSteps &s) { return s.frame({0x2041}).changes(); };
        auto i2cTail = [](WireSteps &s) { return s.i2cWrite(0x50, 0x20, 0x41).changes(); };
        {
            WireSteps s;
            s.loadLow();
            for (int i = 0; i < 20; ++i)
                s.bit(i & 1);
            s.loadHigh();
            QTest::newRow("LOAD rises in the middle of a word")
                << spiTail(s) << 1 << qint64(0) << FaultKind::FrameNotWholeWords << 20u
                << "LOAD rose in the middle of a word: the frame holds 20 bits, 1 whole 16-bit words and 4 bits over";
        }
        {
            WireSteps s;
            s.frame({0x0000, 0x2042});
            QTest::newRow("a frame for another chain length")
                << s.frame({0x0000, 0x0000, 0x2041}).changes() << 3 << qint64(0) << FaultKind::FrameChainLength << 2u
                << "a frame of 2 words where the chain has 3 chips: the chips beyond its words took what was shifted "
                   "into them";
        }
        {
            WireSteps s;
            s.frame(std::vector<uint16_t>(17, 0x2042));
            QTest::newRow("more words than 16 chips") << spiTail(s) << 0 << qint64(0) << FaultKind::FrameTooLong << 272u
                                                      << "a frame of 272 bits, more than 16 chips take";
        }
        {
            WireSteps s;
            s.loadLow().loadHigh();
            QTest::newRow("LOAD pulsed with no bit")
                << spiTail(s) << 1 << qint64(0) << FaultKind::EmptyFrame << 0u << "LOAD pulsed with no bit clocked in";
        }
        {
            WireSteps s;
            s.change(Wire::SpiClk).change(0, Wire::SpiCs); // the clock idles high as LOAD falls
            s.word(0x2043).loadHigh();
            QTest::newRow("the clock idles high") << spiTail(s) << 1 << qint64(0) << FaultKind::ClockIdlesHigh << 0u
                                                  << "the clock was high as LOAD fell: it idles high";
        }
        {
            WireSteps s;
            s.loadLow().bit(0).bit(0);
            s.change(0, Wire::SpiClk).change(Wire::SpiClk | Wire::SpiDin); // DIN and the clock rise together
            for (int i = 12; i >= 0; --i)
                s.bit((0x2043 >> i) & 1);
            s.loadHigh();
            QTest::newRow("DIN changes as the clock rises")
                << spiTail(s) << 1 << qint64(0) << FaultKind::DinWithClock << 0u
                << "DIN changed in the same time step as the clock rose: the capture cannot tell whether DIN was set "
                   "up in time at 1 us a step (the new level is taken)";
        }
        {
            WireSteps s;
            std::vector<LevelChange> changes = s.frame({0x2041}).changes(10);
            // A 1 us pulse on the clock while LOAD is high, among edges 10 us apart.
            changes.insert(changes.begin() + 6, {{3, 0, Level::High}, {4, 0, Level::Low}});
            QTest::newRow("a glitch shorter than asked")
                << changes << 1 << qint64(3) << FaultKind::Glitch << 1u << "a glitch on CLK: high for 1 us";
        }
        {
            WireSteps s;
            s.start().i2cByte(0x50 << 1 | 1).i2cByte(0xFF, false).stop();
            QTest::newRow("an I2C read") << i2cTail(s) << 0 << qint64(0) << FaultKind::I2cRead << 0u
                                         << "a read from 0x50 (driver 1): the chips take only writes";
        }
        {
            WireSteps s;
            s.start().i2cByte(0x53 << 1, false).stop();
            QTest::newRow("no chip at the address") << i2cTail(s) << 0 << qint64(0) << FaultKind::I2cNack << 0u
                                                    << "no chip answered at 0x53 (driver 4) (no acknowledge)";
        }
        {
            WireSteps s;
            s.start().i2cByte(0x50 << 1).i2cByte(0x20, false).stop();
            QTest::newRow("a data byte not acknowledged") << i2cTail(s) << 0 << qint64(0) << FaultKind::I2cNack << 1u
                                                          << "0x50 (driver 1) did not acknowledge byte 2 of the write";
        }
        {
            WireSteps s;
            s.i2cWrite(0x68, 0x01, 0x02);
            QTest::newRow("another device's address")
                << i2cTail(s) << 0 << qint64(0) << FaultKind::I2cOtherDevice << 0u
                << "a transaction to 0x68, another device's address (counted, not decoded)";
        }
        {
            WireSteps s;
            s.start().i2cByte(0x51 << 1).i2cByte(0x20).stop(); // no data byte
            QTest::newRow("an I2C write too short") << i2cTail(s) << 0 << qint64(0) << FaultKind::I2cWriteLength << 1u
                                                    << "a write of 1 byte to 0x51 (driver 2): no register written";
        }
        {
            WireSteps s;
            s.start().i2cByte(0x50 << 1).i2cByte(0x20).i2cByte(0x43).i2cByte(0x44).stop();
            QTest::newRow("an I2C write too long")
                << i2cTail(s) << 0 << qint64(0) << FaultKind::I2cWriteLength << 3u
                << "a write of 3 bytes to 0x50 (driver 1): the chip takes the register and one data byte, the rest is "
                   "dropped";
        }
        {
            WireSteps s;
            s.start().i2cByte(0x50 << 1);
            for (int i = 0; i < 3; ++i)
                s.change(Wire::I2cSda).change(Wire::I2cScl).change(0, Wire::I2cScl);
            s.start().i2cByte(0x50 << 1).i2cByte(0x20).i2cByte(0x41).stop();
            QTest::newRow("START inside a byte") << s.changes() << 0 << qint64(0) << FaultKind::I2cStartInByte << 3u
                                                 << "START after 3 bits of a byte: the byte is lost";
        }
        {
            WireSteps s;
            s.start().i2cByte(0x50 << 1);
            for (int i = 0; i < 2; ++i)
                s.change(0, Wire::I2cSda).change(Wire::I2cScl).change(0, Wire::I2cScl);
            s.stop();
            QTest::newRow("STOP inside a byte") << i2cTail(s) << 0 << qint64(0) << FaultKind::I2cStopInByte << 2u
                                                << "STOP after 2 bits of a byte: the byte is lost";
        }
    }
    void faults()
    {
        QFETCH(std::vector<LevelChange>, changes);
        QFETCH(int, chainLength);
        QFETCH(qint64, glitch);
        QFETCH(FaultKind, kind);
        QFETCH(uint, count);
        QFETCH(QString, words);
        Collected sink;
        CaptureReplay replay(benchHeader(), settingsFor(chainLength, 0, glitch), &sink);
        replayThrough(replay, benchHeader(), changes, 64);
        const auto found =
            std::find_if(sink.faults.begin(), sink.faults.end(), [&](const ReplayFault &f) { return f.kind == kind; });
        QVERIFY2(found != sink.faults.end(), "the fault is not told");
        QCOMPARE(found->count, uint32_t(count));
        QVERIFY2(
            std::count_if(sink.faults.begin(), sink.faults.end(), [&](const ReplayFault &f) { return f.kind == kind; })
                == 1,
            "told more than once");
        QCOMPARE(replay.counts().faults[size_t(kind)], uint64_t(1));
        // One fault for one cause: nothing else told beside it (too many words also leave a frame
        // of the provisional length behind, whose own fault follows).
        if (kind != FaultKind::FrameTooLong)
            QCOMPARE(replay.counts().faultCount(), uint64_t(kind == FaultKind::I2cOtherDevice ? 0 : 1));
        const QString text = QString::fromStdString(faultText(*found, benchHeader().unit, false));
        QVERIFY2(text.startsWith(words), qPrintable(text));
        // Its kind has a name of its own, as the summary counts it and --jsonl and the window name it.
        const std::string_view name = faultKindName(kind);
        QVERIFY(!name.empty());
        for (int other = 0; other < FaultKindCount; ++other)
            QVERIFY(FaultKind(other) == kind || faultKindName(FaultKind(other)) != name);
        // The fault stopped nothing: the last write is the good one after it.
        QVERIFY(!sink.writes.empty());
        const ReplayWrite &last = sink.writes.back();
        QCOMPARE(last.chip, uint8_t(1));
        QCOMPARE(last.address, uint8_t(0x20));
        QCOMPARE(last.data, uint8_t(0x41));
        QVERIFY(last.time > found->time);
        if (kind == FaultKind::I2cOtherDevice) {
            QCOMPARE(replay.counts().otherDevices[0x68], uint64_t(1));
            QCOMPARE(sink.writes.size(), size_t(1)); // its write is not a chip's
            QCOMPARE(replay.counts().faultCount(), uint64_t(0)); // counted apart from the faults
        }
    }

    // The chain length is taken from the first frame of whole words and told against later frames;
    // one given is held to.
    void chainLengthFromTheFrames()
    {
        WireSteps s;
        s.frame({0x0000, 0x0000, 0x2041}).frame({0x2142, 0x0000, 0x0000}).frame({0x2243, 0x0000});
        Collected found;
        CaptureReplay replay(benchHeader(), settingsFor(), &found);
        replayThrough(replay, benchHeader(), s.changes(), 4096);
        QVERIFY(replay.chainLengthFound());
        QCOMPARE(replay.chainLength(), 3);
        QCOMPARE(replay.counts().frames, uint64_t(3));
        QCOMPARE(replay.counts().firstWholeFrameBits, 48u);
        QCOMPARE(replay.counts().framesOfOtherLength, uint64_t(1));
        QCOMPARE(found.faults.size(), size_t(1));
        QCOMPARE(found.faults[0].kind, FaultKind::FrameChainLength);
        QCOMPARE(found.faults[0].expected, 3u);
        // Chip 1 took 'A', chip 3 'B'; the short frame left chip 2 the 0x2243 shifted into it.
        QCOMPARE(replay.board().chainChip(1).digitCode(0, 0), uint8_t(0x41));
        QCOMPARE(replay.board().chainChip(3).digitCode(0, 1), uint8_t(0x42));
        QCOMPARE(replay.board().chainChip(2).digitCode(0, 2), uint8_t(0x43));

        Collected given;
        CaptureReplay two(benchHeader(), settingsFor(2), &given);
        replayThrough(two, benchHeader(), s.changes(), 4096);
        QVERIFY(two.chainLengthGiven() && !two.chainLengthFound());
        QCOMPARE(two.chainLength(), 2);
        QCOMPARE(two.counts().faults[size_t(FaultKind::FrameChainLength)], uint64_t(2));
    }

    // x keeps a line's level; z releases it, high on the I2C lines (pull-ups), kept elsewhere.
    void unknownAndReleasedLevels()
    {
        WireSteps spi;
        spi.frame({0x2041});
        WireSteps i2c;
        i2c.i2cWrite(0x50, 0x20, 0x42);
        auto with = [](std::vector<LevelChange> changes, uint32_t channel, Level from, Level to) {
            for (LevelChange &c : changes)
                if (c.channel == channel && c.level == from)
                    c.level = to;
            return changes;
        };
        auto writesOf = [](const std::vector<LevelChange> &changes) {
            Collected sink;
            CaptureReplay replay(benchHeader(), settingsFor(1), &sink);
            replayThrough(replay, benchHeader(), changes, 4096);
            return keysOf(sink.writes);
        };
        const std::vector<WriteKey> spiWrite{{int(ChipGroup::Chain), 1, 0x20, 0x41}};
        const std::vector<WriteKey> i2cWrite{{int(ChipGroup::I2c), 1, 0x20, 0x42}};
        QCOMPARE(writesOf(spi.changes()), spiWrite);
        QCOMPARE(writesOf(i2c.changes()), i2cWrite);
        // Released on both I2C lines wherever they are high: the same transaction.
        QCOMPARE(writesOf(with(with(i2c.changes(), 3, Level::High, Level::Released), 4, Level::High, Level::Released)),
                 i2cWrite);
        // LOAD released is not LOAD high: it keeps low, so the frame never latches.
        std::vector<LevelChange> unlatched = spi.changes();
        unlatched.back().level = Level::Released;
        QCOMPARE(writesOf(unlatched), std::vector<WriteKey>{});
        // DIN unknown where it would go low keeps it high: every bit after the first one is a one.
        const std::vector<LevelChange> unknownDin = with(spi.changes(), 2, Level::Low, Level::Unknown);
        QCOMPARE(writesOf(unknownDin), (std::vector<WriteKey>{{int(ChipGroup::Chain), 1, 0x3F, 0xFF}}));
    }

    // LOAD wired active high, said so: the same writes from the inverted line.
    void activeHighLoad()
    {
        WireSteps s;
        s.frame({0x2041}).frame({0x2142});
        std::vector<LevelChange> inverted = s.changes();
        for (LevelChange &c : inverted)
            if (c.channel == 1)
                c.level = c.level == Level::High ? Level::Low : Level::High;
        ReplaySettings settings = settingsFor(1);
        settings.mapping.loadActiveHigh = true;
        Collected sink;
        CaptureReplay replay(benchHeader(), settings, &sink);
        replayThrough(replay, benchHeader(), inverted, 4096);
        QCOMPARE(keysOf(sink.writes), (std::vector<WriteKey>{{int(ChipGroup::Chain), 1, 0x20, 0x41},
                                                             {int(ChipGroup::Chain), 1, 0x21, 0x42}}));
        QVERIFY(sink.faults.empty());
    }

    // The capture's time is the chips' clock: BLINK phases follow it, and the capture's own BLINK
    // line is compared phase by phase.
    void blinkFollowsTheCapture_data()
    {
        QTest::addColumn<int>("phaseUs"); // how the capture's BLINK toggles
        QTest::addColumn<bool>("agrees");
        QTest::newRow("as the chips blink, slow") << 500'000 << true;
        QTest::newRow("faster than the chips") << 300'000 << false;
    }
    void blinkFollowsTheCapture()
    {
        QFETCH(int, phaseUs);
        QFETCH(bool, agrees);
        WireSteps s;
        // Normal operation, blinking on, its timing reset now.
        s.frame({uint16_t(Reg::Configuration.address << 8
                          | (ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::BlinkReset))});
        std::vector<LevelChange> changes = s.changes();
        const int64_t reset = changes.back().time;
        for (int phase = 1; phase <= 6; ++phase)
            changes.push_back({reset + int64_t(phase) * phaseUs, uint32_t(PortWiring::BlinkLine),
                               phase % 2 ? Level::Low : Level::High});
        Collected sink;
        CaptureReplay replay(benchHeader(), settingsFor(1), &sink);
        replayThrough(replay, benchHeader(), changes, 4096);
        QCOMPARE(replay.counts().blinkChanges, uint64_t(6));
        QCOMPARE(replay.counts().blinkPhases, uint64_t(5));
        QCOMPARE(replay.counts().blinkShortestPhase, int64_t(phaseUs));
        QCOMPARE(replay.counts().blinkPhasesAgreeing == 5, agrees);
        QCOMPARE(replay.counts().blinkDisagreed, !agrees);
        // The board's clock stands at the capture's end.
        QCOMPARE(replay.board().clock().nowNs(), (reset + 6 * phaseUs) * 1000);
        QCOMPARE(replay.board().blinkLine(reset * 1000 + 250'000'000), true);
        QCOMPARE(replay.board().blinkLine(reset * 1000 + 750'000'000), false);
    }

    // The font upload in the bench's words: the pointer each column found.
    void fontUploadWords()
    {
        BenchRun run = benchRun(true, 1, [](Bus &bus, std::vector<WriteKey> &) {
            UploadFonts(bus, Reg::UserFont.bits, fontStore(), 1, false);
        });
        Collected sink;
        CaptureReplay replay(benchHeader(), settingsFor(), &sink);
        replayThrough(replay, benchHeader(), run.changes, 4096);
        QCOMPARE(sink.writes.size(), size_t(121));
        QCOMPARE(QString::fromStdString(valueText(sink.writes[0])),
                 QString("0x80 font pointer to character 0, column 0"));
        QVERIFY(QString::fromStdString(valueText(sink.writes[1])).contains("font character 0, column 0: "));
        QVERIFY(QString::fromStdString(valueText(sink.writes[7])).contains("font character 1, column 1: "));
        QVERIFY(QString::fromStdString(valueText(sink.writes[120])).contains("font character 23, column 4: "));
        QCOMPARE(QString::fromStdString(writeText(sink.writes[0])).left(35),
                 QString("chip 1            User-defined font"));
    }

    // The chips at any moment from the timeline equal a replay cut off at that moment, on either
    // side of its snapshots.
    void timelineStatesAtAnyMoment()
    {
        BenchRun run = benchRun(true, 16, [](Bus &bus, std::vector<WriteKey> &) {
            writeByteRegister(bus, Reg::Configuration.address, 0x19, 1, true); // blinking, timing reset
            for (int i = 0; i < 280; ++i)
                writeByteRegister(bus, Reg::digit(i % 2, i % 4).address, 0x20 + i % 90, 1, true);
            UploadFonts(bus, Reg::UserFont.bits, fontStore(), 5, false);
        });
        ReplayTimeline timeline(benchHeader().unit);
        CaptureReplay replay(benchHeader(), settingsFor(), &timeline);
        replayThrough(replay, benchHeader(), run.changes, 4096);
        const size_t total = timeline.writes().size();
        QCOMPARE(total, size_t(16 + 280 * 16 + 121));
        QVERIFY(timeline.memoryBytes() > 0);
        for (size_t count : {size_t(0), size_t(16), size_t(1024), size_t(1040), size_t(2048), size_t(3008),
                             size_t(4496), total - 40, total}) {
            const int64_t at = count ? timeline.writes()[count - 1].time : timeline.writes()[0].time - 1;
            QCOMPARE(timeline.writesUpTo(at), count);
            std::vector<LevelChange> upTo;
            for (const LevelChange &c : run.changes)
                if (c.time <= at)
                    upTo.push_back(c);
            CaptureReplay cut(benchHeader(), settingsFor(), nullptr);
            replayThrough(cut, benchHeader(), upTo, 4096);
            const ChipStates states = timeline.statesAt(at);
            for (int chip = 1; chip <= 16; ++chip) {
                QVERIFY2(sameChip(states.chip(ChipGroup::Chain, chip), cut.board().chainChip(chip)),
                         (std::to_string(count) + " writes, chip " + std::to_string(chip)).c_str());
                // The same blink timing, too.
                for (int64_t later : {0, 300'000'000, 600'000'000})
                    QCOMPARE(states.chip(ChipGroup::Chain, chip).blinkPhase(cut.board().clock().nowNs() + later),
                             cut.board().chainChip(chip).blinkPhase(cut.board().clock().nowNs() + later));
            }
        }
        QVERIFY(sameChip(timeline.latest().chip(ChipGroup::Chain, 5), replay.board().chainChip(5)));
    }

    // No change at all: nothing begins, nothing is written, and the end is harmless.
    void emptyCapture()
    {
        Collected sink;
        CaptureReplay replay(benchHeader(), settingsFor(), &sink);
        replayThrough(replay, benchHeader(), {}, 4096);
        QCOMPARE(sink.begins, 0);
        QVERIFY(sink.writes.empty() && sink.faults.empty());
        QCOMPARE(replay.counts().changes, uint64_t(0));
        QVERIFY(!replay.sawChain() && !replay.sawBus());
    }
};

int runCaptureReplayTests(int argc, char **argv)
{
    TestCaptureReplay tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_capture_replay.moc"
