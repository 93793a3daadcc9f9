// How soon kld-testbench-cli replay prints a write that arrives on a pipe: a VCD written into its
// standard input a frame at a time, as an analyser's program streams one, the pipe idle between.
// Usage: replay_live [frames]   — prints the median, 90th percentile and longest delay from a frame's
// last byte written to its write's line read back.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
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

// The bench's SPI lines (clock !, LOAD ", DIN #) for one frame of one 16-bit word starting at `t`
// microseconds, 1 us a step; returns the text and moves `t` past the frame.
std::string frame(uint16_t word, long &t)
{
    std::string text;
    auto at = [&](const std::string &changes) { text += "#" + std::to_string(t++) + "\n" + changes; };
    at("0\"\n");
    int din = -1;
    for (int i = 15; i >= 0; --i) {
        const int bit = (word >> i) & 1;
        at(std::string("0!\n") + (bit != din ? std::to_string(bit) + "#\n" : ""));
        din = bit;
        at("1!\n");
    }
    at("0!\n");
    at("1\"\n"); // LOAD rises: the chip takes the word now
    return text;
}

bool writeAll(int fd, const std::string &text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR)
            return false;
        done += n > 0 ? size_t(n) : 0;
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY); // the summary is not measured
        dup2(null, STDERR_FILENO);
        close(in[1]);
        close(out[0]);
        const char *args[] = {KLD_CLI_PROGRAM, "--drivers", "1", "replay", "-", nullptr};
        execv(args[0], const_cast<char **>(args));
        std::_Exit(127);
    }
    close(in[0]);
    close(out[1]);
    writeAll(in[1], "$timescale 1 us $end\n$scope module bench $end\n$var wire 1 ! SPI_CLK $end\n"
                    "$var wire 1 \" SPI_CS $end\n$var wire 1 # SPI_DIN $end\n$upscope $end\n$enddefinitions $end\n"
                    "#0\n0!\n1\"\n0#\n");
    std::vector<double> delays;
    long t = 10;
    std::string pending;
    for (int k = 0; k < frames; ++k) {
        writeAll(in[1], frame(uint16_t(0x2000 | (0x41 + k % 26)), t));
        const double written = monotonicMs();
        // Its line, read back: a bound of 5 s on the wait, so a replay that holds it back is told.
        for (;;) {
            if (pending.find('\n') != std::string::npos) {
                pending.erase(0, pending.find('\n') + 1);
                break;
            }
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) {
                std::fprintf(stderr, "frame %d: no write printed within 5 s\n", k + 1);
                kill(pid, SIGKILL);
                return 1;
            }
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                return 1;
            pending.append(buffer, size_t(n));
        }
        delays.push_back(monotonicMs() - written);
        // The pipe idle between frames, as between an analyser's bursts.
        timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
        t += 20'000;
    }
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::sort(delays.begin(), delays.end());
    std::printf("kld-testbench-cli replay -, %d frames piped in one at a time: a frame's write printed %.2f ms after "
                "its last byte (median), %.2f ms (90%%), %.2f ms at most (50 ms asked)\n",
                frames, delays[delays.size() / 2], delays[delays.size() * 9 / 10], delays.back());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
