// The hardware chooser's suites in one executable, on three screens of the sizes users have (offscreen): the dialog, and the GPIO lines and Linux buses editors in it.
#include <QApplication>
#include <QTemporaryFile>

int runHardwareDialogTests(int argc, char **argv);
int runGpioLinesEditorTests(int argc, char **argv);
int runLinuxBusesEditorTests(int argc, char **argv);

int main(int argc, char **argv)
{
    // Side by side: 1280×1024, 1366×768 and 1024×768, so a test can put the dialog on each.
    QTemporaryFile screens;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(R"({"screens": [
            {"name": "1280x1024", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96},
            {"name": "1366x768", "x": 1280, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96},
            {"name": "1024x768", "x": 2646, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    return runHardwareDialogTests(argc, argv) + runGpioLinesEditorTests(argc, argv)
           + runLinuxBusesEditorTests(argc, argv);
}
