// Opening the font designer (840 cells and Form_Load) and reading a whole font file.
#include "process_memory.h"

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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

// In a process of its own (this program run with --read-font-file PATH): reads the file and prints
// how far the peak of resident memory rose above what was resident before.
int readFontFileAlone(const char *path)
{
    const long before = statusKiB("VmRSS:");
    std::string bits = blankFontBits();
    const bool ok = readFontFile(path, bits).ok;
    std::printf("%ld %d\n", statusKiB("VmHWM:") - before, ok ? 1 : 0);
    return 0;
}

// A 1 GiB file that is one line (a sparse run of NUL bytes after a header): the reader keeps
// only the start of each line, so its memory stays where it was. Each read runs in a process of its
// own, started for it, so no earlier benchmark's peak hides the read's.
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
    const QByteArray path = QFile::encodeName(name);
    long growth = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::execl("/proc/self/exe", "bench_fonts", "--read-font-file", path.constData(),
                    static_cast<char *>(nullptr));
            std::_Exit(127);
        }
        ::close(fds[1]);
        char out[64] = {};
        const ssize_t n = ::read(fds[0], out, sizeof out - 1);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        long kib = 0;
        int ok = 0;
        if (n <= 0 || std::sscanf(out, "%ld %d", &kib, &ok) != 2 || !ok) {
            state.SkipWithError("the reading process failed");
            return;
        }
        growth = std::max(growth, kib);
    }
    state.counters["peak_rss_growth_kib"] = double(growth);
    state.SetBytesProcessed(int64_t(state.iterations()) << 30);
}
BENCHMARK(BM_ReadGigabyteLine)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read-font-file") == 0)
        return readFontFileAlone(argv[2]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
