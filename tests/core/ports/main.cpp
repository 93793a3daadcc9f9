// The port layer's suites in one executable: the contract every backend keeps, the backend list's order, the port access, each backend's own (the framed base with the Linux buses), and the saved choices.
#include <QCoreApplication>

int runBackendContractTests(int argc, char **argv);
int runBackendListTests(int argc, char **argv);
int runPortAccessTests(int argc, char **argv);
int runPpdevTests(int argc, char **argv);
int runDirectIoTests(int argc, char **argv);
int runUsbBitBangTests(int argc, char **argv);
int runGpioLinesTests(int argc, char **argv);
int runFramedBackendTests(int argc, char **argv);
int runLinuxBusTests(int argc, char **argv);
int runSavedChoiceTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBackendContractTests(argc, argv) + runBackendListTests(argc, argv) + runPortAccessTests(argc, argv)
           + runPpdevTests(argc, argv) + runDirectIoTests(argc, argv) + runUsbBitBangTests(argc, argv)
           + runGpioLinesTests(argc, argv) + runFramedBackendTests(argc, argv) + runLinuxBusTests(argc, argv)
           + runSavedChoiceTests(argc, argv);
}
