// The replay's suites in one executable: the capture readers (VCD, sigrok sessions, CSV, and captures from the programs that write them), the channel mapping, the capture's time, the replay into the chips.
#include <QCoreApplication>

#include <csignal>

int runVcdReaderTests(int argc, char **argv);
int runSessionReaderTests(int argc, char **argv);
int runCsvReaderTests(int argc, char **argv);
int runCaptureOpenTests(int argc, char **argv);
int runCaptureWritersTests(int argc, char **argv);
int runChannelMappingTests(int argc, char **argv);
int runReplayTimeTests(int argc, char **argv);
int runCaptureReplayTests(int argc, char **argv);
int runLaneSummaryTests(int argc, char **argv);
int runRememberedMappingsTests(int argc, char **argv);
int runCaptureLoadTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A test that stops reading a pipe early closes it under its writer.
    std::signal(SIGPIPE, SIG_IGN);
    return runVcdReaderTests(argc, argv) + runSessionReaderTests(argc, argv) + runCsvReaderTests(argc, argv)
           + runCaptureOpenTests(argc, argv) + runCaptureWritersTests(argc, argv) + runLaneSummaryTests(argc, argv)
           + runRememberedMappingsTests(argc, argv) + runChannelMappingTests(argc, argv)
           + runReplayTimeTests(argc, argv) + runCaptureReplayTests(argc, argv) + runCaptureLoadTests(argc, argv);
}
