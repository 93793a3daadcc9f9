// The port access: which backend serves an address (the list's order, a selection), burst marks with their depth, a port lost or refused and tried again.
#include "core/fonts/font_upload.h"
#include "support/fake_ppdev.h"
#include "support/port_recorder.h"
#include "support/recording_port.h"
#include "words/port_words.h"

#include <QtTest>

#include <cerrno>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace
{

std::vector<uint8_t> bits(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

constexpr int B0 = RecordingPorts::begin(0), E0 = RecordingPorts::end(0);
constexpr int B1 = RecordingPorts::begin(1), E1 = RecordingPorts::end(1);

// The ppdev backend over the fakes (without kernel entries 0x378 is /dev-fake/parport0), then the
// recording backend.
PortBackendFactories ppdevThenRecording(RecordingPorts &recording, const std::string &procRoot = "/nonexistent-proc")
{
    PortBackendFactories list = fakePpdevBackends(procRoot);
    list.push_back(recordingBackend(recording));
    return list;
}

PortBackendFactories recordingOnly(RecordingPorts &recording)
{
    PortBackendFactories list;
    list.push_back(recordingBackend(recording));
    return list;
}

std::string statusLine(const PortChoice &choice) { return portStatusLine(choice, ActionWords::window()); }

// Counts the calls a tap gets and the writes in them; may ask to see each write as it is made.
struct CountingTap final : PortTap {
    bool eachWrite = false;
    int calls = 0;
    size_t writes = 0;
    void portWritten(int32_t, std::span<const uint8_t> values) override
    {
        ++calls;
        writes += values.size();
    }
    bool needsEachWrite() const override { return eachWrite; }
};

// A backend and a tap that note, in one list, each write they are given ("w3", "t3"), each BLINK
// read ("read") and each burst mark ("b0", "e0").
struct EventLog {
    QStringList events;
    struct Port final : PortBackend {
        QStringList &events;
        explicit Port(QStringList &e) : events(e) {}
        void writeData(uint8_t value) override { events << QString("w%1").arg(value); }
        bool readBlink() override
        {
            events << "read";
            return true;
        }
        void beginBurst(int depth) override { events << QString("b%1").arg(depth); }
        void endBurst(int depth) override { events << QString("e%1").arg(depth); }
        std::string describe() const override { return "event log"; }
    };
    struct Tap final : PortTap {
        QStringList &events;
        explicit Tap(QStringList &e) : events(e) {}
        void portWritten(int32_t, std::span<const uint8_t> values) override
        {
            for (const uint8_t v : values)
                events << QString("t%1").arg(v);
        }
    };
};

// A backend with something to tell while it serves: `fresh` notices come each time a burst ends
// (a chip found silent, say), and it may have no BLINK line.
struct NoticingPort final : PortBackend {
    bool blinkLine = true;
    int reads = 0;
    int fresh = 0; // new notices at each burst's end
    int count = 0;
    void writeData(uint8_t) override {}
    bool readBlink() override
    {
        ++reads;
        return false;
    }
    void endBurst(int) override { count += fresh; }
    bool hasBlinkLine() const override { return blinkLine; }
    int noticeCount() const override { return count; }
    std::vector<PortFault> notices() const override
    {
        return std::vector<PortFault>(size_t(count),
                                      portFault(PortFailure::None, PortProblem::NoBlinkLineChosen, PortRemedy::None));
    }
    std::string describe() const override { return "noticing"; }
};

// Notes how writes reach it: each run handed over whole (its length), and each single write.
struct RunCountingPort final : PortBackend {
    QList<int> &runs;
    int &singles;
    RunCountingPort(QList<int> &r, int &s) : runs(r), singles(s) {}
    void writeData(uint8_t) override { ++singles; }
    void writeRun(std::span<const uint8_t> values) override { runs << int(values.size()); }
    bool readBlink() override { return true; }
    std::string describe() const override { return "run counting"; }
};

} // namespace

class TestPortAccess : public QObject
{
    Q_OBJECT

private slots:
    void init() { fakePpdev() = {}; }

    // A backend added to the list is tried in its turn and reported by its own name; the port
    // layer knows nothing of it.
    void aListedBackendIsChosenInItsTurn_data()
    {
        QTest::addColumn<int>("ppdevOpenErrno");
        QTest::addColumn<unsigned long>("ppdevFailRequest");
        QTest::addColumn<QString>("servedBy");
        QTest::addColumn<bool>("recordingAsked");
        QTest::addColumn<QString>("status");
        QTest::newRow("no ppdev device: the next backend serves")
            << ENOENT << 0ul << "recording" << true << "Port 0x378: recording port";
        QTest::newRow("ppdev serves: the next is not asked")
            << 0 << 0ul << "ppdev" << false << "Port 0x378: ppdev /dev-fake/parport0";
        QTest::newRow("ppdev finds the port held: nobody else may take it")
            << 0 << (unsigned long)PPCLAIM << "simulated" << false << "busy";
        QTest::newRow("ppdev finds a port it may not open: nobody else may take it")
            << EACCES << 0ul << "simulated" << false << "lp group";
    }

    void aListedBackendIsChosenInItsTurn()
    {
        QFETCH(int, ppdevOpenErrno);
        QFETCH(unsigned long, ppdevFailRequest);
        QFETCH(QString, servedBy);
        QFETCH(bool, recordingAsked);
        QFETCH(QString, status);
        fakePpdev().openErrno = ppdevOpenErrno;
        fakePpdev().failRequest = ppdevFailRequest;
        fakePpdev().failErrno = ENXIO;
        RecordingPorts recording;
        FakeKernelPorts proc({"parport0=888\t1912"});
        TestBus ports(ppdevThenRecording(recording, proc.root()));
        PortRecorder rec(ports);
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        const PortChoice *choice = ports.chooser().choice(888);
        QVERIFY(choice);
        QCOMPARE(QString::fromStdString(choice->factoryId), servedBy);
        QCOMPARE(choice->real(), servedBy != "simulated");
        const QString line = QString::fromStdString(statusLine(*choice));
        QVERIFY2(line.startsWith(status) || line.contains(status), qPrintable(line));
        QCOMPARE(!recording.probed.empty(), recordingAsked);
        QCOMPARE(recording.log.size(), servedBy == "recording" ? size_t(37) : size_t(0)); // 35 writes, 2 marks
        QCOMPARE(fakePpdev().written.size(), servedBy == "ppdev" ? size_t(35) : size_t(0));
        QCOMPARE(rec.writes.size(), size_t(35)); // the taps see the writes whoever serves them
    }

    // A backend picked for one address serves it even where the automatic order would take
    // another; back to automatic, the order decides again.
    void aSelectedBackendServesItsAddress()
    {
        RecordingPorts recording;
        TestBus ports(ppdevThenRecording(recording));
        PortAccess &access = ports.access();
        access.chooser().select(888, {"recording", {}});
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(access.chooser().choice(888)->factoryId, std::string("recording"));
        QCOMPARE(recording.log.size(), size_t(37));
        QVERIFY(fakePpdev().written.empty());
        ports.state().PortAddress = 632; // the other address stays automatic
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(access.chooser().choice(632)->factoryId, std::string("ppdev"));

        access.chooser().select(888, {});
        QCOMPARE(access.chooser().choice(888)->factoryId, std::string("ppdev"));
        access.chooser().select(888, {SimulatedPort::Id, {}});
        QCOMPARE(access.chooser().choice(888)->factoryId, std::string(SimulatedPort::Id));
        QCOMPARE(access.chooser().choice(888)->failure(), PortFailure::None); // chosen, not failed
        access.chooser().select(888, {"no-such-backend", {}});
        QCOMPARE(access.chooser().choice(888)->factoryId, std::string(SimulatedPort::Id));
        QCOMPARE(statusLine(*access.chooser().choice(888)),
                 std::string("Port 0x378: simulated — the port backend \"no-such-backend\" is not part of this "
                             "program. Writes to 0x378 now go to the simulated port."));
    }

    // Marks nest: every pair reaches the backend with its depth, 0 the outermost, and an end without
    // a begin is ignored.
    void nestedMarksReachTheBackendWithTheirDepth()
    {
        RecordingPorts recording;
        TestBus ports(recordingOnly(recording));
        PortAccess &access = ports.access();
        access.endBurst(888);
        access.beginBurst(888);
        access.writeData(888, 2);
        access.beginBurst(888);
        access.writeData(888, 0);
        access.endBurst(888);
        access.writeData(888, 1);
        access.endBurst(888);
        access.writeData(888, 2);
        QCOMPARE(recording.log, (std::vector<int>{B0, 2, B1, 0, E1, 1, E0, 2}));
    }

    // Inside a burst the writes reach the taps in runs — a register write at once, a font upload a
    // register write at a time (the end of each is where a backend may cut a frame), never more
    // than PortAccess::RunLength — so the board and the trace do their work per write in loops of
    // their own; outside a burst, or while a tap must see each write as it is made (a recording
    // timing each write), every write reaches every tap at once.
    void tapsSeeABurstInRuns_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("eachWrite");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("writes");
        QTest::newRow("SPI, 16 chips") << "spi 16" << false << 1 << 515;
        QTest::newRow("I2C, 1 chip") << "i2c 1" << false << 1 << 85;
        QTest::newRow("I2C global, 16 chips: longer than a run") << "i2c 16" << false << 2 << 1360;
        QTest::newRow("font upload, 16 chips") << "font 16" << false << 121 << 62'315;
        QTest::newRow("SPI, 16 chips, a tap timing each write") << "spi 16" << true << 515 << 515;
        QTest::newRow("writes outside a burst") << "bare" << false << 3 << 3;
    }
    void tapsSeeABurstInRuns()
    {
        QFETCH(QString, command);
        QFETCH(bool, eachWrite);
        QFETCH(int, calls);
        QFETCH(int, writes);
        TestBus bus;
        CountingTap runs, timing;
        timing.eachWrite = eachWrite;
        bus.access().addTap(&runs);
        bus.access().addTap(&timing);
        PortRecorder rec(bus);
        BusState &b = bus.state();
        b.SpiSelected = !command.startsWith("i2c");
        b.SpiDriverCount = b.I2cDriverCount = command.endsWith("16") ? 16 : 1;
        if (command == "bare")
            for (uint8_t v : {2, 0, 2})
                bus.DlPortWritePortUchar(Lpt1Address, v);
        else if (command.startsWith("font"))
            UploadFonts(bus, "00000101", std::string(840, '1'), 1, true);
        else
            bus.WriteDriverRegister("00100000", "01010011", 1, command.endsWith("16"));
        bus.access().removeTap(&timing);
        bus.access().removeTap(&runs);
        QCOMPARE(rec.values().size(), size_t(writes));
        for (const CountingTap *tap : {&runs, &timing}) {
            QCOMPARE(tap->writes, size_t(writes));
            QCOMPARE(tap->calls, calls);
        }
    }

    // A burst's writes reach the backend as whole runs, one call each, cut only where the run is
    // full or something else reaches the port; outside a burst, and while a tap must see each
    // write as it is made, each write goes on its own.
    void runsReachTheBackendWhole_data()
    {
        QTest::addColumn<QString>("steps"); // "b" begin, "e" end, "wN" N writes, "r" BLINK read
        QTest::addColumn<bool>("tapNeedsEach");
        QTest::addColumn<QList<int>>("runs");
        QTest::addColumn<int>("singles");
        QTest::newRow("one register write") << "b w35 e" << false << QList<int>{35} << 0;
        QTest::newRow("a 16-chip frame") << "b w515 e" << false << QList<int>{515} << 0;
        QTest::newRow("longer than a run") << "b w1500 e" << false << QList<int>{1024, 476} << 0;
        QTest::newRow("register writes inside an upload") << "b b w35 e b w35 e e" << false << QList<int>{35, 35} << 0;
        QTest::newRow("a BLINK read cuts the run") << "b w2 r w3 e" << false << QList<int>{2, 3} << 0;
        QTest::newRow("outside a burst") << "w3" << false << QList<int>{} << 3;
        QTest::newRow("a tap that times each write") << "b w35 e" << true << QList<int>{} << 35;
    }
    void runsReachTheBackendWhole()
    {
        QFETCH(QString, steps);
        QFETCH(bool, tapNeedsEach);
        QFETCH(QList<int>, runs);
        QFETCH(int, singles);
        QList<int> gotRuns;
        int gotSingles = 0;
        PortChooser chooser;
        PortAccess access(chooser);
        chooser.installBackend(Lpt1Address, std::make_unique<RunCountingPort>(gotRuns, gotSingles));
        CountingTap tap;
        tap.eachWrite = tapNeedsEach;
        access.addTap(&tap);
        size_t written = 0;
        for (const QString &step : steps.split(' ')) {
            if (step == "b")
                access.beginBurst(Lpt1Address);
            else if (step == "e")
                access.endBurst(Lpt1Address);
            else if (step == "r")
                access.readBlink(Lpt1Address);
            else
                for (int i = 0; i < step.mid(1).toInt(); ++i, ++written)
                    access.writeData(Lpt1Address, uint8_t(i));
        }
        QCOMPARE(gotRuns, runs);
        QCOMPARE(gotSingles, singles);
        QCOMPARE(tap.writes, written); // the taps see every write either way
        access.removeTap(&tap);
    }

    // Writes held in a burst reach the backend, in order, before the taps, and before anything
    // else reaches the port: a BLINK read or a burst mark inside the burst comes after the writes
    // made before it.
    void heldWritesKeepTheirOrder()
    {
        QStringList events;
        PortChooser chooser;
        PortAccess access(chooser);
        access.chooser().installBackend(Lpt1Address, std::make_unique<EventLog::Port>(events));
        EventLog::Tap tap(events);
        access.addTap(&tap);
        access.beginBurst(Lpt1Address);
        access.writeData(Lpt1Address, 1);
        access.writeData(Lpt1Address, 2);
        access.readBlink(Lpt1Address);
        access.beginBurst(Lpt1Address);
        access.writeData(Lpt1Address, 3);
        access.endBurst(Lpt1Address);
        access.writeData(Lpt1Address, 4);
        access.endBurst(Lpt1Address);
        access.writeData(Lpt1Address, 5);
        QCOMPARE(events, (QStringList{"b0", "w1", "w2", "t1", "t2", "read", "b1", "w3", "t3", "e1", "w4", "t4", "e0",
                                      "w5", "t5"}));
        access.removeTap(&tap);
    }

    // A port lost in the middle of a burst (after its first write): the rest of the burst goes to
    // the simulated port, and
    // the marks of a backend that takes over inside open bursts pair up at every depth.
    void lostInsideABurst()
    {
        RecordingPorts recording;
        TestBus ports(recordingOnly(recording));
        PortAccess &access = ports.access();
        PortRecorder rec(ports);
        access.beginBurst(888);
        recording.writesBeforeLoss = 1;
        access.writeData(888, 2);
        access.writeData(888, 0);
        access.writeData(888, 1);
        access.endBurst(888);
        QCOMPARE(recording.log, (std::vector<int>{B0, 2}));
        QCOMPARE(rec.values(), bits({2, 0, 1}));
        QCOMPARE(access.chooser().choice(888)->failure(), PortFailure::Lost);
        recording.writesBeforeLoss = -1;
        QVERIFY(access.chooser().retryIfFailed(888));
        access.beginBurst(888);
        access.writeData(888, 2);
        access.endBurst(888);
        QCOMPARE(recording.log, (std::vector<int>{B0, 2, B0, 2, E0}));
        // Tried again two deep: the new backend begins both open bursts, and every end reaches it.
        access.beginBurst(888);
        access.beginBurst(888);
        access.chooser().retry(888);
        access.writeData(888, 1);
        access.endBurst(888);
        access.endBurst(888);
        QCOMPARE(std::vector<int>(recording.log.end() - 5, recording.log.end()), (std::vector<int>{B0, B1, 1, E1, E0}));
    }

    // What a serving backend has new to tell reaches the notice listeners once per burst however
    // many notices it brought, never the failure listeners, and the backend keeps serving; a
    // backend taking over starts from what its predecessor had told. One without a BLINK line is
    // still asked (it sends what it holds), but the level read is the virtual chips'.
    void noticesAndBlinkWithoutALine()
    {
        TestBus ports;
        PortAccess &access = ports.access();
        auto port = std::make_unique<NoticingPort>();
        NoticingPort &noticing = *port;
        access.chooser().installBackend(888, std::move(port));
        int failures = 0, told = 0;
        access.chooser().addFailureListener([&](const PortChoice &) { ++failures; });
        const int listener = access.addNoticeListener([&](const PortChoice &c) {
            QCOMPARE(c.base, 888);
            ++told;
        });
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(told, 0);
        noticing.fresh = 16;
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(told, 1);
        QCOMPARE(access.chooser().notices(888).size(), size_t(16));
        QVERIFY(access.chooser().notices(632).empty());
        noticing.fresh = 0;
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(told, 1);
        auto next = std::make_unique<NoticingPort>();
        next->count = 16;
        NoticingPort &successor = *next;
        access.chooser().installBackend(888, std::move(next));
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(told, 1); // nothing new
        QCOMPARE(failures, 0);
        QCOMPARE(access.chooser().choice(888)->backendName, std::string("noticing"));

        successor.blinkLine = false;
        for (const bool high : {true, false}) {
            ports.setSimulatedBlink(high);
            QCOMPARE(ports.DlPortReadPortUshort(889), uint16_t(high ? 0x0478 : 0x0438));
        }
        QCOMPARE(successor.reads, 2);
        successor.blinkLine = true;
        ports.setSimulatedBlink(true);
        QCOMPARE(ports.DlPortReadPortUshort(889), uint16_t(0x0438)); // its own line again
        access.removeNoticeListener(listener);
        successor.fresh = 1;
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(told, 1);
    }

    // A refused port is tried again on request and told again while it still fails; once served
    // it is not tried again, and the status line says how each try went.
    void retryAfterRefusals()
    {
        RecordingPorts recording;
        recording.refusalsLeft = 2;
        TestBus ports(recordingOnly(recording));
        PortAccess &access = ports.access();
        int told = 0;
        access.chooser().addFailureListener([&](const PortChoice &) { ++told; });
        QVERIFY(!access.chooser().retryIfFailed(888)); // never used: nothing to try
        QVERIFY(recording.probed.empty());

        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(told, 1);
        const std::string busy = "recording port: in use by another program — close it, then press Try again. "
                                 "Writes to 0x378 now go to the simulated port.";
        QCOMPARE(statusLine(*access.chooser().choice(888)), "Port 0x378: simulated — " + busy);
        QVERIFY(access.chooser().retryIfFailed(888));
        QCOMPARE(told, 2);
        QCOMPARE(statusLine(*access.chooser().choice(888)),
                 "Port 0x378: simulated — tried again, still failing: " + busy);
        QVERIFY(access.chooser().retryIfFailed(888));
        QCOMPARE(statusLine(*access.chooser().choice(888)),
                 std::string("Port 0x378: tried again, now served by recording port."));
        QVERIFY(!access.chooser().retryIfFailed(888));
        QCOMPARE(recording.probed.size(), size_t(3));
        QCOMPARE(told, 2);
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(recording.log.size(), size_t(37));
    }
};

int runPortAccessTests(int argc, char **argv)
{
    TestPortAccess tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_port_access.moc"
