// The Virtual Bench's suite: the window and the logic under it.
#include <QApplication>

int runVirtualBenchTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return runVirtualBenchTests(argc, argv);
}
