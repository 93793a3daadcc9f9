// The virtual chips as an oracle: what each chip holds after the register writes the bench sends.
#include "core/chips/chip_image.h"
#include "core/chips/glyph_table.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_upload.h"
#include "core/ports/port_chooser.h"
#include "core/protocol/port_wiring.h"
#include "core/registers/register_map.h"
#include "support/counting_port.h"
#include "support/test_bus.h"
#include "support/virtual_board_fixture.h"

#include <QtTest>

#include <random>
#include <set>

namespace
{

// Board and chip times are in nanoseconds while the tables use milliseconds. The 64-bit type also
// widens products such as `samples[i] * kMs`, where 1700 ms gives 1,700,000,000.
constexpr int64_t kMs = 1'000'000;

// One letter per chip: 'W' took the test write (0x20 = 0x53), 'N' took only a No-Op, '-' took nothing.
QString received(const VirtualBoardFixture &f, bool spi)
{
    // One letter is appended per chip, so the position in the string is the chain position or bus
    // order. 'W' is tested first and looks at the stored register, so a later No-Op doesn't hide a
    // write that arrived.
    QString out;
    // The count comes from the board and not from the panel's setting, so chips the panel doesn't
    // know about still show up in the result.
    const int n = spi ? f.board.chainLength() : f.board.busSize();
    for (int i = 1; i <= n; ++i) {
        const LedChip &c = spi ? f.spiChip(i) : f.i2cChip(i);
        if (c.registerValue(0x20) == 0x53)
            out += 'W';
        else if (c.writeCount() && c.lastAddress() == 0x00 && c.lastData() == 0xFF)
            out += 'N';
        else
            out += c.writeCount() ? '?' : '-';
    }
    return out;
}

// Port values of a hand-made I2C sequence: Start and Stop markers, and bytes with their ninth
// clock. Lines as the bench drives them: bit 3 pulls the clock low, bit 4 the data line.
constexpr int Start = -1, Stop = -2;
// Builds the raw port bytes for a token list, so a test can send sequences the normal register
// writer would not, such as a missing STOP. The markers are negative and so can't collide with
// byte values 0 to 255. Bit 1 (value 2) is set in every value, which keeps the SPI chip select
// high and the SPI chain out of it.
std::vector<uint8_t> i2cWaveform(const QList<int> &tokens)
{
    std::vector<uint8_t> v;
    for (int t : tokens) {
        if (t == Start) {
            // From wherever the lines are: release data with the clock low, release the clock,
            // then data falls while the clock is high.
            v.insert(v.end(), {10, 2, 18, 26});
        } else if (t == Stop) {
            // The mirror of Start: data is pulled low while the clock is low (26), the clock is
            // released (18), then data rises while the clock is high (2). Both lines end up
            // released.
            v.insert(v.end(), {26, 18, 2});
        } else {
            // `bit` runs from 8 to 1 for data bits 7 to 0, then 0 for the ninth clock, so one
            // token becomes 27 port values.
            for (int bit = 8; bit >= 0; --bit) { // bit -1 is the acknowledge clock, data held low
                // The sense is inverted because 16 pulls the line low: a one bit gives 0 and a
                // zero bit gives 16. 0xA2 (10100010) therefore starts with 0, 16, 0.
                const int sda = bit == 0 ? 16 : ((t >> (bit - 1)) & 1) ? 0 : 16;
                // Data is set with the clock low, held through the high clock, and changes again
                // only after the clock is back low. A change during the high clock would read as a
                // START or STOP.
                v.insert(v.end(), {uint8_t(sda + 8 + 2), uint8_t(sda + 2), uint8_t(sda + 8 + 2)});
            }
        }
    }
    return v;
}

} // namespace

class TestVirtual : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values

