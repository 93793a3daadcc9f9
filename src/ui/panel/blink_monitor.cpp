// Main and the blink-phase display.
#include "ui/panel/blink_monitor.h"

#include "core/board/virtual_board_link.h"
#include "core/bus/bus_state.h"
#include "core/bus/dlportio.h"
#include "ui/common/process_setup.h"
#include "ui/common/ui_fonts.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <cstdio>

void SetUpApplication()
{
    // No display name: X11 and Wayland would append it to every window's caption.
    QApplication::setApplicationName("kld-testbench");
    registerFontSubstitutes();
    // The panel decides when the program ends (its close, Exit, or no window left).
    QApplication::setQuitOnLastWindowClosed(true);
}

int Main(int argc, char **argv)
{
    setUpProcess();
    if (!displayAvailable()) {
        std::fputs(NoDisplayMessage, stderr);
        return 1;
    }
    // The program reads no options, and Qt's own (-reverse, -style, -platform...) are not obeyed
    // either: Qt is given the program's name alone.
    char fallbackName[] = "kld-testbench";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);
    SetUpApplication();
    // Every port write, real or simulated, feeds the virtual chips; the simulated port reads BLINK
    // from them.
    VirtualBoardLink boardLink(virtualBoard());
    FormMain panel;
    VirtualBench *bench = attachVirtualBench(&panel);
    panel.show();
    bench->showIfNoRealPort();
    return QApplication::exec();
}

VirtualBench *attachVirtualBench(QWidget *panel)
{
    // The bench belongs to the panel and goes with it; F2 anywhere in the program shows or hides it.
    auto *bench = new VirtualBench(virtualBoard(), panel);
    // Where the bench cannot help covering the panel, these stay in sight.
    if (auto *form = qobject_cast<FormMain *>(panel))
        bench->keepUncovered({form->cmdExit, form->fraBlink});
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), panel);
    f2->setContext(Qt::ApplicationShortcut);
    QObject::connect(f2, &QShortcut::activated, bench, &VirtualBench::toggle);
    return bench;
}

void ShowBlinkPhase(QLabel *label)
{
    const BusState &bus = busState();
    const bool high = DlPortReadPortUshort(bus.PortAddress + 1) & bus.BlinkMask;
    const QString text = high ? QStringLiteral("High - Phase 0") : QStringLiteral("Low - Phase 1");
    // Rewriting an unchanged label would only cost repaints; the visible result is the same.
    if (label->text() == text)
        return;
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, high ? QColor(255, 0, 0) : QColor(0, 255, 0));
    label->setPalette(palette);
}
