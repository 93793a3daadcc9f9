// The Virtual Bench's suites in one executable: the window and the logic under it, and the GPIO lines editor in the hardware chooser.
#include <QApplication>

int runVirtualBenchTests(int argc, char **argv);
int runGpioLinesEditorTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return runVirtualBenchTests(argc, argv) + runGpioLinesEditorTests(argc, argv);
}
