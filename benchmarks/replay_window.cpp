// The Virtual Bench's replay in the program as it runs: a short capture, one of a million register writes and a 2 GB one read, mapped and scrubbed; the cursor's redraw and the memory.
// Usage: QT_QPA_PLATFORM=offscreen replay_window [MiB of the long capture, default 2048] [folder, default $TMPDIR or /tmp]
// The program as main builds it on the simulated port (panel and Virtual Bench shown). Each capture
// is written by the harness as a VCD of the bench's six lines (a chain of 16 KLD7140), then opened
// as a user opens one: Replay's reading on its own thread, the mapping dialog's OK, the replay shown.
// For each: the file, the reading's time, the resident memory the replay added (VmRSS after, less
// before; and the peak, VmHWM, less the resident memory before), what the replay says it holds;
// then the cursor put at 300 times anywhere in the capture and stepped 300 times from write to
// write, each followed by a repaint of the whole window (displays, list, trace: what the user sees
// redrawn), and a zoom step of the trace (a new summary of its lines) — median, 90 % and longest.
#include "bench_program.h"
#include "process_memory.h"

#include "core/replay/capture_load.h"
#include "core/replay/replay_timeline.h"
#include "ui/virtual_bench/bench_replay.h"
#include "ui/virtual_bench/replay_mapping_dialog.h"
#include "ui/virtual_bench/replay_trace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int Chips = 16;

// A VCD of the bench's lines written as it goes, a megabyte at a time: frames to a chain of 16,
// each chip a register write, and between frames, where asked, the clock running with LOAD high
// (changes a replay reads and summarises, but no write).
class CaptureWriter
{
public:
    explicit CaptureWriter(const std::string &path) : m_file(std::fopen(path.c_str(), "wb"))
    {
        m_text = "$timescale 1 ns $end\n$scope module bench $end\n"
                 "$var wire 1 a SPI_CLK $end\n$var wire 1 b SPI_CS $end\n$var wire 1 c SPI_DIN $end\n"
                 "$var wire 1 d I2C_SCL $end\n$var wire 1 e I2C_SDA $end\n$var wire 1 f BLINK $end\n"
                 "$upscope $end\n$enddefinitions $end\n#0\n0a\n1b\n0c\n1d\n1e\n1f\n";
    }
    ~CaptureWriter() { close(); }
    bool ok() const { return m_file != nullptr; }

    void frame(uint64_t n)
    {
        change('b', false);
        for (int chip = Chips; chip >= 1; --chip) {
            const uint16_t word = uint16_t(uint16_t(0x20 + (n + chip) % 4) << 8 | uint16_t(0x30 + (n * 7 + chip) % 64));
            for (int bit = 15; bit >= 0; --bit) {
                change('c', (word >> bit) & 1);
                change('a', true);
                change('a', false);
            }
        }
        change('b', true);
        ++m_writes;
    }
    void idleClock(uint64_t edges)
    {
        for (uint64_t i = 0; i < edges; ++i)
            change('a', !m_clock);
    }
    uint64_t writes() const { return m_writes * Chips; }
    uint64_t bytes() const { return m_bytes + m_text.size(); }
    void close()
    {
        if (!m_file)
            return;
        m_text += "#" + std::to_string(++m_time) + "\n";
        flush();
        std::fclose(m_file);
        m_file = nullptr;
    }

private:
    void change(char id, bool level)
    {
        bool &now = id == 'a' ? m_clock : id == 'b' ? m_load : m_din;
        if (now == level && id != 'b')
            return;
        now = level;
        m_text += '#';
        m_text += std::to_string(++m_time);
        m_text += '\n';
        m_text += level ? '1' : '0';
        m_text += id;
        m_text += '\n';
        if (m_text.size() >= (1 << 20))
            flush();
    }
    void flush()
    {
        std::fwrite(m_text.data(), 1, m_text.size(), m_file);
        m_bytes += m_text.size();
        m_text.clear();
    }

    std::FILE *m_file;
    std::string m_text;
    uint64_t m_bytes = 0, m_writes = 0;
    int64_t m_time = 0;
    bool m_clock = false, m_load = true, m_din = false;
};

double mib(long kib) { return double(kib) / 1024.0; }

struct Spread {
    double median, p90, longest;
};

Spread spread(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back()};
}

