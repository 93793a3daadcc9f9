// The replay's suites in one executable: the channel mapping, the capture's time, the replay into the chips.
#include <QCoreApplication>

int runChannelMappingTests(int argc, char **argv);
int runReplayTimeTests(int argc, char **argv);
int runCaptureReplayTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runChannelMappingTests(argc, argv) + runReplayTimeTests(argc, argv) + runCaptureReplayTests(argc, argv);
}
