// Main and the blink-phase display.
#include "ui/panel/blink_monitor.h"

#include "core/board/virtual_board_link.h"
#include "core/bus/bus_state.h"
#include "core/bus/dlportio.h"
#include "core/ports/backend_list.h"
#include "core/ports/port_access.h"
#include "ui/common/ui_fonts.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/port_selection_store.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>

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
    QApplication app(argc, argv);
    SetUpApplication();
    PortAccess access(standardPortBackends());
    setPortAccess(&access);
    // The hardware the user chose for LPT1 and LPT2 in an earlier run, if any.
    restorePortSelections(access);
    // Every port write, real or simulated, feeds the virtual chips; the simulated port reads BLINK
    // from them.
    VirtualBoardLink boardLink(virtualBoard(), access);
    FormMain panel;
    VirtualBench *bench = attachVirtualBench(&panel, access);
    panel.show();
    bench->showIfNoRealPort();
    const int result = QApplication::exec();
    setPortAccess(nullptr);
    return result;
}

VirtualBench *attachVirtualBench(QWidget *panel, PortAccess &access)
{
    // The bench belongs to the panel and goes with it; F2 anywhere in the program shows or hides it.
    auto *bench = new VirtualBench(virtualBoard(), access, panel);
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
