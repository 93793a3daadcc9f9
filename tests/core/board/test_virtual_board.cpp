// The virtual chips as an oracle: what each chip holds after the register writes the bench sends.
#include "core/capture/trace_summary.h"
#include "core/capture/vcd_recorder.h"
#include "core/chips/chip_image.h"
#include "core/chips/glyph_table.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_upload.h"
#include "core/ports/port_access.h"
#include "core/protocol/port_wiring.h"
#include "core/registers/register_map.h"
#include "support/counting_port.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"
#include "support/virtual_board_fixture.h"

#include <QtTest>

#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <set>
#include <sstream>

// A sanitizer's run-time library brings its own operator new; these builds do without counting.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KLD_SANITIZER_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KLD_SANITIZER_NEW 1
#endif
#endif

Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace
{
// Allocations made by this thread while counting is on (see operator new below).
thread_local bool t_countAllocations = false;
thread_local int t_allocations = 0;
} // namespace

#ifndef KLD_SANITIZER_NEW
// Every allocation of this test program goes through here, so a test can count those of a stretch
// of code on its own thread.
void *operator new(std::size_t size)
{
    if (t_countAllocations)
        ++t_allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
#endif

namespace
{

constexpr int64_t kMs = 1'000'000;

std::string bitsOf(int byte)
{
    std::string s;
    for (int bit = 7; bit >= 0; --bit)
        s += (byte >> bit) & 1 ? '1' : '0';
    return s;
}

void writeRegister(Bus &bus, int address, int data, int driver, bool global = false)
{
    bus.WriteDriverRegister(bitsOf(address), bitsOf(data), int16_t(driver), global);
}

void setPanel(Bus &bus, bool spi, int count)
{
    BusState &b = bus.state();
    b.SpiSelected = spi;
    b.SpiDriverCount = b.I2cDriverCount = int16_t(count);
}

// One letter per chip: 'W' took the test write (0x20 = 0x53), 'N' took only a No-Op, '-' took nothing.
QString received(const VirtualBoardFixture &f, bool spi)
{
    QString out;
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

// The six recorded lines, in the bit order of Levels below.
const char *const kLineNames[] = {"SPI_CLK", "SPI_CS", "SPI_DIN", "I2C_SCL", "I2C_SDA", "BLINK"};
using Levels = uint8_t; // bit i: the level of kLineNames[i]

// The levels a port value (and BLINK) puts on the recorded lines.
Levels levelsOf(uint8_t v, bool blink)
{
    return Levels((v & 1) | (v & 2) | (v & 4) | ((v & 8) ? 0 : 8) | ((v & 16) ? 0 : 16) | (blink ? 32 : 0));
}

// The value changes a recording of `values` should hold, from the resting lines at time 0, when
// write k is at (k + 1) x `unit` (BLINK high throughout; without the closing line).
std::vector<std::pair<int64_t, Levels>> levelSteps(const std::vector<uint8_t> &values, int64_t unit)
{
    std::vector<std::pair<int64_t, Levels>> steps{{0, levelsOf(2, true)}};
    for (size_t k = 0; k < values.size(); ++k)
        if (levelsOf(values[k], true) != steps.back().second)
            steps.push_back({int64_t(k + 1) * unit, levelsOf(values[k], true)});
    return steps;
}

// The value changes of a VCD file: time, and the levels of all lines after that time's changes.
struct ParsedVcd {
    std::map<std::string, char> idOf; // signal name -> id
    std::vector<std::pair<int64_t, Levels>> steps;
    std::string timescale;
    std::string summary; // the header's "Summary: ..." line, trailing blanks removed
    int others = 0; // lines after $enddefinitions that are neither a time nor a value change
};

ParsedVcd parseVcd(const std::string &text)
{
    ParsedVcd vcd;
    std::istringstream in(text);
    std::string line;
    std::map<char, Levels> bitOf;
    Levels levels = 0;
    bool defs = true;
    while (std::getline(in, line)) {
        if (!defs) {
            if (line.size() > 1 && line[0] == '#') {
                vcd.steps.push_back({std::stoll(line.substr(1)), levels});
            } else if (line.size() == 2 && (line[0] == '0' || line[0] == '1') && bitOf.count(line[1])) {
                levels = Levels(line[0] == '1' ? levels | bitOf[line[1]] : levels & ~bitOf[line[1]]);
                if (!vcd.steps.empty())
                    vcd.steps.back().second = levels;
            } else {
                ++vcd.others;
            }
            continue;
        }
        std::istringstream words(line);
        std::string tok;
        words >> tok;
        if (tok == "$var") {
            std::string type, width, id, name;
            words >> type >> width >> id >> name;
            vcd.idOf[name] = id[0];
        } else if (tok == "$timescale") {
            std::string a, b;
            words >> a >> b;
            vcd.timescale = a + " " + b;
        } else if (line.starts_with("Summary: ")) {
            vcd.summary = line.substr(0, line.find_last_not_of(' ') + 1);
        } else if (line == "$enddefinitions $end") {
            defs = false;
            for (int i = 0; i < 6; ++i)
                if (vcd.idOf.count(kLineNames[i]))
                    bitOf[vcd.idOf[kLineNames[i]]] = Levels(1 << i);
        }
    }
    return vcd;
}

std::string readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Port values of a hand-made I2C sequence: Start and Stop markers, and bytes with their ninth
// clock. Lines as the bench drives them: bit 3 pulls the clock low, bit 4 the data line.
constexpr int Start = -1, Stop = -2;
std::vector<uint8_t> i2cWaveform(const QList<int> &tokens)
{
    std::vector<uint8_t> v;
    for (int t : tokens) {
        if (t == Start) {
            // From wherever the lines are: release data with the clock low, release the clock,
            // then data falls while the clock is high.
            v.insert(v.end(), {10, 2, 18, 26});
        } else if (t == Stop) {
            v.insert(v.end(), {26, 18, 2});
        } else {
            for (int bit = 8; bit >= 0; --bit) { // bit -1 is the acknowledge clock, data held low
                const int sda = bit == 0 ? 16 : ((t >> (bit - 1)) & 1) ? 0 : 16;
                v.insert(v.end(), {uint8_t(sda + 8 + 2), uint8_t(sda + 2), uint8_t(sda + 8 + 2)});
            }
        }
    }
    return v;
}

// A summary's columns as text, one "enter>leave" per column in hex (Wire:: bits), with "*changed"
// where lines change inside it.
QString columnsText(const std::vector<TraceColumn> &columns)
{
    QStringList out;
    for (const TraceColumn &c : columns) {
        QString text =
            QStringLiteral("%1>%2").arg(c.enter, 2, 16, QLatin1Char('0')).arg(c.leave, 2, 16, QLatin1Char('0'));
        if (c.changed)
            text += QStringLiteral("*%1").arg(c.changed, 2, 16, QLatin1Char('0'));
        out << text;
    }
    return out.join(' ');
}

// The port values of a command made the program's way: one register write (or the font upload)
// to driver 1 of `chips` chained chips.
std::vector<uint8_t> spiCommand(Bus &bus, int chips, bool upload)
{
    setPanel(bus, true, chips);
    PortRecorder rec(bus);
    if (upload)
        UploadFonts(bus, Reg::UserFont.bits, blankFontBits(), 1, true);
    else
        writeRegister(bus, 0x20, 0x53, 1);
    return rec.values();
}

} // namespace

// A port that takes `ns` of the board's clock for each write, as real hardware takes time.
class SlowPort final : public PortBackend
{
public:
    SlowPort(VirtualClock &clock, int64_t ns) : m_clock(clock), m_ns(ns) {}
    void writeData(uint8_t) override { m_clock.advance(m_ns); }
    bool readBlink() override { return true; }
    std::string describe() const override { return "slow"; }

private:
    VirtualClock &m_clock;
    int64_t m_ns;
};

class TestVirtual : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values

private slots:
    void init() { bus.renew(); }
    void cleanup() { bus.clear(); }

    void spiFramesReachTheRightChips_data()
    {
        QTest::addColumn<int>("boardChain");
        QTest::addColumn<int>("panelCount");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<QString>("expected"); // per chain position from 1
        QTest::newRow("35-write frame, one chip") << 1 << 1 << 1 << false << "W";
        QTest::newRow("three chips, driver 2") << 3 << 3 << 2 << false << "NWN";
        QTest::newRow("three chips, driver 1") << 3 << 3 << 1 << false << "WNN";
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
        VirtualBoardFixture f(bus(), boardChain, 2);
        setPanel(bus(), true, panelCount);
        writeRegister(bus(), 0x20, 0x53, driver, global);
        QCOMPARE(received(f, true), expected);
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
        QTest::newRow("driver 3 is 0x52") << 4 << 4 << 3 << false << "--W-";
        QTest::newRow("driver 1 is 0x50") << 2 << 2 << 1 << false << "W-";
        QTest::newRow("global, two chips") << 2 << 2 << 1 << true << "WW";
        QTest::newRow("global, panel counts fewer") << 3 << 2 << 1 << true << "WW-";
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
        setPanel(bus(), false, panelCount);
        writeRegister(bus(), 0x20, 0x53, driver, global);
        QCOMPARE(received(f, false), expected);
        QCOMPARE(received(f, true), QString("--")); // chip select never falls
        QCOMPARE(f.board.busDecoder().extraBytes(), uint64_t(0));
    }

    void i2cTransactionRules_data()
    {
        QTest::addColumn<QList<int>>("tokens");
        QTest::addColumn<QString>("writes"); // register writes taken, per bus chip
        QTest::addColumn<int>("register21"); // chip 2's register 0x21 afterwards
        QTest::addColumn<int>("extraBytes");
        QTest::newRow("one write") << QList<int>{Start, 0xA2, 0x21, 0x41, Stop} << "01" << 0x41 << 0;
        QTest::newRow("further bytes counted, not applied")
            << QList<int>{Start, 0xA2, 0x21, 0x41, 0x42, 0x43, Stop} << "01" << 0x41 << 2;
        QTest::newRow("repeated START begins anew")
            << QList<int>{Start, 0xA0, 0x21, Start, 0xA2, 0x21, 0x55, Stop} << "01" << 0x55 << 0;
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
        for (uint8_t v : i2cWaveform(tokens))
            bus().DlPortWritePortUchar(888, v);
        QCOMPARE(QString("%1%2").arg(f.i2cChip(1).writeCount()).arg(f.i2cChip(2).writeCount()), writes);
        QCOMPARE(int(f.i2cChip(2).registerValue(0x21)), register21);
        QCOMPARE(int(f.board.busDecoder().extraBytes()), extraBytes);
    }

    void bothChipTypesAtOnce()
    {
        VirtualBoardFixture f(bus());
        setPanel(bus(), true, 2);
        writeRegister(bus(), 0x21, 0x41, 2);
        setPanel(bus(), false, 2);
        writeRegister(bus(), 0x22, 0x42, 1);
        QCOMPARE(f.spiChip(2).registerValue(0x21), uint8_t(0x41));
        QCOMPARE(f.i2cChip(1).registerValue(0x22), uint8_t(0x42));
        QCOMPARE(f.spiChip(1).registerValue(0x22), uint8_t(0));
        QCOMPARE(f.i2cChip(1).registerValue(0x21), uint8_t(0));
    }

    void clocksWhileDeselectedShiftNothing()
    {
        VirtualBoardFixture f(bus(), 1, 1);
        setPanel(bus(), true, 1);
        writeRegister(bus(), 0x20, 0x53, 1);
        // Sixteen ones clocked with chip select high, then chip select falls and rises again.
        for (int i = 0; i < 16; ++i) {
            bus().DlPortWritePortUchar(888, 2 + 4);
            bus().DlPortWritePortUchar(888, 2 + 4 + 1);
        }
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
        bus().access().installBackend(888, std::move(port));
        setPanel(bus(), true, 1);
        writeRegister(bus(), 0x20, 0x53, 1);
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
        setPanel(bus(), spi, 2);
        std::array<uint8_t, 120> expected{};
        writeRegister(bus(), 0x05, 0x80, 2);
        for (int i = 0; i < 120; ++i) {
            expected[size_t(i)] = uint8_t((i * 37 + 11) & 0x7F);
            writeRegister(bus(), 0x05, expected[size_t(i)], 2);
        }
        const LedChip &target = spi ? f.spiChip(2) : f.i2cChip(2);
        const LedChip &other = spi ? f.spiChip(1) : f.i2cChip(1);
        QCOMPARE(target.fontRam(), expected);
        QCOMPARE(target.fontPointer(), uint8_t(0x80)); // wrapped after the last position
        QCOMPARE(other.fontRam(), (std::array<uint8_t, 120>{}));
    }

    void fontPointerRules_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pointer");
        QTest::addColumn<int>("storedAt"); // -1: nothing stored
        QTest::addColumn<int>("stored");
        QTest::newRow("power-up pointer") << QByteArray() << 0x80 << -1 << 0;
        QTest::newRow("store moves on") << QByteArray("\x11", 1) << 0x81 << 0 << 0x11;
        QTest::newRow("set, then store") << QByteArray("\x85\x22", 2) << 0x86 << 5 << 0x22;
        QTest::newRow("last position wraps") << QByteArray("\xF7\x33", 2) << 0x80 << 119 << 0x33;
        QTest::newRow("0xF8 means 0x80") << QByteArray("\x90\xF8\x44", 3) << 0x81 << 0 << 0x44;
        QTest::newRow("0xFF means 0x80") << QByteArray("\xA0\xFF", 2) << 0x80 << -1 << 0;
        QTest::newRow("setting stores nothing") << QByteArray("\xC0\xC1", 2) << 0xC1 << -1 << 0;
    }
    void fontPointerRules()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pointer);
        QFETCH(int, storedAt);
        QFETCH(int, stored);
        LedChip chip;
        chip.powerUp(0);
        for (char b : bytes)
            chip.write(Reg::UserFont.address, uint8_t(b), 0);
        QCOMPARE(int(chip.fontPointer()), pointer);
        for (int i = 0; i < LedChip::FontBytes; ++i)
            QCOMPARE(int(chip.fontByte(i)), i == storedAt ? stored : 0);
    }

    void clearBitClearsBothPlanesOnly()
    {
        VirtualBoardFixture f(bus(), 1, 1);
        setPanel(bus(), true, 1);
        for (int d = 0; d < 4; ++d) {
            writeRegister(bus(), 0x20 + d, 0x41 + d, 1);
            writeRegister(bus(), 0x40 + d, 0x61 + d, 1);
        }
        writeRegister(bus(), 0x01, 0x5A, 1);
        writeRegister(bus(), 0x04, 0x21, 1); // R and S
        const LedChip &c = f.spiChip(1);
        for (int d = 0; d < 4; ++d) {
            QCOMPARE(c.digitCode(0, d), uint8_t(0));
            QCOMPARE(c.digitCode(1, d), uint8_t(0));
        }
        QCOMPARE(c.registerValue(0x01), uint8_t(0x5A));
        QVERIFY(c.normalOperation());
    }

    void blinkTiming_data()
    {
        QTest::addColumn<int>("config");
        QTest::addColumn<int>("writeAtMs");
        QTest::addColumn<QList<int>>("samples"); // time in ms, phase, time, phase, ...
        QTest::newRow("E clear stays in phase 0") << 0x01 << 0 << QList<int>{0, 0, 600, 0, 1700, 0};
        QTest::newRow("slow: 0.5 s phases") << 0x09 << 0 << QList<int>{0, 0, 499, 0, 500, 1, 999, 1, 1000, 0};
        QTest::newRow("fast: 0.25 s phases") << 0x0D << 0 << QList<int>{249, 0, 250, 1, 499, 1, 500, 0, 750, 1};
        // Without T the timing runs on from power-up: at 700 ms a slow chip is in phase 1.
        QTest::newRow("E without T keeps the timing") << 0x09 << 700 << QList<int>{700, 1, 999, 1, 1000, 0};
        QTest::newRow("T restarts phase 0 now") << 0x19 << 700 << QList<int>{700, 0, 1199, 0, 1200, 1, 1700, 0};
    }
    void blinkTiming()
    {
        QFETCH(int, config);
        QFETCH(int, writeAtMs);
        QFETCH(QList<int>, samples);
        VirtualBoardFixture f(bus(), 1, 1);
        setPanel(bus(), true, 1);
        f.advanceMs(writeAtMs);
        writeRegister(bus(), 0x04, config, 1);
        for (int i = 0; i < samples.size(); i += 2) {
            f.board.clock().set(samples[i] * kMs);
            const int phase = samples[i + 1];
            QCOMPARE(f.spiChip(1).blinkPhase(f.board.clock().nowNs()), phase);
            // The program's BLINK read: status bit 6 high in phase 0.
            const bool high = bus().DlPortReadPortUshort(bus().state().PortAddress + 1) & 0x40;
            QCOMPARE(high, phase == 0);
        }
    }

    void blinkLineIsWiredAnd_data()
    {
        QTest::addColumn<int>("atMs");
        QTest::addColumn<bool>("line");
        // Chip 1 blinks slowly, chip 2 fast, both restarted at 0; a bus chip that never blinks.
        QTest::newRow("both phase 0") << 100 << true;
        QTest::newRow("fast chip in phase 1") << 300 << false;
        QTest::newRow("slow chip in phase 1") << 600 << false;
        QTest::newRow("both in phase 1") << 800 << false;
        QTest::newRow("both back in phase 0") << 1100 << true;
    }
    void blinkLineIsWiredAnd()
    {
        QFETCH(int, atMs);
        QFETCH(bool, line);
        VirtualBoardFixture f(bus(), 2, 1);
        setPanel(bus(), true, 2);
        writeRegister(bus(), 0x04, 0x19, 1);
        writeRegister(bus(), 0x04, 0x1D, 2);
        f.board.clock().set(atMs * kMs);
        QCOMPARE(f.board.blinkLine(), line);
        QCOMPARE(bool(bus().DlPortReadPortUshort(889) & 0x40), line);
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
        setPanel(bus(), true, panelCount);
        writeRegister(bus(), 0x20, 0x53, driver);
        QCOMPARE(received(f, true), expected);
    }

    void longerChainShiftsWordsThrough()
    {
        VirtualBoardFixture f(bus(), 3, 1);
        setPanel(bus(), true, 1); // the panel believes one chip
        writeRegister(bus(), 0x21, 0x11, 1);
        writeRegister(bus(), 0x20, 0x53, 1);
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
        for (int i = 0; i < 20000; ++i)
            bus().DlPortWritePortUchar(888, uint8_t(rng()));
        if (!spi) {
            // A START needs the clock released: garbage may have left it held low, as a real
            // controller may. Writers release both lines after each transaction.
            bus().DlPortWritePortUchar(888, 2);
        }
        setPanel(bus(), spi, 2);
        writeRegister(bus(), 0x20, 0x53, 2);
        writeRegister(bus(), 0x41, 0x7E, 1);
        const LedChip &c2 = spi ? f.spiChip(2) : f.i2cChip(2);
        const LedChip &c1 = spi ? f.spiChip(1) : f.i2cChip(1);
        QCOMPARE(c2.registerValue(0x20), uint8_t(0x53));
        QCOMPARE(c1.registerValue(0x41), uint8_t(0x7E));
    }

    // Each pixel column of the trace tells the levels at its edges and whether a line changed
    // inside it, whatever the zoom: a change never falls between two columns, a pulse narrower
    // than a column still shows.
    void traceColumnsShowEveryChange_data()
    {
        QTest::addColumn<std::vector<uint8_t>>("values");
        QTest::addColumn<int>("before");
        QTest::addColumn<double>("firstWrite");
        QTest::addColumn<double>("pixelsPerWrite");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        // Port bit 0 is SPI_CLK (Wire bit 0x01); the I2C lines float high (0x18) unless pulled.
        QTest::newRow("one write a column: each change in its own column")
            << std::vector<uint8_t>{1, 0, 1} << 0 << 0.0 << 1.0 << 10 << "18>19*01 19>18*01 18>19*01";
        QTest::newRow("a wider view ends with the command")
            << std::vector<uint8_t>{1} << 0 << 0.0 << 4.0 << 10 << "18>19*01 19>19 19>19 19>19";
        QTest::newRow("two writes in a column: up and down again shows")
            << std::vector<uint8_t>{1, 0} << 0 << 0.0 << 0.5 << 10 << "18>18*01";
        QTest::newRow("a write that repeats the level changes nothing")
            << std::vector<uint8_t>{1, 1, 1, 1, 0} << 0 << 2.0 << 1.0 << 10 << "19>19 19>19 19>18*01";
        QTest::newRow("a write and a half a column: changes at the edges they begin in")
            << std::vector<uint8_t>{1, 0, 1, 0} << 0 << 0.0 << 1.5 << 10
            << "18>19*01 19>18*01 18>18 18>19*01 19>18*01 18>18";
        QTest::newRow("scrolled: the level entering the view is the write's before it")
            << std::vector<uint8_t>{0, 1, 1, 1} << 0 << 2.0 << 1.0 << 10 << "19>19 19>19";
        QTest::newRow("scrolled into a write: the write's own level")
            << std::vector<uint8_t>{0, 1, 0, 0} << 0 << 1.5 << 2.0 << 10 << "19>19 19>18*01 18>18 18>18 18>18";
        QTest::newRow("before the first write: the data register's level")
            << std::vector<uint8_t>{2} << 3 << 0.0 << 1.0 << 10 << "1b>1a*01";
        QTest::newRow("several lines in one column")
            << std::vector<uint8_t>{6, 8} << 2 << 0.0 << 0.5 << 10 << "1a>10*0e";
        QTest::newRow("the view narrower than the command: only its columns")
            << std::vector<uint8_t>{1, 0, 1, 0, 1} << 0 << 0.0 << 1.0 << 2 << "18>19*01 19>18*01";
        QTest::newRow("no write: no column") << std::vector<uint8_t>{} << 0 << 0.0 << 1.0 << 10 << "";
    }
    void traceColumnsShowEveryChange()
    {
        QFETCH(std::vector<uint8_t>, values);
        QFETCH(int, before);
        QFETCH(double, firstWrite);
        QFETCH(double, pixelsPerWrite);
        QFETCH(int, width);
        QFETCH(QString, expected);
        TraceSummary summary;
        summary.setCommand(values.data(), values.size(), uint8_t(before));
        summary.summarise(firstWrite, pixelsPerWrite, width);
        QCOMPARE(columnsText(summary.columns()), expected);
    }

    // Zoomed out, a command of 62,315 writes is one column per pixel, each the same as a pass over
    // its writes would find.
    void traceColumnsOfALongCommandAgreeWithItsWrites()
    {
        const std::vector<uint8_t> values = spiCommand(bus(), 16, true);
        QCOMPARE(values.size(), size_t(62'315));
        TraceSummary summary;
        summary.setCommand(values.data(), values.size(), PortWiring::RestingData);
        const int width = 613;
        summary.summarise(0, double(width) / double(values.size()), width);
        const std::vector<TraceColumn> &columns = summary.columns();
        QCOMPARE(columns.size(), size_t(width));
        size_t write = 0;
        uint8_t level = wireLevels(PortWiring::RestingData);
        for (int x = 0; x < width; ++x) {
            TraceColumn expected{level, level, 0};
            for (; write < values.size() && double(write) * width < double(x + 1) * double(values.size()); ++write) {
                expected.changed |= uint8_t(level ^ wireLevels(values[write]));
                level = wireLevels(values[write]);
            }
            expected.leave = level;
            QVERIFY2(columns[size_t(x)] == expected, qPrintable(QString("column %1").arg(x)));
        }
        QCOMPARE(write, values.size());
    }

    // The decoded items in view: each in its own box with its text where it is wide enough, runs
    // of narrow ones merged into one box; never more boxes than the view has room for, and every
    // item in view in exactly one box.
    void traceBoxesKeepEveryItemInView_data()
    {
        QTest::addColumn<int>("chips");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<double>("firstWrite");
        QTest::addColumn<double>("pixelsPerWrite");
        QTest::addColumn<bool>("merged");
        QTest::addColumn<QString>("aText"); // a text one box shows
        QTest::newRow("one frame, zoomed in") << 2 << false << 0.0 << 8.0 << false << "SPI 1: 20 53";
        QTest::newRow("16-chip upload fitted") << 16 << true << 0.0 << 600.0 / 62'315 << true << "";
        QTest::newRow("16-chip upload zoomed in at its middle")
            << 16 << true << 31'000.0 << 4.0 << false << "SPI 11: 05 00";
        QTest::newRow("16-chip upload, words just too narrow") << 16 << true << 1'000.0 << 0.09 << true << "";
    }
    void traceBoxesKeepEveryItemInView()
    {
        QFETCH(int, chips);
        QFETCH(bool, upload);
        QFETCH(double, firstWrite);
        QFETCH(double, pixelsPerWrite);
        QFETCH(bool, merged);
        QFETCH(QString, aText);
        const int width = 600;
        const std::vector<uint8_t> values = spiCommand(bus(), chips, upload);
        TraceSummary summary;
        summary.setCommand(values.data(), values.size(), PortWiring::RestingData);
        summary.summarise(firstWrite, pixelsPerWrite, width);
        const std::vector<TraceBox> &boxes = summary.boxes();
        const std::vector<TraceLabel> &labels = summary.labels();
        QVERIFY(!boxes.empty());
        QVERIFY(boxes.size() <= size_t(width));
        const double lastWrite = firstWrite + width / pixelsPerWrite;
        size_t inView = 0;
        for (const TraceLabel &l : labels)
            inView += double(l.last + 1) > firstWrite && double(l.first) < lastWrite;
        size_t counted = 0, next = 0;
        bool anyMerged = false, textShown = aText.isEmpty();
        for (const TraceBox &b : boxes) {
            QVERIFY(b.x0 >= 0 && b.x0 <= b.x1 && b.x1 <= width);
            QVERIFY(b.label >= next); // in write order, no item twice
            next = b.label + b.count;
            counted += b.count;
            anyMerged = anyMerged || b.count > 1;
            textShown = textShown || (b.count == 1 && QString::fromStdString(labels[b.label].text) == aText);
        }
        QCOMPARE(counted, inView);
        QCOMPARE(anyMerged, merged);
        QVERIFY2(textShown, qPrintable(aText));
    }

    void traceKeepsWhatFitsAndRefusesTheRest()
    {
        LogicTrace t;
        t.allocate(60); // rounded up to 64
        QCOMPARE(t.capacity(), size_t(64));
        int kept = 0;
        for (int i = 0; i < 1000; ++i)
            kept += t.record({int64_t(i) * 1000, uint8_t(i), i % 3 == 0, false});
        QCOMPARE(kept, 64); // bounded, whatever came in; nothing taken is overwritten
        QVERIFY(!t.hasRoom());
        LogicTrace::Pending p = t.pending();
        QCOMPARE(p.size(), size_t(64));
        QCOMPARE(p.second.size(), size_t(0));
        for (size_t i = 0; i < 64; ++i) {
            const TraceSample s = LogicTrace::unpack(p.first[i]);
            QCOMPARE(s.sinceStartNs, int64_t(i) * 1000);
            QCOMPARE(s.portValue, uint8_t(i));
            QCOMPARE(s.blink, i % 3 == 0);
        }
        // Taking 10 makes room for 10 more, which wrap round to the ring's start.
        t.consume(10);
        for (int i = 0; i < 11; ++i)
            kept += t.record({0, uint8_t(200 + i), true, true});
        QCOMPARE(kept, 74);
        p = t.pending();
        QCOMPARE(p.first.size(), size_t(54));
        QCOMPARE(p.second.size(), size_t(10));
        QCOMPARE(LogicTrace::unpack(p.first[0]).portValue, uint8_t(10));
        QCOMPARE(LogicTrace::unpack(p.second[0]).portValue, uint8_t(200));
        QCOMPARE(LogicTrace::unpack(p.second[9]).blinkOnly, true);
        t.consume(p.size());
        QVERIFY(t.isEmpty() && t.hasRoom());
    }

    void samplesPackWithoutLoss_data()
    {
        QTest::addColumn<int64_t>("ns");
        QTest::addColumn<int64_t>("expected");
        QTest::newRow("zero") << int64_t(0) << int64_t(0);
        QTest::newRow("one ns") << int64_t(1) << int64_t(1);
        QTest::newRow("a day") << int64_t(86'400) * 1'000'000'000 << int64_t(86'400) * 1'000'000'000;
        QTest::newRow("the last ns kept") << (int64_t(1) << 54) - 1 << (int64_t(1) << 54) - 1;
        QTest::newRow("before the start: at it") << int64_t(-5) << int64_t(0);
    }
    void samplesPackWithoutLoss()
    {
        QFETCH(int64_t, ns);
        QFETCH(int64_t, expected);
        for (const TraceSample s : {TraceSample{ns, 0xA5, true, false}, TraceSample{ns, 0x00, false, true},
                                    TraceSample{ns, 0xFF, true, true}}) {
            const TraceSample back = LogicTrace::unpack(LogicTrace::pack(s));
            QCOMPARE(back.sinceStartNs, expected);
            QCOMPARE(back.portValue, s.portValue);
            QCOMPARE(back.blink, s.blink);
            QCOMPARE(back.blinkOnly, s.blinkOnly);
        }
    }

    void vcdOfAFrameParsesBackToTheSameLevels()
    {
        VirtualBoardFixture f(bus(), 1, 1);
        setPanel(bus(), true, 1);
        QTemporaryDir dir;
        const QString path = dir.filePath("frame.vcd");
        VcdRecorder recorder;
        PortRecorder rec(bus());
        std::string error;
        QVERIFY(f.board.startRecording(recorder, path.toStdString(), &error));
        writeRegister(bus(), 0x20, 0x53, 1); // 35 writes at one instant: one unit apart
        f.advanceMs(50); // an idle gap longer than 10 ms
        setPanel(bus(), false, 1);
        writeRegister(bus(), 0x04, 0x19, 1); // blinking starts: BLINK stays high in phase 0
        f.advanceMs(600); // phase 1: BLINK low
        f.board.sampleBlink();
        f.board.stopRecording();
        QVERIFY2(recorder.finish(&error), error.c_str());
        QCOMPARE(rec.values().size(), size_t(35 + 85));
        QCOMPARE(recorder.savedWrites(), uint64_t(35 + 85));

        const ParsedVcd vcd = parseVcd(readFile(path));
        QCOMPARE(vcd.timescale, std::string("1 us"));
        QCOMPARE(vcd.idOf.size(), size_t(6));
        for (const char *name : kLineNames)
            QVERIFY2(vcd.idOf.count(name), name);
        // Logic-analyser readers stop at anything else once the definitions end.
        QCOMPARE(vcd.others, 0);
        // What the body cannot say is in the header: both gaps (50 ms and 600 ms) were cut to 10 ms.
        QCOMPARE(vcd.summary, std::string("Summary: 120 port writes, 0 lost; 2 idle gaps shortened, 0.630 s cut out "
                                          "in all."));

        // Expected: idle at 0, then the levels after each write whose levels differ, then BLINK low.
        std::vector<Levels> expected{levelsOf(2, true)};
        for (uint8_t v : rec.values())
            if (levelsOf(v, true) != expected.back())
                expected.push_back(levelsOf(v, true));
        expected.push_back(levelsOf(rec.values().back(), false));

        // The last step is the closing time line with no changes.
        QCOMPARE(vcd.steps.size(), expected.size() + 1);
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(int(vcd.steps[i].second), int(expected[i]));
            if (i)
                QVERIFY(vcd.steps[i].first > vcd.steps[i - 1].first);
        }
        QCOMPARE(vcd.steps.front().first, int64_t(0));
        // 35 writes 1 us apart, the 50 ms gap cut to 10 ms, the last BLINK sample 600 ms on (cut
        // too), and the closing line one unit after it.
        QCOMPARE(vcd.steps.back().first, int64_t(35 + 10'000 + 84 + 10'000 + 1));
    }

    void recordingKeepsEveryWrite_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("ring");
        QTest::addColumn<int>("commands");
        // A ring far smaller than the burst: the simulated port must wait for the recorder's
        // thread again and again instead of dropping writes.
        QTest::newRow("SPI, 16-sample ring") << true << 16 << 1000;
        QTest::newRow("I2C, 16-sample ring") << false << 16 << 400;
        QTest::newRow("SPI, 1-sample ring") << true << 1 << 200;
        QTest::newRow("SPI, the usual ring") << true << int(VcdRecorder::DefaultCapacity) << 1000;
    }
    void recordingKeepsEveryWrite()
    {
        QFETCH(bool, spi);
        QFETCH(int, ring);
        QFETCH(int, commands);
        VirtualBoardFixture f(bus(), 2, 2);
        setPanel(bus(), spi, 2);
        QTemporaryDir dir;
        const QString path = dir.filePath("many.vcd");
        VcdRecorder recorder{size_t(ring)};
        PortRecorder rec(bus());
        std::string error;
        QVERIFY(f.board.startRecording(recorder, path.toStdString(), &error));
        for (int i = 0; i < commands; ++i)
            writeRegister(bus(), 0x20 + i % 16, i & 0xFF, 1 + i % 2);
        f.board.stopRecording();
        QVERIFY2(recorder.finish(&error), error.c_str());
        const std::vector<uint8_t> values = rec.values();
        QCOMPARE(recorder.writes(), uint64_t(values.size()));
        QCOMPARE(recorder.lostWrites(), uint64_t(0));
        QCOMPARE(recorder.savedWrites(), uint64_t(values.size()));

        // The clock stands still, so write k sits at time k: every write is in the file, in order.
        const ParsedVcd vcd = parseVcd(readFile(path));
        QCOMPARE(vcd.others, 0);
        QCOMPARE(vcd.summary, "Summary: " + std::to_string(values.size())
                                  + " port writes, 0 lost; 0 idle gaps shortened, 0.000 s cut out in all.");
        std::vector<std::pair<int64_t, Levels>> expected = levelSteps(values, 1);
        expected.push_back({int64_t(values.size() + 1), expected.back().second}); // the closing line
        QCOMPARE(vcd.steps.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            if (vcd.steps[i] == expected[i])
                continue;
            QCOMPARE(vcd.steps[i].first, expected[i].first); // the first difference
            QCOMPARE(int(vcd.steps[i].second), int(expected[i].second));
        }
    }

    // A recording times each write as the port makes it, also inside a burst, where the other
    // taps see the writes in runs: on a port taking 3 us a write, write k is at (k + 1) x 3 us.
    void recordingTimesEachWriteOfABurst()
    {
        VirtualBoardFixture f(bus(), 2, 2);
        bus().access().installBackend(Lpt1Address, std::make_unique<SlowPort>(f.board.clock(), 3000));
        setPanel(bus(), true, 2);
        QTemporaryDir dir;
        const QString path = dir.filePath("timed.vcd");
        VcdRecorder recorder;
        PortRecorder rec(bus());
        std::string error;
        QVERIFY(f.board.startRecording(recorder, path.toStdString(), &error));
        writeRegister(bus(), 0x20, 0x53, 1);
        f.board.stopRecording();
        QVERIFY2(recorder.finish(&error), error.c_str());
        const std::vector<uint8_t> values = rec.values();
        QCOMPARE(values.size(), size_t(67));
        const ParsedVcd vcd = parseVcd(readFile(path));
        const std::vector<std::pair<int64_t, Levels>> expected = levelSteps(values, 3);
        QVERIFY(vcd.steps.size() > expected.size()); // and the closing line
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(vcd.steps[i].first, expected[i].first);
            QCOMPARE(int(vcd.steps[i].second), int(expected[i].second));
        }
    }

    void writePathDoesNotAllocateWhileRecording()
    {
#ifdef KLD_SANITIZER_NEW
        QSKIP("allocations are counted only where the test's own operator new is used");
#endif
        VirtualBoardFixture f(bus(), 2, 2);
        setPanel(bus(), true, 2);
        std::vector<uint8_t> frame;
        {
            PortRecorder rec(bus()); // allocates as it records, so it is gone before counting starts
            writeRegister(bus(), 0x20, 0x53, 1);
            frame = rec.values();
        }
        QTemporaryDir dir;
        VcdRecorder recorder(16); // the simulated port's waits included
        std::string error;
        QVERIFY(f.board.startRecording(recorder, dir.filePath("quiet.vcd").toStdString(), &error));
        t_allocations = 0;
        t_countAllocations = true;
        for (int i = 0; i < 20'000; ++i)
            bus().DlPortWritePortUchar(888, frame[size_t(i) % frame.size()]);
        f.advanceMs(600);
        f.board.sampleBlink();
        t_countAllocations = false;
        QCOMPARE(t_allocations, 0);
        f.board.stopRecording();
        QVERIFY2(recorder.finish(&error), error.c_str());
        QCOMPARE(recorder.savedWrites(), uint64_t(20'000));
    }

    void recordingThatCannotKeepUpCountsWhatItLost()
    {
        // A real port does not wait for the recorder: with a tiny ring some writes may find it
        // full. However many, the counts and the file must agree.
        VirtualBoardFixture f(bus(), 1, 1);
        auto port = std::make_unique<CountingPort>();
        CountingPort &real = *port;
        bus().access().installBackend(888, std::move(port));
        setPanel(bus(), true, 1);
        QTemporaryDir dir;
        const QString path = dir.filePath("real.vcd");
        VcdRecorder recorder(4);
        std::string error;
        QVERIFY(f.board.startRecording(recorder, path.toStdString(), &error));
        for (int i = 0; i < 2000; ++i)
            writeRegister(bus(), 0x20, i & 0xFF, 1);
        f.board.stopRecording();
        QVERIFY2(recorder.finish(&error), error.c_str());
        QCOMPARE(recorder.writes(), uint64_t(real.count));
        QCOMPARE(recorder.savedWrites() + recorder.lostWrites(), uint64_t(real.count));
        const ParsedVcd vcd = parseVcd(readFile(path));
        QCOMPARE(vcd.summary.substr(0, vcd.summary.find(';')), "Summary: " + std::to_string(recorder.savedWrites())
                                                                   + " port writes, "
                                                                   + std::to_string(recorder.lostWrites()) + " lost");
        QCOMPARE(vcd.steps.back().first, int64_t(recorder.savedWrites() + 1)); // one unit per write kept
    }

    void rendering_data()
    {
        QTest::addColumn<QList<int>>("writes"); // address, data, ...
        QTest::addColumn<int>("atMs");
        QTest::addColumn<QString>("lit"); // per digit: '1' lit
        QTest::addColumn<int>("digit"); // the digit whose columns are checked
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<int>("brightness");
        const QList<int> A{0x7E, 0x09, 0x09, 0x09, 0x7E}, blank{0, 0, 0, 0, 0}, full{0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
        QTest::newRow("power-up: shut down") << QList<int>{0x20, 0x41} << 0 << "0000" << 0 << blank << 0;
        QTest::newRow("display test lights all, even shut down")
            << QList<int>{0x07, 1} << 0 << "1111" << 3 << full << 15;
        QTest::newRow("scan limit 0: digits 0 and 1")
            << QList<int>{0x04, 1, 0x20, 0x41, 0x01, 0x7C} << 0 << "1100" << 0 << A << 12;
        QTest::newRow("scan limit 1: all four, intensity of digit 3")
            << QList<int>{0x04, 1, 0x03, 1, 0x23, 0x41, 0x02, 0x90} << 0 << "1111" << 3 << A << 9;
        QTest::newRow("bit 7 inverts") << QList<int>{0x04, 1, 0x21, 0xC1} << 0 << "1100" << 1
                                       << QList<int>{0x01, 0x76, 0x76, 0x76, 0x01} << 0;
        QTest::newRow("user character 3 from font RAM")
            << QList<int>{0x04, 1, 0x05, 0x8F, 0x05, 0x01, 0x05, 0x02, 0x05, 0x04, 0x05, 0x08, 0x05, 0x10, 0x20, 0x03}
            << 0 << "1100" << 0 << QList<int>{0x01, 0x02, 0x04, 0x08, 0x10} << 0;
        QTest::newRow("user character 17") << QList<int>{0x04, 1, 0x05, 0xD5, 0x05, 0x7F, 0x20, 0x11} << 0 << "1100"
                                           << 0 << QList<int>{0x7F, 0, 0, 0, 0} << 0;
        QTest::newRow("phase 1 shows plane 1")
            << QList<int>{0x04, 0x19, 0x20, 0x20, 0x40, 0x41} << 600 << "1100" << 0 << A << 0;
        QTest::newRow("phase 0 shows plane 0")
            << QList<int>{0x04, 0x19, 0x20, 0x20, 0x40, 0x41} << 1100 << "1100" << 0 << blank << 0;
    }
    void rendering()
    {
        QFETCH(QList<int>, writes);
        QFETCH(int, atMs);
        QFETCH(QString, lit);
        QFETCH(int, digit);
        QFETCH(QList<int>, columns);
        QFETCH(int, brightness);
        LedChip chip;
        chip.powerUp(0);
        for (int i = 0; i < writes.size(); i += 2)
            chip.write(uint8_t(writes[i]), uint8_t(writes[i + 1]), 0);
        const ChipImage image = renderChip(chip, atMs * kMs);
        QString gotLit;
        for (const DigitImage &d : image.digits)
            gotLit += d.lit ? '1' : '0';
        QCOMPARE(gotLit, lit);
        const DigitImage &d = image.digits[size_t(digit)];
        QList<int> got;
        for (int c = 0; c < 5; ++c) {
            int col = 0;
            for (int r = 0; r < 7; ++r)
                col |= d.pixel(c, r) << r;
            got << col;
        }
        QCOMPARE(got, columns);
        QCOMPARE(d.brightness, brightness);
    }

    void builtInGlyphsAreDrawnAndDistinct()
    {
        std::set<GlyphColumns> seen;
        for (int code = 0x18; code <= 0x7F; ++code) {
            const GlyphColumns g = builtinGlyph(uint8_t(code));
            if (code == 0x20) {
                QCOMPARE(g, GlyphColumns{});
                continue;
            }
            QVERIFY2(g != GlyphColumns{}, qPrintable(QString::number(code, 16)));
            for (uint8_t col : g)
                QVERIFY((col & 0x80) == 0);
            QVERIFY2(seen.insert(g).second, qPrintable(QString::number(code, 16)));
        }
        QCOMPARE(builtinGlyph(0x05), GlyphColumns{}); // user characters are not built in
    }

    void detachedBoardHearsNothing()
    {
        std::optional<VirtualBoardFixture> f(std::in_place, bus(), 1, 1);
        VirtualBoard &board = f->board;
        f.reset();
        setPanel(bus(), true, 1);
        writeRegister(bus(), 0x20, 0x53, 1);
        QCOMPARE(board.chainChip(1).writeCount(), uint64_t(0));
        QCOMPARE(bus().DlPortReadPortUshort(889) & 0x40, 0x40); // BLINK floats high again
    }
};

QTEST_MAIN(TestVirtual)
#include "test_virtual_board.moc"
