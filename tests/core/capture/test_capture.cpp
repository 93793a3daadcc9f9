// The capture of port writes: the trace's per-column summaries and boxes, the last command kept (bounded, grouped by command) and its annotation, and recordings to VCD read back write for write.
#include "core/board/virtual_board.h"
#include "core/capture/command_capture.h"
#include "core/capture/pulseview_setup.h"
#include "core/capture/trace_annotation.h"
#include "core/capture/trace_summary.h"
#include "core/capture/vcd_recorder.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_upload.h"
#include "core/registers/register_map.h"
#include "support/counting_port.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"
#include "support/virtual_board_fixture.h"

#include <QtTest>

#include <cstdlib>
#include <map>
#include <new>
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
    setChips(bus, true, chips);
    PortRecorder rec(bus);
    if (upload)
        UploadFonts(bus, Reg::UserFont.bits, blankFontBits(), 1, true);
    else
        writeByteRegister(bus, 0x20, 0x53, 1);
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

class TestCapture : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values

private slots:
    void init() { bus.renew(); }
    void cleanup() { bus.clear(); }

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
        setChips(bus(), true, 1);
        QTemporaryDir dir;
        const QString path = dir.filePath("frame.vcd");
        VcdRecorder recorder;
        PortRecorder rec(bus());
        std::string error;
        QVERIFY(f.board.startRecording(recorder, path.toStdString(), &error));
        writeByteRegister(bus(), 0x20, 0x53, 1); // 35 writes at one instant: one unit apart
        f.advanceMs(50); // an idle gap longer than 10 ms
        setChips(bus(), false, 1);
        writeByteRegister(bus(), 0x04, 0x19, 1); // blinking starts: BLINK stays high in phase 0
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
        setChips(bus(), spi, 2);
        QTemporaryDir dir;
        const QString path = dir.filePath("many.vcd");
        VcdRecorder recorder{size_t(ring)};
        PortRecorder rec(bus());
        std::string error;
        QVERIFY(f.board.startRecording(recorder, path.toStdString(), &error));
        for (int i = 0; i < commands; ++i)
            writeByteRegister(bus(), 0x20 + i % 16, i & 0xFF, 1 + i % 2);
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
        bus().chooser().installBackend(Lpt1Address, std::make_unique<SlowPort>(f.board.clock(), 3000));
        setChips(bus(), true, 2);
        QTemporaryDir dir;
        const QString path = dir.filePath("timed.vcd");
        VcdRecorder recorder;
        PortRecorder rec(bus());
        std::string error;
        QVERIFY(f.board.startRecording(recorder, path.toStdString(), &error));
        writeByteRegister(bus(), 0x20, 0x53, 1);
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
        setChips(bus(), true, 2);
        std::vector<uint8_t> frame;
        {
            PortRecorder rec(bus()); // allocates as it records, so it is gone before counting starts
            writeByteRegister(bus(), 0x20, 0x53, 1);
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
        bus().chooser().installBackend(888, std::move(port));
        setChips(bus(), true, 1);
        QTemporaryDir dir;
        const QString path = dir.filePath("real.vcd");
        VcdRecorder recorder(4);
        std::string error;
        QVERIFY(f.board.startRecording(recorder, path.toStdString(), &error));
        for (int i = 0; i < 2000; ++i)
            writeByteRegister(bus(), 0x20, i & 0xFF, 1);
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

    // A file already at the path is replaced (the window asks first), or, where the caller says
    // so (the command line without --force), refused and left as it was.
    void recordingReplacesOrKeepsAFileThere_data()
    {
        QTest::addColumn<bool>("there");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("started");
        QTest::newRow("a new file") << false << false << true;
        QTest::newRow("a file there, replaced") << true << true << true;
        QTest::newRow("a file there, kept") << true << false << false;
    }
    void recordingReplacesOrKeepsAFileThere()
    {
        QFETCH(bool, there);
        QFETCH(bool, replace);
        QFETCH(bool, started);
        VirtualBoardFixture f(bus(), 1, 1);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.vcd");
        const QByteArray earlier = "an earlier recording\n";
        if (there) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        }
        VcdRecorder recorder;
        std::string error;
        QCOMPARE(f.board.startRecording(recorder, path.toStdString(), &error, replace), started);
        if (!started) {
            QCOMPARE(error, path.toStdString() + ": File exists");
            QCOMPARE(QByteArray::fromStdString(readFile(path)), earlier);
            return;
        }
        writeByteRegister(bus(), 0x20, 0x53, 1);
        f.board.stopRecording();
        QVERIFY2(recorder.finish(&error), error.c_str());
        QCOMPARE(parseVcd(readFile(path)).summary.substr(0, 25), std::string("Summary: 35 port writes, "));
    }

    void annotationOfPartialAndOverlongInput()
    {
        // A frame cut off before chip select rises: words without position, leftover bits.
        PortRecorder rec(bus());
        bus().state().SpiSelected = true;
        writeByteRegister(bus(), 0x20, 0x53, 1);
        std::vector<uint8_t> v = rec.values();
        v.resize(v.size() - 2 - 10); // drop the last five bits and the latch
        const std::vector<TraceLabel> labels = annotateCommand(v.data(), v.size(), 0x02);
        QCOMPARE(labels.size(), size_t(1));
        QCOMPARE(labels[0].text, std::string("11 bits"));
        QCOMPARE(labels[0].first, size_t(2)); // the first rising clock
        // Garbage: no labels, no crash.
        std::vector<uint8_t> noise(500);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = uint8_t(i * 37 % 32);
        const std::vector<TraceLabel> some = annotateCommand(noise.data(), noise.size(), 0);
        for (const TraceLabel &l : some)
            QVERIFY(l.first <= l.last && l.last < noise.size());
    }

    void captureIsBoundedAndGroupsByCommand()
    {
        CommandCapture c(4);
        for (uint8_t v : {1, 2, 3, 4, 5, 6})
            c.feed(v);
        QCOMPARE(c.size(), size_t(4));
        QCOMPARE(c.overflow(), uint64_t(2));
        QCOMPARE(c.before(), uint8_t(0x02));
        QCOMPARE(c.commandCount(), uint64_t(1));
        c.close();
        c.feed(9);
        QCOMPARE(c.commandCount(), uint64_t(2));
        QCOMPARE(c.size(), size_t(1));
        QCOMPARE(c.values()[0], uint8_t(9));
        QCOMPARE(c.before(), uint8_t(6));
        QCOMPARE(c.overflow(), uint64_t(0));
    }

    void setupPathIsWherePulseViewLooks_data()
    {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("setup");
        QTest::newRow("suffix replaced") << "/tmp/rec.vcd"
                                         << "/tmp/rec.pvs";
        QTest::newRow("only the last suffix") << "a.b.vcd"
                                              << "a.b.pvs";
        QTest::newRow("no suffix: added, never in the folder above") << "/tmp/x.d/rec"
                                                                     << "/tmp/x.d/rec.pvs";
        QTest::newRow("a hidden name's dot is no suffix") << ".vcd"
                                                          << ".vcd.pvs";
        QTest::newRow("the recording itself: none") << "rec.pvs"
                                                    << "";
    }
    void setupPathIsWherePulseViewLooks()
    {
        QFETCH(QString, recording);
        QFETCH(QString, setup);
        QCOMPARE(QString::fromStdString(pulseViewSetupPath(recording.toStdString())), setup);
    }

    // Read back as PulseView reads it (QSettings' INI format): both stacks on the bench's lines,
    // the chain length as the 64-bit integer libsigrokdecode takes, the mark line skipped.
    void setupReadsBackAsPulseViewReadsIt_data()
    {
        QTest::addColumn<int>("chips");
        for (int chips : {1, 2, 10, 16})
            QTest::newRow(std::to_string(chips).c_str()) << chips;
    }
    void setupReadsBackAsPulseViewReadsIt()
    {
        QFETCH(int, chips);
        QTemporaryDir dir;
        const QString path = dir.filePath("rec.pvs");
        std::string error;
        QVERIFY2(writePulseViewSetup(path.toStdString(), chips, false, &error), error.c_str());
        QSettings setup(path, QSettings::IniFormat);
        QCOMPARE(setup.status(), QSettings::NoError);
        QCOMPARE(setup.value("decode_signals").toInt(), 2);
        QCOMPARE(setup.value("decode_signal0/decoder0/id").toString(), "spi");
        QCOMPARE(setup.value("decode_signal0/decoder1/id").toString(), "kld7140");
        QCOMPARE(setup.value("decode_signal0/decoder1/option0/name").toString(), "chips");
        QCOMPARE(setup.value("decode_signal0/decoder1/option0/type").toString(), "x");
        const QByteArray value = setup.value("decode_signal0/decoder1/option0/value").toByteArray();
        QCOMPARE(value.size(), 8);
        int64_t read = 0;
        for (int i = 7; i >= 0; --i)
            read = read << 8 | uint8_t(value[i]);
        QCOMPARE(read, int64_t(chips));
        const std::map<QString, QString> spi{{"channel0", "SPI_CLK"}, {"channel2", "SPI_DIN"}, {"channel3", "SPI_CS"}};
        QCOMPARE(setup.value("decode_signal0/channels").toInt(), 4);
        for (const auto &[channel, line] : spi)
            QCOMPARE(setup.value("decode_signal0/" + channel + "/assigned_signal_name").toString(), line);
        QVERIFY(!setup.contains("decode_signal0/channel1/assigned_signal_name")); // MISO
        QCOMPARE(setup.value("decode_signal1/decoder0/id").toString(), "i2c");
        QCOMPARE(setup.value("decode_signal1/decoder1/id").toString(), "kld7141");
        QCOMPARE(setup.value("decode_signal1/channel0/assigned_signal_name").toString(), "I2C_SCL");
        QCOMPARE(setup.value("decode_signal1/channel1/assigned_signal_name").toString(), "I2C_SDA");
        QVERIFY(isOwnPulseViewSetup(path.toStdString()));
        // Written without `replace`, an existing setup is refused and kept.
        QVERIFY(!writePulseViewSetup(path.toStdString(), chips + 1, false, &error));
        QCOMPARE(error, path.toStdString() + ": File exists");
    }

    // The setup beside a recording: written with the board's chain length; a file there follows
    // the recording's rule, and one the bench did not write is kept where the caller asked only
    // about the recording. A setup that cannot be written leaves the recording going, and says why.
    void setupBesideARecording_data()
    {
        QTest::addColumn<QByteArray>("there"); // empty: no file; "dir": a folder
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("replaceOther");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("problem");
        const QByteArray own = QByteArray(PulseViewSetupMark) + "\n[General]\n";
        const QByteArray users = "[General]\ndecode_signals=0\n";
        QTest::newRow("none there") << QByteArray() << false << false << true << true << "";
        QTest::newRow("without replace, refused") << users << false << true << false << false << "";
        QTest::newRow("the bench's own, replaced") << own << true << false << true << true << "";
        QTest::newRow("the user's, replaced when asked") << users << true << true << true << true << "";
        QTest::newRow("the user's, kept") << users << true << false << true << false
                                          << "x.pvs is kept as it was (the bench did not write it), so PulseView "
                                             "opens the recording with it";
        QTest::newRow("a folder: told") << QByteArray("dir") << true << true << true << false
                                        << "the PulseView setup was not written (x.pvs: ";
    }
    void setupBesideARecording()
    {
        QFETCH(QByteArray, there);
        QFETCH(bool, replace);
        QFETCH(bool, replaceOther);
        QFETCH(bool, started);
        QFETCH(bool, written);
        QFETCH(QString, problem);
        VirtualBoardFixture f(bus(), 3, 1);
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        if (there == "dir") {
            QVERIFY(QDir(dir.path()).mkdir("x.pvs"));
        } else if (!there.isEmpty()) {
            QFile file(dir.filePath("x.pvs"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(there) == there.size());
        }
        VcdRecorder recorder;
        std::string error, setupProblem;
        QCOMPARE(f.board.startRecording(recorder, "x.vcd", &error, replace, &setupProblem, replaceOther), started);
        QDir::setCurrent(QDir::tempPath());
        if (!started) {
            QCOMPARE(error, std::string("x.pvs: File exists"));
            QVERIFY(!QFile::exists(dir.filePath("x.vcd")));
            QCOMPARE(QByteArray::fromStdString(readFile(dir.filePath("x.pvs"))), there);
            return;
        }
        f.board.stopRecording();
        QVERIFY2(recorder.finish(&error), error.c_str());
        QVERIFY2(QString::fromStdString(setupProblem).startsWith(problem) && setupProblem.empty() == problem.isEmpty(),
                 setupProblem.c_str());
        if (there == "dir")
            return;
        const std::string text = readFile(dir.filePath("x.pvs"));
        QCOMPARE(text == pulseViewSetupText(3), written);
        if (!written)
            QCOMPARE(QByteArray::fromStdString(text), there);
    }
};

QTEST_MAIN(TestCapture)
#include "test_capture.moc"
