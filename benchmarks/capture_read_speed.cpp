// Reading a 30 M-sample sigrok session: the session reader beside sigrok-cli on the same file, in the same run.
// Usage: capture_read_speed [samples] [folder]   (default 30000000; the folder: $TMPDIR, else /tmp)
// The session is made here as sigrok writes one (deflated chunks of 4 MiB, one byte a sample, eight
// channels): an SPI chain at 24 MHz with a 1 MHz clock, 48-bit frames, and pauses between them.
// Then, best of three each: openCapture and read() to the end (every change counted), and sigrok-cli
// run as a process on the same file: `-O vcd` to /dev/null, the conversion that finds the same
// changes (and writes them), and `-O null`, which inflates the chunks and discards the samples
// unread. Prints the times and ratios; exits 1 when the reader is less than 5x faster than the
// conversion. Against -O null no reader can be 5x faster: both are the time libzip takes to
// inflate the chunks, which any reader of the file needs.
#include "core/replay/capture_open.h"
#include "process_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace
{

// The samples: bit 0 clock, bit 1 chip select (low in a frame), bit 2 data; 24 samples a clock
// period; a frame of 48 bits, then a pause of 2,000 samples.
std::vector<uint8_t> spiSamples(size_t count)
{
    std::vector<uint8_t> s(count);
    uint32_t bits = 0x9e3779b9u;
    size_t i = 0;
    while (i < count) {
        for (int bit = 0; bit < 48 && i < count; ++bit) {
            bits = bits * 1664525u + 1013904223u;
            const uint8_t din = (bits >> 28) & 1 ? 4 : 0;
            for (int k = 0; k < 24 && i < count; ++k, ++i)
                s[i] = uint8_t(din | (k >= 12 ? 1 : 0));
        }
        for (int k = 0; k < 2000 && i < count; ++k, ++i)
            s[i] = 2;
    }
    return s;
}

bool writeSession(const std::string &path, const std::vector<uint8_t> &samples)
{
    int error = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    static const char version[] = "2";
    static const std::string metadata = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
                                        "total probes=8\nsamplerate=24 MHz\ntotal analog=0\nprobe1=SPI_CLK\n"
                                        "probe2=SPI_CS\nprobe3=SPI_DIN\nprobe4=I2C_SCL\nprobe5=I2C_SDA\nunitsize=1\n";
    auto add = [&](const std::string &name, const void *data, size_t size) {
        zip_source_t *s = zip_source_buffer(z, data, size, 0);
        return s && zip_file_add(z, name.c_str(), s, 0) >= 0;
    };
    bool ok = add("version", version, 1) && add("metadata", metadata.data(), metadata.size());
    const size_t chunk = size_t(4) << 20;
    for (size_t at = 0, n = 1; ok && at < samples.size(); at += chunk, ++n)
        ok = add("logic-1-" + std::to_string(n), samples.data() + at, std::min(chunk, samples.size() - at));
    if (!ok) {
        zip_discard(z);
        return false;
    }
    return zip_close(z) == 0;
}

// Seconds to open and read the session to its end; the changes read.
double readSeconds(const std::string &path, uint64_t *changes)
{
    const double start = wallSeconds();
    CaptureOpening o = openCapture(CaptureSource::file(path));
    if (!o) {
        std::fprintf(stderr, "cannot read the session: %s\n", o.problem.reason.c_str());
        std::exit(2);
    }
    std::vector<LevelChange> block(4096);
    uint64_t n = 0;
    for (size_t got; (got = o.reader->read(block)) > 0;)
        n += got;
    if (o.reader->problem()) {
        std::fprintf(stderr, "the session stopped: %s\n", o.reader->problem()->reason.c_str());
        std::exit(2);
    }
    *changes = n;
    return wallSeconds() - start;
}

// Seconds sigrok-cli takes to read the session into `format`, its output to /dev/null; negative if
// it failed.
double sigrokSeconds(const std::string &path, const char *format)
{
    const double start = wallSeconds();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execlp("sigrok-cli", "sigrok-cli", "-i", path.c_str(), "-O", format, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return wallSeconds() - start;
}

} // namespace

int main(int argc, char **argv)
{
    const size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 30'000'000;
    const char *tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 2 ? argv[2] : tmp && *tmp ? tmp : "/tmp";
    const std::string path = folder + "/capture_read_speed_" + std::to_string(getpid()) + ".sr";
    if (!writeSession(path, spiSamples(count))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 2;
    }
    double ours = 1e9, vcd = 1e9, null = 1e9;
    uint64_t changes = 0;
    for (int run = 0; run < 3; ++run) {
        ours = std::min(ours, readSeconds(path, &changes));
        const double v = sigrokSeconds(path, "vcd"), n = sigrokSeconds(path, "null");
        if (v < 0 || n < 0) {
            std::fprintf(stderr, "sigrok-cli -i %s failed\n", path.c_str());
            unlink(path.c_str());
            return 2;
        }
        vcd = std::min(vcd, v);
        null = std::min(null, n);
    }
    unlink(path.c_str());
    std::printf("A %zu-sample session (24 MHz, 8 channels, deflated 4 MiB chunks), best of 3:\n", count);
    std::printf("  session reader (openCapture, read to the end): %8.3f s, %llu changes, %.0f M samples/s\n", ours,
                static_cast<unsigned long long>(changes), double(count) / ours / 1e6);
    std::printf("  sigrok-cli -i FILE -O vcd >/dev/null:         %8.3f s   reader %.1fx faster (needed: 5x)\n", vcd,
                vcd / ours);
    std::printf("  sigrok-cli -i FILE -O null:                   %8.3f s   reader %.1fx (inflating alone)\n", null,
                null / ours);
    return vcd / ours >= 5 ? 0 : 1;
}
