// Peak memory of the VCD reader on a 2 GB capture streamed from a pipe, made on the fly (never stored).
// Usage: capture_pipe_memory [gigabytes]   (default 2)
// A child process writes the VCD into a pipe: six 1-bit lines in a scope, as a logic analyser
// would record an SPI chain and an I²C bus, a timestamp and one to three changes at a time, some
// on the timestamp's line as sigrok-cli writes them. This process reads the pipe through
// openCapture to its end. Its peak resident memory (VmHWM, reset just before) less its resident
// memory before opening is the growth; prints it with the throughput, and exits 1 above 16 MiB.
#include "core/replay/capture_open.h"
#include "process_clock.h"
#include "process_memory.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

bool writeAll(int fd, const char *data, size_t size)
{
    while (size) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The child's work: the VCD text, `bytes` of it at least, into `fd`, in blocks of 1 MiB.
void writeVcd(int fd, uint64_t bytes)
{
    std::string header = "$date generated $end\n$version capture_pipe_memory $end\n$timescale 1 ns $end\n"
                         "$scope module board $end\n";
    for (const char *line : {"a SPI_CLK", "b SPI_CS", "c SPI_DIN", "d I2C_SCL", "e I2C_SDA", "f BLINK"})
        header += std::string("$var wire 1 ") + line + " $end\n";
    header += "$upscope $end\n$enddefinitions $end\n#0 $dumpvars 0a 1b 0c 1d 1e 1f $end\n";
    if (!writeAll(fd, header.data(), header.size()))
        return;
    std::vector<char> block(size_t(1) << 20);
    uint64_t written = header.size(), time = 0, step = 0;
    bool clk = false, din = false;
    while (written < bytes) {
        size_t n = 0;
        while (n + 64 < block.size()) {
            time += 21 + step % 5;
            block[n++] = '#';
            n = size_t(std::to_chars(block.data() + n, block.data() + block.size(), time).ptr - block.data());
            block[n++] = step % 3 ? '\n' : ' ';
            clk = !clk;
            block[n++] = clk ? '1' : '0';
            block[n++] = 'a';
            if (!clk && step % 7 < 3) {
                din = !din;
                block[n++] = ' ';
                block[n++] = din ? '1' : '0';
                block[n++] = 'c';
            }
            if (step % 97 == 0) {
                block[n++] = '\n';
                block[n++] = step % 2 ? 'z' : '0';
                block[n++] = 'e';
            }
            block[n++] = '\n';
            ++step;
        }
        if (!writeAll(fd, block.data(), n))
            return;
        written += n;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const double gigabytes = argc > 1 ? std::strtod(argv[1], nullptr) : 2.0;
    const uint64_t bytes = uint64_t(gigabytes * 1e9);
    int fds[2];
    if (::pipe(fds) != 0)
        return 2;
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        writeVcd(fds[1], bytes);
        _exit(0);
    }
    ::close(fds[1]);

    const long before = statusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from now
    const double start = wallSeconds();
    CaptureOpening o = openCapture(CaptureSource::descriptor(fds[0]), "-");
    if (!o) {
        std::fprintf(stderr, "cannot read the VCD: %s\n", o.problem.reason.c_str());
        return 2;
    }
    std::vector<LevelChange> block(4096);
    uint64_t changes = 0;
    for (size_t got; (got = o.reader->read(block)) > 0;)
        changes += got;
    const double seconds = wallSeconds() - start;
    const long peak = statusKiB("VmHWM:");
    ::close(fds[0]);
    waitpid(child, nullptr, 0);
    if (o.reader->problem()) {
        std::fprintf(stderr, "the VCD stopped: %s\n", o.reader->problem()->reason.c_str());
        return 2;
    }
    const double growthMiB = double(peak - before) / 1024.0;
    std::printf("A %.1f GB VCD through a pipe: %llu changes in %.2f s (%.0f MB/s, with the writer's own cost)\n",
                gigabytes, static_cast<unsigned long long>(changes), seconds, double(bytes) / seconds / 1e6);
    std::printf("  resident before %.1f MiB, peak while reading %.1f MiB: growth %.1f MiB (allowed: 16 MiB)\n",
                double(before) / 1024.0, double(peak) / 1024.0, growthMiB);
    return growthMiB <= 16.0 ? 0 : 1;
}
