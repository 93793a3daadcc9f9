// Building the panel and the Virtual Bench and connecting them to the port access.
#include "app/program_windows.h"

#include "app/backend_editors.h"

#include "core/bus/bus.h"
#include "ui/common/ui_fonts.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/panel_address.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

void setUpApplication()
{
    // No display name: X11 and Wayland would append it to every window's caption.
    QApplication::setApplicationName("kld-testbench");
    registerFontSubstitutes();
    // The panel decides when the program ends (its close, Exit, or no window left).
    QApplication::setQuitOnLastWindowClosed(true);
}

ProgramWindows::ProgramWindows(Bus &bus, VirtualBoard &board, SavedChoices *store)
    : m_bus(bus), m_access(bus.access()), m_chooser(bus.chooser()), m_editors(standardBackendEditors())
{
    m_panel = std::make_unique<FormMain>(bus);
    // The bench belongs to the panel and goes with it.
    m_bench = new VirtualBench(board, bus, m_panel.get());
    m_bench->setHardwareChooser(&m_editors, store);
    // Where the bench cannot help covering the panel, these stay in sight.
    m_bench->keepUncovered({m_panel->cmdExit, m_panel->fraBlink});
    // F2 anywhere in the program shows or hides the bench.
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), m_panel.get());
    f2->setContext(Qt::ApplicationShortcut);
    QObject::connect(f2, &QShortcut::activated, m_bench, &VirtualBench::toggle);

    // The bench's trace holds the last command's writes.
    m_access.addTap(&m_bench->capture());
    // A port that is not served, or stops being served, is shown in the bench, and so is what a
    // serving port has new to tell (a chip that did not answer). The listeners run on the write
    // path, so the window opens once the current handler has returned.
    QPointer<VirtualBench> bench(m_bench);
    const auto showBench = [this, bench](const PortChoice &) {
        QMetaObject::invokeMethod(
            bench,
            [this, bench] {
                if (!bench)
                    return;
                bench->showWithoutFocus();
                bench->refresh(); // what changed, shown already open or not
                followBlink();
            },
            Qt::QueuedConnection);
    };
    m_failureListener = m_chooser.addFailureListener(showBench);
    m_noticeListener = m_access.addNoticeListener(showBench);
    // Picking LPT1 or LPT2 tries a failed or lost real port there again; the bench says how it went.
    QObject::connect(m_panel.get(), &FormMain::portOptionChosen, m_bench, [this](int address) {
        if (m_chooser.retryIfFailed(address))
            m_bench->refresh();
    });
    // The panel polls BLINK on its own timer only where the port has a BLINK input; the virtual
    // chips' BLINK it shows whenever the board changes, which is when that BLINK can (a port
    // option picked is such a change too).
    QObject::connect(m_bench, &VirtualBench::boardChanged, m_panel.get(), [this] { followBlink(); });
}

void ProgramWindows::followBlink()
{
    m_panel->pollBlink(); // the first read also chooses the port of an address not used yet
    const int32_t base = panelAddress(m_bus.state());
    const PortChoice *choice = m_chooser.choice(base);
    m_panel->setBlinkPolled(choice && choice->real() && m_chooser.backendFor(base).hasBlinkLine());
}

ProgramWindows::~ProgramWindows()
{
    m_chooser.removeFailureListener(m_failureListener);
    m_access.removeNoticeListener(m_noticeListener);
    m_access.removeTap(&m_bench->capture());
    m_panel.reset();
}

void ProgramWindows::show()
{
    m_panel->show();
    m_bench->showIfNoRealPort();
    followBlink();
}