private slots:
    // Runs before every data row as well as every plain test, so no row inherits the port state or
    // panel settings of the one before it.
    void init() { bus.renew(); }
    void cleanup() { bus.clear(); }

    void spiFramesReachTheRightChips_data()
    {
        // `boardChain` is what is really on the board and `panelCount` is what the panel believes.
        // They are equal in this table; chainOfOtherLengthThanBelieved covers the cases where they
        // differ.
        QTest::addColumn<int>("boardChain");
        QTest::addColumn<int>("panelCount");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<QString>("expected"); // per chain position from 1
        QTest::newRow("35-write frame, one chip") << 1 << 1 << 1 << false << "W";
        QTest::newRow("three chips, driver 2") << 3 << 3 << 2 << false << "NWN";
        QTest::newRow("three chips, driver 1") << 3 << 3 << 1 << false << "WNN";
        // The frame is still sent and latched, but no position matches driver 5, so both chips get
        // a No-Op.
        QTest::newRow("driver beyond the chain") << 2 << 2 << 5 << false << "NN";
        QTest::newRow("16 chips, global") << 16 << 16 << 1 << true << QString(16, 'W');
        QTest::newRow("16 chips, driver 16") << 16 << 16 << 16 << false << QString(15, 'N') + "W";
    }

    void spiFramesReachTheRightChips()
    {
        QFETCH(int, boardChain);
        QFETCH(int, panelCount);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(QString, expected);
        // The two bus chips are there only to show that SPI traffic leaves them alone.
        VirtualBoardFixture f(bus(), boardChain, 2);
        setChips(bus(), true, panelCount);
        writeByteRegister(bus(), 0x20, 0x53, driver, global);
        QCOMPARE(received(f, true), expected);
        // Exactly one latch means the words for all chips travelled in a single chip select
        // period. One frame per chip would give the same registers but a higher count.
        QCOMPARE(f.board.chainLatches(), uint64_t(1));
        QCOMPARE(received(f, false), QString("--")); // the I2C lines stay released
    }

    void i2cReachesOnlyItsSlave_data()
    {
        QTest::addColumn<int>("busSize");
        QTest::addColumn<int>("panelCount");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<QString>("expected"); // per bus chip from 0x50
        // Driver d answers at 0x50 + d - 1, so driver 3 is 0x52, the third letter.
        QTest::newRow("driver 3 is 0x52") << 4 << 4 << 3 << false << "--W-";
        QTest::newRow("driver 1 is 0x50") << 2 << 2 << 1 << false << "W-";
        QTest::newRow("global, two chips") << 2 << 2 << 1 << true << "WW";
        // A global I2C write goes to the chips the panel counts, not to whatever is on the bus:
        // with a count of 2, the third chip at 0x52 gets nothing.
        QTest::newRow("global, panel counts fewer") << 3 << 2 << 1 << true << "WW-";
        // Four chips are believed but three exist, so the bytes for 0x53 go unanswered and must
        // not land on a neighbour.
        QTest::newRow("no chip at 0x53") << 3 << 4 << 4 << false << "---";
        QTest::newRow("driver 16 is 0x5F") << 16 << 16 << 16 << false << QString(15, '-') + "W";
    }

    void i2cReachesOnlyItsSlave()
    {
        QFETCH(int, busSize);
        QFETCH(int, panelCount);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(QString, expected);
        VirtualBoardFixture f(bus(), 2, busSize);
        setChips(bus(), false, panelCount);
        writeByteRegister(bus(), 0x20, 0x53, driver, global);
        QCOMPARE(received(f, false), expected);
        QCOMPARE(received(f, true), QString("--")); // chip select never falls
        // No bytes beyond address, register and data were seen, so each register write was a
        // complete transaction of its own.
        QCOMPARE(f.board.busDecoder().extraBytes(), uint64_t(0));
    }

    void i2cTransactionRules_data()
    {
        QTest::addColumn<QList<int>>("tokens");
        // Two write counts side by side, chip 1 then chip 2: "01" means only chip 2 took a write.
        QTest::addColumn<QString>("writes"); // register writes taken, per bus chip
        QTest::addColumn<int>("register21"); // chip 2's register 0x21 afterwards
        QTest::addColumn<int>("extraBytes");
        // The first byte is the 7-bit address shifted left with the read bit at 0: 0x51 gives
        // 0xA2, which is chip 2, and 0x50 gives 0xA0, which is chip 1.
        QTest::newRow("one write") << QList<int>{Start, 0xA2, 0x21, 0x41, Stop} << "01" << 0x41 << 0;
        // The register address doesn't advance by itself: 0x42 and 0x43 only raise the counter to
        // 2, and 0x21 keeps 0x41.
        QTest::newRow("further bytes counted, not applied")
            << QList<int>{Start, 0xA2, 0x21, 0x41, 0x42, 0x43, Stop} << "01" << 0x41 << 2;
        // Chip 1 was addressed and given register 0x21 but no data before the second START, so its
        // half-finished write must be dropped.
        QTest::newRow("repeated START begins anew")
            << QList<int>{Start, 0xA0, 0x21, Start, 0xA2, 0x21, 0x55, Stop} << "01" << 0x55 << 0;
        // 0xA3 is chip 2's address with the read bit. The bytes that follow are neither applied
        // nor counted as extra.
        QTest::newRow("read bit set") << QList<int>{Start, 0xA3, 0x21, 0x41, Stop} << "00" << 0 << 0;
        QTest::newRow("STOP before the data byte") << QList<int>{Start, 0xA2, 0x21, Stop} << "00" << 0 << 0;
        QTest::newRow("bytes without START") << QList<int>{0xA2, 0x21, 0x41, Stop} << "00" << 0 << 0;
        QTest::newRow("nothing after STOP")
            << QList<int>{Start, 0xA2, 0x21, 0x41, Stop, 0xA2, 0x21, 0x42} << "01" << 0x41 << 0;
    }

    void i2cTransactionRules()
    {
        QFETCH(QList<int>, tokens);
        QFETCH(QString, writes);
        QFETCH(int, register21);
        QFETCH(int, extraBytes);
        VirtualBoardFixture f(bus(), 1, 2);
        // The bytes bypass the register writer and go straight to data port 888, so the decoder
        // sees exactly the edges built above.
        for (uint8_t v : i2cWaveform(tokens))
            bus().DlPortWritePortUchar(888, v);
        QCOMPARE(QString("%1%2").arg(f.i2cChip(1).writeCount()).arg(f.i2cChip(2).writeCount()), writes);
        QCOMPARE(int(f.i2cChip(2).registerValue(0x21)), register21);
        QCOMPARE(int(f.board.busDecoder().extraBytes()), extraBytes);
    }

    void bothChipTypesAtOnce()
    {
        // Both buses share one port, so this checks that changing the panel's mode between writes
        // doesn't disturb the other kind of chip. Each write uses its own register, so a leak
        // would show as a nonzero value in the last two comparisons.
        VirtualBoardFixture f(bus());
        setChips(bus(), true, 2);
        writeByteRegister(bus(), 0x21, 0x41, 2);
        setChips(bus(), false, 2);
        writeByteRegister(bus(), 0x22, 0x42, 1);
        QCOMPARE(f.spiChip(2).registerValue(0x21), uint8_t(0x41));
        QCOMPARE(f.i2cChip(1).registerValue(0x22), uint8_t(0x42));
        QCOMPARE(f.spiChip(1).registerValue(0x22), uint8_t(0));
        QCOMPARE(f.i2cChip(1).registerValue(0x21), uint8_t(0));
    }

    void clocksWhileDeselectedShiftNothing()
    {
        VirtualBoardFixture f(bus(), 1, 1);
        setChips(bus(), true, 1);
        writeByteRegister(bus(), 0x20, 0x53, 1);
        // Sixteen ones clocked with chip select high, then chip select falls and rises again.
        for (int i = 0; i < 16; ++i) {
            // Bit 2 is the data line, bit 1 the chip select and bit 0 the clock: the first write
            // sets up a one, the second raises the clock. If these were shifted in, the next latch
            // would deliver all ones instead of the old word.
            bus().DlPortWritePortUchar(888, 2 + 4);
            bus().DlPortWritePortUchar(888, 2 + 4 + 1);
        }
        // Chip select falls and rises with no clock between, so the chip latches the word still in
        // its shift register. That makes the write count 2 with address and data unchanged.
        bus().DlPortWritePortUchar(888, 0);
        bus().DlPortWritePortUchar(888, 2);
        QCOMPARE(f.spiChip(1).writeCount(), uint64_t(2)); // the held word is taken again
        QCOMPARE(f.spiChip(1).lastAddress(), uint8_t(0x20));
        QCOMPARE(f.spiChip(1).lastData(), uint8_t(0x53));
    }

    void realPortWritesFeedTheBoardToo()
    {
        VirtualBoardFixture f(bus(), 1, 1);
        auto port = std::make_unique<CountingPort>();
        CountingPort &real = *port;
        bus().chooser().installBackend(888, std::move(port));
        setChips(bus(), true, 1);
        writeByteRegister(bus(), 0x20, 0x53, 1);
        QCOMPARE(real.count, uint64_t(35));
        QCOMPARE(f.spiChip(1).registerValue(0x20), uint8_t(0x53));
    }

    void fontUploadFillsTheRamInOrder_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::newRow("spi") << true;
        QTest::newRow("i2c") << false;
    }

    void fontUploadFillsTheRamInOrder()
    {
        QFETCH(bool, spi);
        VirtualBoardFixture f(bus());
        setChips(bus(), spi, 2);
        std::array<uint8_t, 120> expected{};
        // In register 0x05 a byte with bit 7 set moves the font pointer and stores nothing, so
        // 0x80 selects position 0.
        writeByteRegister(bus(), 0x05, 0x80, 2);
        for (int i = 0; i < 120; ++i) {
            // The mask keeps bit 7 clear so that each byte is stored and not taken as a pointer.
            // As 37 is odd, all 120 values differ modulo 128 (11, 48, 85, 122, 31, ...), so a
            // skipped or swapped position can't go unnoticed.
            expected[size_t(i)] = uint8_t((i * 37 + 11) & 0x7F);
            writeByteRegister(bus(), 0x05, expected[size_t(i)], 2);
        }
        const LedChip &target = spi ? f.spiChip(2) : f.i2cChip(2);
        const LedChip &other = spi ? f.spiChip(1) : f.i2cChip(1);
        QCOMPARE(target.fontRam(), expected);
        QCOMPARE(target.fontPointer(), uint8_t(0x80)); // wrapped after the last position
        QCOMPARE(other.fontRam(), (std::array<uint8_t, 120>{}));
    }

    void clearBitClearsBothPlanesOnly()
    {
        VirtualBoardFixture f(bus(), 1, 1);
        setChips(bus(), true, 1);
        // Fills plane 0 (0x20 to 0x23) and plane 1 (0x40 to 0x43) with nonzero codes, so that the
        // zeros found later can only come from the clear.
        for (int d = 0; d < 4; ++d) {
            writeByteRegister(bus(), 0x20 + d, 0x41 + d, 1);
            writeByteRegister(bus(), 0x40 + d, 0x61 + d, 1);
        }
        writeByteRegister(bus(), 0x01, 0x5A, 1);
        writeByteRegister(bus(), 0x04, 0x21, 1); // R and S
        const LedChip &c = f.spiChip(1);
        for (int d = 0; d < 4; ++d) {
            QCOMPARE(c.digitCode(0, d), uint8_t(0));
            QCOMPARE(c.digitCode(1, d), uint8_t(0));
        }
        // The clear must leave other registers alone: the intensity keeps 0x5A, and the S bit sent
        // in the same write still takes effect.
        QCOMPARE(c.registerValue(0x01), uint8_t(0x5A));
        QVERIFY(c.normalOperation());
    }

    void blinkTiming_data()
    {
        QTest::addColumn<int>("config");
        QTest::addColumn<int>("writeAtMs");
        QTest::addColumn<QList<int>>("samples"); // time in ms, phase, time, phase, ...
        // Bit 0 is S, bit 3 is E and bit 4 is T. Bit 2 selects the fast rate, so 0x09 blinks
        // slowly and 0x0D fast. The samples sit on both sides of each phase change, such as 499
        // and 500 ms.
        QTest::newRow("E clear stays in phase 0") << 0x01 << 0 << QList<int>{0, 0, 600, 0, 1700, 0};
        QTest::newRow("slow: 0.5 s phases") << 0x09 << 0 << QList<int>{0, 0, 499, 0, 500, 1, 999, 1, 1000, 0};
        QTest::newRow("fast: 0.25 s phases") << 0x0D << 0 << QList<int>{249, 0, 250, 1, 499, 1, 500, 0, 750, 1};
        // Without T the timing runs on from power-up: at 700 ms a slow chip is in phase 1.
        QTest::newRow("E without T keeps the timing") << 0x09 << 700 << QList<int>{700, 1, 999, 1, 1000, 0};
        // Phase 0 starts over at 700 ms, so the slow half-periods end at 1200 and 1700 ms and not
        // at 1000 and 1500.
        QTest::newRow("T restarts phase 0 now") << 0x19 << 700 << QList<int>{700, 0, 1199, 0, 1200, 1, 1700, 0};
    }

    void blinkTiming()
    {
        QFETCH(int, config);
        QFETCH(int, writeAtMs);
        QFETCH(QList<int>, samples);
        VirtualBoardFixture f(bus(), 1, 1);
        setChips(bus(), true, 1);
        // The clock must move before the write, because a T restart counts from the moment the
        // register is written.
        f.advanceMs(writeAtMs);
        writeByteRegister(bus(), 0x04, config, 1);
        for (int i = 0; i < samples.size(); i += 2) {
            // Sample times are absolute, counted from the board's start at 0 and not from the
            // write.
            f.board.clock().set(samples[i] * kMs);
            const int phase = samples[i + 1];
            QCOMPARE(f.spiChip(1).blinkPhase(f.board.clock().nowNs()), phase);
            // The program's BLINK read: status bit 6 high in phase 0.
            const bool high = bus().DlPortReadPortUshort(bus().state().PortAddress + 1) & 0x40;
            QCOMPARE(high, phase == 0);
        }
    }

    // When the board next turns a blink phase: the first moment after `now` at which some chip on
    // it shows the other plane, and never while none blinks; chips beyond the board's size count
    // for nothing. Between now and then no chip's phase changes.
    void nextBlinkChange_data()
    {
        QTest::addColumn<QList<int>>("configs"); // per chain chip: its configuration, written at writeAtMs
        QTest::addColumn<int>("writeAtMs");
        QTest::addColumn<int>("chain"); // the board's chain length when asked
        QTest::addColumn<int>("nowMs");
        QTest::addColumn<int>("nextMs"); // -1: never
        QTest::newRow("nothing blinks") << QList<int>{0x01, 0x01} << 0 << 2 << 300 << -1;
        QTest::newRow("slow, from its restart") << QList<int>{0x19, 0x01} << 0 << 2 << 0 << 500;
        QTest::newRow("slow, just before the turn") << QList<int>{0x19, 0x01} << 0 << 2 << 499 << 500;
        QTest::newRow("slow, at the turn: the next one") << QList<int>{0x19, 0x01} << 0 << 2 << 500 << 1000;
        QTest::newRow("slow and fast: the sooner") << QList<int>{0x19, 0x1D} << 0 << 2 << 600 << 750;
        QTest::newRow("E without T: from power-up") << QList<int>{0x09, 0x01} << 700 << 2 << 700 << 1000;
        QTest::newRow("T restarts the timing") << QList<int>{0x19, 0x01} << 700 << 2 << 700 << 1200;
        QTest::newRow("the fast chip off the board") << QList<int>{0x19, 0x1D} << 0 << 1 << 600 << 1000;
        QTest::newRow("the only blinking chip off the board") << QList<int>{0x01, 0x1D} << 0 << 1 << 600 << -1;
    }
    void nextBlinkChange()
    {
        QFETCH(QList<int>, configs);
        QFETCH(int, writeAtMs);
        QFETCH(int, chain);
        QFETCH(int, nowMs);
        QFETCH(int, nextMs);
        VirtualBoardFixture f(bus(), int(configs.size()), 1);
        setChips(bus(), true, int(configs.size()));
        f.advanceMs(writeAtMs);
        for (int i = 0; i < configs.size(); ++i)
            writeByteRegister(bus(), 0x04, configs[i], i + 1);
        f.board.setChainLength(chain);
        const int64_t now = nowMs * kMs;
        const int64_t next = f.board.nextBlinkChangeNs(now);
        QCOMPARE(next, nextMs < 0 ? LedChip::NeverNs : nextMs * kMs);
        // Nothing turns before it; something turns at it.
        const auto phases = [&f](int64_t at) {
            QList<int> out;
            for (int i = 1; i <= f.board.chainLength(); ++i)
                out << f.spiChip(i).blinkPhase(at);
            out << f.i2cChip(1).blinkPhase(at);
            return out;
        };
        if (next == LedChip::NeverNs) {
            QCOMPARE(phases(now + 10'000 * kMs), phases(now));
        } else {
            QCOMPARE(phases(next - 1), phases(now));
            QVERIFY(phases(next) != phases(now));
        }
    }

    void blinkLineIsWiredAnd_data()
    {
        QTest::addColumn<int>("atMs");
        QTest::addColumn<bool>("line");
        // Chip 1 blinks slowly, chip 2 fast, both restarted at 0; a bus chip that never blinks.
        QTest::newRow("both phase 0") << 100 << true;
        // At 300 ms the fast chip is in its 250 to 499 ms phase 1 while the slow one is still in
        // phase 0. One chip pulling low is enough to bring the shared line down.
        QTest::newRow("fast chip in phase 1") << 300 << false;
        // At 600 ms the roles are swapped: the fast chip is back in phase 0 (500 to 749 ms) and
        // the slow one is in phase 1.
        QTest::newRow("slow chip in phase 1") << 600 << false;
        QTest::newRow("both in phase 1") << 800 << false;
        QTest::newRow("both back in phase 0") << 1100 << true;
    }

    void blinkLineIsWiredAnd()
    {
        QFETCH(int, atMs);
        QFETCH(bool, line);
        VirtualBoardFixture f(bus(), 2, 1);
        setChips(bus(), true, 2);
        writeByteRegister(bus(), 0x04, 0x19, 1);
        writeByteRegister(bus(), 0x04, 0x1D, 2);
        f.board.clock().set(atMs * kMs);
        QCOMPARE(f.board.blinkLine(), line);
        QCOMPARE(bool(bus().DlPortReadPortUshort(889) & 0x40), line);
        // 0xBF masks out bit 6, the BLINK line, so this comparison holds whatever the phase.
        QCOMPARE(bus().DlPortReadPortUshort(889) & 0xBF, 0x38); // the other status lines idle
    }

    void chainOfOtherLengthThanBelieved_data()
    {
        QTest::addColumn<int>("boardChain");
        QTest::addColumn<int>("panelCount");
        QTest::addColumn<int>("driver");
        QTest::addColumn<QString>("expected");
        // The first words sent fall off the end of a shorter chain.
        QTest::newRow("shorter, driver 3 falls off") << 2 << 3 << 3 << "NN";
        QTest::newRow("shorter, driver 2 lands on chip 2") << 2 << 3 << 2 << "NW";
        QTest::newRow("shorter, driver 1") << 2 << 3 << 1 << "WN";
    }

    void chainOfOtherLengthThanBelieved()
    {
        QFETCH(int, boardChain);
        QFETCH(int, panelCount);
        QFETCH(int, driver);
        QFETCH(QString, expected);
        VirtualBoardFixture f(bus(), boardChain, 1);
        setChips(bus(), true, panelCount);
        writeByteRegister(bus(), 0x20, 0x53, driver);
        QCOMPARE(received(f, true), expected);
    }

    void longerChainShiftsWordsThrough()
    {
        // The reverse case: each frame carries one word, but all three chips latch at its end, so
        // every chip takes a write per frame. The shift registers go from 0, 0, 0 to 0x2111, 0, 0
        // and then to 0x2053, 0x2111, 0.
        VirtualBoardFixture f(bus(), 3, 1);
        setChips(bus(), true, 1); // the panel believes one chip
        writeByteRegister(bus(), 0x21, 0x11, 1);
        writeByteRegister(bus(), 0x20, 0x53, 1);
        // Chip 1 took the last word; chip 2 the one before, pushed on by the second frame; chip 3
        // the zeros it held at power-up, then the No-Op of those zeros.
        QCOMPARE(f.spiChip(1).registerValue(0x20), uint8_t(0x53));
        QCOMPARE(f.spiChip(2).registerValue(0x21), uint8_t(0x11));
        QCOMPARE(f.spiChip(2).lastAddress(), uint8_t(0x21));
        QCOMPARE(f.spiChip(3).writeCount(), uint64_t(2));
        QCOMPARE(f.spiChip(3).lastAddress(), uint8_t(0x00));
    }

    void garbageThenAValidFrame_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<uint32_t>("seed");
        // Fixed seeds make a failure repeatable, since the standard defines the output of mt19937
        // exactly. The seed is in the row name.
        for (uint32_t seed : {1u, 2u, 3u, 20261216u}) {
            QTest::addRow("spi, seed %u", seed) << true << seed;
            QTest::addRow("i2c, seed %u", seed) << false << seed;
        }
    }

    void garbageThenAValidFrame()
    {
        QFETCH(bool, spi);
        QFETCH(uint32_t, seed);
        VirtualBoardFixture f(bus());
        std::mt19937 rng(seed);
        // Random low bytes toggle the lines of both buses at once, leaving partial words, open
        // transactions and arbitrary register contents behind.
        for (int i = 0; i < 20000; ++i)
            bus().DlPortWritePortUchar(888, uint8_t(rng()));
        if (!spi) {
            // A START needs the clock released: garbage may have left it held low, as a real
            // controller may. Writers release both lines after each transaction.
            bus().DlPortWritePortUchar(888, 2);
        }
        setChips(bus(), spi, 2);
        // The two writes go to different chips and registers, and both are checked at the end, so
        // the second must not undo the first. Only these registers are compared, because the
        // garbage may have changed others.
        writeByteRegister(bus(), 0x20, 0x53, 2);
        writeByteRegister(bus(), 0x41, 0x7E, 1);
        const LedChip &c2 = spi ? f.spiChip(2) : f.i2cChip(2);
        const LedChip &c1 = spi ? f.spiChip(1) : f.i2cChip(1);
        QCOMPARE(c2.registerValue(0x20), uint8_t(0x53));
        QCOMPARE(c1.registerValue(0x41), uint8_t(0x7E));
    }

    void detachedBoardHearsNothing()
    {
        VirtualBoard board;
        board.setChainLength(1);
        board.powerUp();
        std::optional<VirtualBoardLink> link(std::in_place, board, bus().access());
        link.reset();
        setChips(bus(), true, 1);
        writeByteRegister(bus(), 0x20, 0x53, 1);
        QCOMPARE(board.chainChip(1).writeCount(), uint64_t(0));
        QCOMPARE(bus().DlPortReadPortUshort(889) & 0x40, 0x40); // BLINK floats high again
    }

    // Chips taken from elsewhere replace the board's whole: what they display, their BLINK on the
    // shared line (chips beyond the board's sizes still out of it), and what the port writes next.
    void chipsTakenFromElsewhere()
    {
        VirtualBoardFixture f(bus(), 2, 1);
        std::array<LedChip, VirtualBoard::MaxChips> chain{}, i2c{};
        for (LedChip &c : chain)
            c.powerUp(0);
        for (LedChip &c : i2c)
            c.powerUp(0);
        chain[1].write(Reg::Digit0Plane0.address, 'Q', 0);
        chain[1].write(Reg::Configuration.address, ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::BlinkReset, 0);
        i2c[3].write(Reg::Configuration.address, ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::BlinkReset, 0);
        f.board.setChips(chain, i2c);
        QCOMPARE(f.board.chainChip(2).digitCode(0, 0), uint8_t('Q'));
        QCOMPARE(f.board.chainLength(), 2);
        // Chain chip 2 pulls the line low in its second phase; bus chip 4 is beyond the bus's one chip.
        QCOMPARE(f.board.blinkLine(LedChip::SlowPhaseNs / 2), true);
        QCOMPARE(f.board.blinkLine(LedChip::SlowPhaseNs * 3 / 2), false);
        f.board.setChainLength(1);
        QCOMPARE(f.board.blinkLine(LedChip::SlowPhaseNs * 3 / 2), true);
        f.board.setBusSize(4);
        QCOMPARE(f.board.blinkLine(LedChip::SlowPhaseNs * 3 / 2), false);
        // The port goes on from there.
        f.board.setChainLength(2);
        setChips(bus(), true, 2);
        writeByteRegister(bus(), Reg::digit(0, 1).address, 'R', 2);
        QCOMPARE(f.board.chainChip(2).digitCode(0, 0), uint8_t('Q'));
        QCOMPARE(f.board.chainChip(2).digitCode(0, 1), uint8_t('R'));
    }
};

QTEST_MAIN(TestVirtual)
#include "test_virtual_board.moc"