// Lets the program run as it would, until `done` or `ms` have passed; false on the time.
template <class Done> bool runUntil(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

bool measure(BenchProgram &program, const std::string &path, const char *what, uint64_t fileBytes)
{
    VirtualBench &bench = program.bench();
    BenchReplay &replay = *bench.replay;
    std::printf("%s: %s, %.1f MiB\n", what, path.c_str(), double(fileBytes) / double(1 << 20));
    const long before = statusKiB("VmRSS:");
    QElapsedTimer reading;
    reading.start();
    replay.open(QString::fromStdString(path));
    if (!runUntil([&] { return replay.mappingDialog() && replay.mappingDialog()->isVisible(); }, 600'000)) {
        std::printf("  no mapping dialog: %s\n",
                    qPrintable(replay.reading().isReading() ? "still reading" : "stopped"));
        return false;
    }
    const double readMs = double(reading.nsecsElapsed()) / 1e6;
    replay.mappingDialog()->cmdOk->click();
    if (!runUntil([&] { return replay.isReplaying(); }, 600'000))
        return false;
    runUntil([] { return false; }, 300); // the window laid out and painted
    const CaptureLoad &load = *replay.replay();
    const long after = statusKiB("VmRSS:"), peak = statusKiB("VmHWM:");
    std::printf("  read in %.0f ms (%.0f MiB/s): %s changes, %zu register writes, %zu faults\n", readMs,
                double(fileBytes) / double(1 << 20) / (readMs / 1e3),
                QLocale(QLocale::English).toString(qulonglong(load.changes)).toLatin1().constData(),
                load.timeline->writes().size(), load.timeline->faults().size());
    std::printf("  memory: %.1f MiB added (resident %.1f -> %.1f MiB), peak %.1f MiB over the start; the replay "
                "holds %.1f MiB (timeline %.1f, lines' summary %.1f, finest bucket %lld ticks)\n",
                mib(after - before), mib(before), mib(after), mib(peak - before),
                double(load.memoryBytes()) / double(1 << 20), double(load.timeline->memoryBytes()) / double(1 << 20),
                double(load.lanes->memoryBytes()) / double(1 << 20), (long long)load.lanes->finestBucketTicks());

    std::mt19937_64 random(11);
    std::uniform_int_distribution<int64_t> anywhere(load.firstTime, load.endTime);
    std::vector<double> jumps, steps, zooms;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer t;
        t.start();
        replay.cursor.setTime(anywhere(random));
        bench.repaint();
        jumps.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    replay.cursor.setTime(load.firstTime + (load.endTime - load.firstTime) / 2);
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer t;
        t.start();
        replay.cursor.next();
        bench.repaint();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    ReplayTrace &trace = *replay.trace;
    for (int i = 0; i < 40; ++i) {
        const QPointF at(ReplayTrace::NameWidth + (trace.width() - ReplayTrace::NameWidth) * (i % 7 + 1) / 8.0,
                         trace.height() / 2.0);
        QWheelEvent wheel(at, trace.mapToGlobal(at), QPoint(), QPoint(0, i < 20 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QElapsedTimer t;
        t.start();
        QApplication::sendEvent(&trace, &wheel);
        trace.repaint();
        zooms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const Spread j = spread(jumps), s = spread(steps), z = spread(zooms);
    std::printf("  cursor anywhere, the window repainted: median %.2f ms, 90 %% %.2f ms, longest %.2f ms (300)\n",
                j.median, j.p90, j.longest);
    std::printf("  cursor to the next write, repainted:   median %.2f ms, 90 %% %.2f ms, longest %.2f ms (300)\n",
                s.median, s.p90, s.longest);
    std::printf("  trace zoomed a step (a new summary):   median %.2f ms, 90 %% %.2f ms, longest %.2f ms (40)\n",
                z.median, z.p90, z.longest);
    QCoreApplication::processEvents();
    replay.close();
    runUntil([] { return false; }, 300);
    std::printf("  closed: resident %.1f MiB\n", mib(statusKiB("VmRSS:")));
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setUpApplication();
    const long longMiB = argc > 1 ? std::atol(argv[1]) : 2048;
    const char *tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 2 ? argv[2] : tmp && *tmp ? tmp : "/tmp";

    BenchProgram program;
    program.start();
    program.bench().showWithoutFocus();
    program.bench().resize(1100, 900);
    runUntil([] { return false; }, 500);
    std::printf("the program started: resident %.1f MiB\n", mib(statusKiB("VmRSS:")));

    // A short capture: 100 frames to 16 chips, some 80 us.
    const std::string few = folder + "/replay_window_short.vcd";
    uint64_t fewBytes = 0;
    {
        CaptureWriter w(few);
        if (!w.ok()) {
            std::printf("cannot write %s\n", few.c_str());
            return 1;
        }
        for (uint64_t f = 0; f < 100; ++f)
            w.frame(f);
        w.close();
        fewBytes = w.bytes();
    }
    const bool shortOne = measure(program, few, "a short capture", fewBytes);
    std::remove(few.c_str());

    // A million register writes: 62,500 frames to 16 chips.
    const std::string many = folder + "/replay_window_1M.vcd";
    uint64_t manyBytes = 0;
    {
        CaptureWriter w(many);
        if (!w.ok())
            return 1;
        for (uint64_t f = 0; f < 1'000'000 / Chips; ++f)
            w.frame(f);
        w.close();
        manyBytes = w.bytes();
    }
    const bool first = measure(program, many, "a million register writes", manyBytes);
    std::remove(many.c_str());

    // A long capture of few writes: 10,000 frames with the clock running between them.
    const std::string longer = folder + "/replay_window_long.vcd";
    uint64_t longBytes = 0;
    {
        CaptureWriter w(longer);
        if (!w.ok())
            return 1;
        const uint64_t frames = 10'000;
        // About 12 bytes a change; a frame is some 800 changes.
        // An even number of edges, so the clock is low again when LOAD falls (no fault of ours).
        const uint64_t edges = uint64_t(std::max(0L, longMiB)) * (1 << 20) / 12 / frames / 2 * 2;
        for (uint64_t f = 0; f < frames; ++f) {
            w.frame(f);
            w.idleClock(edges);
        }
        w.close();
        longBytes = w.bytes();
    }
    const bool second = measure(program, longer, "a long capture of few writes", longBytes);
    std::remove(longer.c_str());
    return shortOne && first && second ? 0 : 1;
}
