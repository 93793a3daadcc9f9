// Process entry: the display checks, the application, then one run of the window program over the real backends.
#include "app/program_windows.h"
#include "app/window_program.h"
#include "core/choices/saved_choices.h"
#include "core/ports/backend_list.h"

#include "ui/common/process_setup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    setUpProcess();
    if (!displayAvailable()) {
        std::fputs(noDisplayMessage().c_str(), stderr);
        return 1;
    }
    // The program reads no options, and Qt's own (-reverse, -style, -platform...) are not obeyed
    // either: Qt is given the program's name alone.
    char fallbackName[] = "kld-testbench";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    // A display that is named but cannot be opened ends the program here, plainly told.
    DisplayOpenGuard displayGuard;
    QApplication app(qtArgc, qtArgv);
    displayGuard.finish();
    setUpApplication();

    // The port access tries the real backends over the real system calls.
    return runWindowProgram(standardPortBackends(realPortSystems()), SavedChoices::defaultPath());
}
