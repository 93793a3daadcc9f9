// Start-to-exit time and peak memory of kld-testbench-cli: a single write on the simulated port, and
// a font upload to 16 chained chips, each run as its own process, as a shell script runs it.
// Usage: cli_startup [runs]   — prints the medians, with /bin/true's for the machine's own cost of a
// process. Compare with `startup`, the window's time from process start to its panel's first paint.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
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

struct Run {
    double ms;
    long kib;
};

// Runs the program with `args`, its output to /dev/null, in a folder of its own; the time from
// fork to the end of waiting, and the child's peak resident memory.
Run runOnce(const std::vector<std::string> &args, const std::string &home, const char *program = KLD_CLI_PROGRAM)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const double start = monotonicMs();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // No display and no settings of the user's: what a script over SSH has.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (chdir(home.c_str()) != 0)
            std::_Exit(126);
        execv(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double end = monotonicMs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", KLD_CLI_PROGRAM,
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        std::exit(1);
    }
    return {end - start, usage.ru_maxrss};
}

void measure(const char *what, const std::vector<std::string> &args, int runs, const std::string &home,
             const char *program = KLD_CLI_PROGRAM)
{
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i)
        results.push_back(runOnce(args, home, program));
    std::sort(results.begin(), results.end(), [](const Run &a, const Run &b) { return a.ms < b.ms; });
    long maxKib = 0;
    for (const Run &r : results)
        maxKib = std::max(maxKib, r.kib);
    std::printf("%-44s median %6.2f ms, fastest %6.2f ms, slowest %6.2f ms, peak memory %5.1f MiB (%d runs)\n", what,
                results[results.size() / 2].ms, results.front().ms, results.back().ms, double(maxKib) / 1024.0, runs);
}

// A font file with a pattern, as the window's designer writes it: 24 blocks of seven lines.
void writeFontFile(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::exit(1);
    for (int font = 0; font < 24; ++font) {
        std::fprintf(f, "Font %d \r\n", font);
        for (int column = 0; column < 5; ++column)
            std::fprintf(f, "Data 0%s\r\n", (font + column) % 2 ? "1010101" : "0101010");
        std::fprintf(f, "\r\n");
    }
    std::fclose(f);
}
} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    char folder[] = "/tmp/kld-cli-startup-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string home = folder;
    writeFontFile(home + "/KLD7140-1_fonts.txt");
    // One warm-up run, so the first measured run does not pay for the files' first reading.
    runOnce({"--simulate", "write", "0x20", "0x53"}, home);
    measure("write 0x20 0x53 (simulated port)", {"--simulate", "write", "0x20", "0x53"}, runs, home);
    measure("upload, 16 chained chips (simulated port)", {"--simulate", "--drivers", "16", "--global", "upload"}, runs,
            home);
    measure("upload, 16 I2C chips (simulated port)", {"--simulate", "--i2c", "--drivers", "16", "--global", "upload"},
            runs, home);
    measure("--version (start and end alone)", {"--version"}, runs, home);
    // What starting any process costs on this machine now.
    measure("/bin/true, for comparison", {}, runs, home, "/bin/true");
    std::remove((home + "/KLD7140-1_fonts.txt").c_str());
    rmdir(folder);
    return 0;
}
