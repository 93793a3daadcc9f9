// The help windows' suites in one executable: the connections help with its test stream, and the instructions and About windows.
#include <QApplication>

int runConnectionHelpTests(int argc, char **argv);
int runInfoWindowTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return runConnectionHelpTests(argc, argv) + runInfoWindowTests(argc, argv);
}
