// What the Virtual Bench's trace costs for commands of 515, 4,235 and 62,315 port writes: a repaint, a zoom step, a new command.
// The program as main builds it, the bench shown (the simulated port serves), each command clicked on
// the panel; the trace is fitted to its width, as after a command.
#include "bench_program.h"

#include "ui/virtual_bench/trace_pane.h"

#include "ui/virtual_bench/trace_view.h"

#include <QApplication>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

namespace
{

BenchProgram *g_program = nullptr;

// The command of `writes` port writes, made and shown in the trace.
TraceView &traceOf(benchmark::State &state)
{
    const int writes = int(state.range(0));
    if (writes == 515)
        g_program->command(16, false);
    else
        g_program->command(writes == 4235 ? 1 : 16, true);
    TraceView &view = *g_program->bench().trace->traceView;
    if (view.writeCount() != size_t(writes))
        state.SkipWithError("the trace does not hold the command");
    state.counters["writes"] = double(view.writeCount());
    return view;
}

void wheel(TraceView &view, int delta)
{
    const QPointF at(view.width() / 2.0, view.height() / 2.0);
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
}

// A repaint with nothing changed (another window moved over it, the bench resized).
void BM_TraceRepaint(benchmark::State &state)
{
    TraceView &view = traceOf(state);
    for (auto _ : state)
        view.repaint();
}
BENCHMARK(BM_TraceRepaint)->Arg(515)->Arg(4235)->Arg(62315)->Unit(benchmark::kMicrosecond);

// One wheel notch and the repaint it asks for, in and out by turns around the fitted view.
void BM_TraceZoomStep(benchmark::State &state)
{
    TraceView &view = traceOf(state);
    int step = 0;
    for (auto _ : state) {
        wheel(view, step++ % 2 ? -120 : 120);
        view.repaint();
    }
}
BENCHMARK(BM_TraceZoomStep)->Arg(515)->Arg(4235)->Arg(62315)->Unit(benchmark::kMicrosecond);

// Taking a new command of that size from the capture, and its first repaint.
void BM_TraceNewCommand(benchmark::State &state)
{
    TraceView &view = traceOf(state);
    const CommandCapture &capture = g_program->bench().capture();
    for (auto _ : state) {
        view.setCommand(capture.values(), capture.size(), capture.before(), capture.overflow(), true);
        view.repaint();
    }
}
BENCHMARK(BM_TraceNewCommand)->Arg(515)->Arg(4235)->Arg(62315)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication();
    BenchProgram program;
    g_program = &program;
    program.start();
    program.bench().showWithoutFocus();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
