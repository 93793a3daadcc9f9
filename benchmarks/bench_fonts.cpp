// Opening the font designer (840 cells and Form_Load) and reading a whole font file.
#include "core/bus/bus_state.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"
#include "ui/common/ui_fonts.h"
#include "ui/fonts/soft_fonts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{

std::string patternBits()
{
    std::string bits(FontLayout::PixelCount, '0');
    for (int i = 0; i < FontLayout::PixelCount; i += 3)
        bits[size_t(i)] = '1';
    return bits;
}

// Build, load, show and paint a designer, then close and destroy it, as one opening does.
void BM_OpenDesigner(benchmark::State &state)
{
    BusState bus;
    loadBusDefaults(bus);
    bus.FontBits = patternBits();
    for (auto _ : state) {
        SoftFonts designer(bus);
        designer.show();
        benchmark::DoNotOptimize(designer.grab());
        designer.close();
    }
}
BENCHMARK(BM_OpenDesigner)->Unit(benchmark::kMillisecond);

// The load routine alone, as the file reader runs it after a read.
void BM_FormLoad(benchmark::State &state)
{
    BusState bus;
    loadBusDefaults(bus);
    bus.FontBits = patternBits();
    SoftFonts designer(bus);
    for (auto _ : state)
        designer.Form_Load();
}
BENCHMARK(BM_FormLoad)->Unit(benchmark::kMicrosecond);

// Opening, reading and applying a 2078-byte file written by the writer.
void BM_ReadFontFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("KLD7140-1_fonts.txt").toStdString();
    if (!writeFontFile(path, patternBits()).ok) {
        state.SkipWithError("cannot write the font file");
        return;
    }
    std::string bits = blankFontBits();
    for (auto _ : state) {
        const FontFileResult result = readFontFile(path, bits);
        benchmark::DoNotOptimize(result.ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2078);
}
BENCHMARK(BM_ReadFontFile)->Unit(benchmark::kMicrosecond);

// The reader's rules alone on the same 2078 bytes in memory.
void BM_ApplyFontText(benchmark::State &state)
{
    const std::string text = fontFileText(patternBits());
    std::string bits = blankFontBits();
    for (auto _ : state) {
        applyFontFileText(text, bits);
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ApplyFontText)->Unit(benchmark::kMicrosecond);

// A 1 GiB file that is one line (a sparse run of NUL bytes after a header): the reader keeps
// only the start of each line, so the process's peak memory stays where it was.
void BM_ReadGigabyteLine(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = QDir(dir.path()).filePath("KLD7140-1_fonts.txt");
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write("Font 3 \r\nData 01111111") < 0
            || !file.resize(qint64(1) << 30)) {
            state.SkipWithError("cannot make the sparse file");
            return;
        }
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    std::string bits = blankFontBits();
    for (auto _ : state)
        benchmark::DoNotOptimize(readFontFile(name.toStdString(), bits).ok);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["peak_rss_growth_kib"] = double(after.ru_maxrss - before.ru_maxrss);
    state.SetBytesProcessed(int64_t(state.iterations()) << 30);
}
BENCHMARK(BM_ReadGigabyteLine)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
