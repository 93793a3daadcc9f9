// Replaying the bench's own recording of a 16-chip chain (600 `text` commands, made here with the
// command line) with kld-testbench-cli, side by side with sigrok-cli decoding SPI from the same file.
// Usage: replay_speed [runs]   — prints the file's size and changes, and the medians of each.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs `argv` with its standard output to /dev/null (and its standard error too unless `keepErr`);
// the time from fork to the end of waiting in ms. Ends the harness if it fails.
double runOnce(const std::vector<std::string> &args, const std::string &dir, bool keepErr = false)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const double start = monotonicMs();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (!keepErr)
            dup2(null, STDERR_FILENO);
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/.config").c_str(), 1);
        if (chdir(dir.c_str()) != 0)
            std::_Exit(126);
        execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double end = monotonicMs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", args[0].c_str(),
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        std::exit(1);
    }
    return end - start;
}

double median(const std::vector<std::string> &args, int runs, const std::string &dir)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(runOnce(args, dir));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Value changes in a VCD's body: the lines after $enddefinitions that are not timestamps.
long valueChanges(const std::string &path)
{
    std::ifstream in(path);
    long changes = 0;
    bool body = false;
    for (std::string line; std::getline(in, line);) {
        if (!body) {
            body = line.find("$enddefinitions") != std::string::npos;
            continue;
        }
        changes += !line.empty() && line[0] != '#';
    }
    return changes;
}
} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char folder[] = "/tmp/kld-replay-speed-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string dir = folder, cli = KLD_CLI_PROGRAM;
    const std::string script = dir + "/text600.txt", recording = dir + "/chain16.vcd";
    {
        // Each of the 16 chips in turn, four characters each time.
        std::ofstream out(script);
        for (int i = 0; i < 600; ++i) {
            out << "--driver " << (i % 16 + 1) << " text ";
            for (int k = 0; k < 4; ++k)
                out << char('A' + (i * 7 + k) % 26);
            out << '\n';
        }
    }
    const std::vector<std::string> make{cli,        "--simulate", "--spi", "--drivers", "16",
                                        "--record", recording,    "run",   script};
    std::printf("recording: %s\n",
                (cli + " --simulate --spi --drivers 16 --record chain16.vcd run text600.txt").c_str());
    runOnce(make, dir, true);
    struct stat info = {};
    stat(recording.c_str(), &info);
    std::printf("  %.1f MB, %ld value changes\n", double(info.st_size) / 1e6, valueChanges(recording));

    const std::vector<std::string> replayWrites{cli, "replay", recording};
    const std::vector<std::string> replayShow{cli, "replay", recording, "show"};
    const std::vector<std::string> sigrok{"sigrok-cli", "-i", recording, "-P",
                                          "spi:clk=SPI_CLK:mosi=SPI_DIN:cs=SPI_CS"};
    const double writes = median(replayWrites, runs, dir);
    const double show = median(replayShow, runs, dir);
    const double decoded = median(sigrok, std::max(1, runs / 2), dir);
    std::printf("kld-testbench-cli replay chain16.vcd (2,400 writes printed)   median %8.1f ms\n", writes);
    std::printf("kld-testbench-cli replay chain16.vcd show (the displays)      median %8.1f ms\n", show);
    std::printf("sigrok-cli -i chain16.vcd -P spi:clk=SPI_CLK:mosi=SPI_DIN:cs=SPI_CS median %8.1f ms\n", decoded);
    std::printf("replay is %.0fx (writes printed) and %.0fx (displays) as fast as sigrok-cli's SPI decode "
                "(30x asked)\n",
                decoded / writes, decoded / show);
    std::remove(script.c_str());
    std::remove(recording.c_str());
    rmdir(dir.c_str());
    return 0;
}
