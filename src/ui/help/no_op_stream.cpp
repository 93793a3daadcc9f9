// The test stream loop: pump events, then one No-Op write if the stream is on; sleep when off.
#include "ui/help/no_op_stream.h"

#include "core/bus/bus.h"
#include "core/commands/test_stream.h"
#include "ui/common/forms.h"
#include "ui/help/connection_help.h"

#include <QPointer>

#include <memory>

namespace
{
// The open help window, if any; the loop that opened it owns it.
QPointer<Test_Help> g_help;
} // namespace

void RunTestStream(Bus &bus, QWidget *panel)
{
    if (g_help) {
        // The outer loop keeps streaming; this click only brings its window forward.
        g_help->show();
        g_help->raise();
        g_help->activateWindow();
        return;
    }
    if (Forms::ending())
        return;

    // The blink poll waits while this loop holds the thread.
    const Forms::BusyScope busy;
    auto help = std::make_unique<Test_Help>(bus.state());
    g_help = help.get();
    help->show();
    if (panel) {
        // Centred frame on frame, once the window has its frame.
        const QRect frame = help->frameGeometry();
        help->move(panel->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    help->raise();
    help->activateWindow();

    BusState &state = bus.state();
    state.TestStreamOn = false; // a new window always opens stopped
    bool idle = false; // the first pass never waits, so a wrong window count ends the loop at once
    for (;;) {
        // Every user action, panel command and modal window runs in here; with the stream off
        // the pump sleeps until the next event instead of spinning.
        const int open =
            Forms::pumpEvents(idle ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
        if (Forms::ending() || open != 2)
            break;
        idle = !state.TestStreamOn;
        if (!idle)
            WriteTestStreamNoOp(bus);
    }
    state.TestStreamOn = false;
    // A nested pump does not run deferred deletes, so the window is destroyed here.
    help.reset();
}
