// The window program as it runs, its LPT1 on an emulated USB adapter through the real libftdi, recording, for the tests that end it with a signal.
//
// Usage: signalled_program SCENARIO RECORDING CHOICES
//   SCENARIO   idle: a few register writes, then nothing; stream: the test stream running;
//              designer: the font designer open (modal) over the running stream; stall: the
//              stream running when the adapter stalls, so the signal comes while a write waits.
//   RECORDING  the file the Virtual Bench records into; CHOICES the saved choices' file.
// Prints "ready" on standard output once the scenario runs, and after the program has ended and
// let everything go, one line of what the adapter and the port saw:
//   "claimed=0 driver=1 refusals=0 writes=N after-end=0 pins=0x12"
// Its exit status is the window program's. Status 77: the USB emulation cannot run here.
#include "app/program_windows.h"
#include "app/window_program.h"
#include "core/bus/bus.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/emulated_usb_adapter.h"
#include "ui/common/forms.h"
#include "ui/help/connection_help.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/trace_pane.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Counts the port writes, and those made once the program was ending: there must be none.
class EndWatch final : public PortTap
{
public:
    EndWatch()
    {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { m_quitting = true; });
    }
    void portWritten(int32_t, std::span<const uint8_t> values) override
    {
        m_writes += int(values.size());
        if (m_quitting || Forms::ending())
            m_afterEnd += int(values.size());
    }
    int writes() const { return m_writes; }
    int afterEnd() const { return m_afterEnd; }

private:
    bool m_quitting = false;
    int m_writes = 0;
    int m_afterEnd = 0;
};

void tellReady()
{
    std::puts("ready");
    std::fflush(stdout);
}

Test_Help *helpWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *help = qobject_cast<Test_Help *>(w))
            return help;
    return nullptr;
}

// Opens the help window from the panel and starts its stream; `then` runs inside the stream's
// loop once the stream has written for a while.
void startStream(FormMain &panel, std::function<void()> then)
{
    QTimer::singleShot(0, &panel, [then] {
        Test_Help *help = helpWindow();
        if (!help) {
            std::fputs("signalled_program: the help window did not open\n", stderr);
            std::exit(3);
        }
        help->cmdStartTestNoOps->click();
        QTimer::singleShot(100, help, then);
    });
    panel.cmdTestStream->click(); // runs the stream's loop until the program ends
}

} // namespace

int main(int argc, char **argv)
{
    runWithUmockdevPreload(argv);
    if (argc != 4) {
        std::fputs("usage: signalled_program idle|stream|designer|stall RECORDING CHOICES\n", stderr);
        return 2;
    }
    const std::string scenario = argv[1];
    const QString recording = QString::fromLocal8Bit(argv[2]);
    QApplication app(argc, argv);
    setUpApplication();

    EmulatedUsbBus usbBus;
    if (!usbBus.unusableReason().empty()) {
        std::fprintf(stderr, "signalled_program: %s\n", usbBus.unusableReason().c_str());
        return 77;
    }
    EmulatedUsbAdapter usb(usbBus, EmulatedUsbAdapter::Chip::Ft232H, "FT1ABC");
    usb.plugIn();
    EndWatch watch; // outlives the bus it taps

    PortBackendFactories backends;
    backends.push_back(
        std::make_unique<UsbBitBangFactory>(libftdiDriver(), UsbBitBangSettings{"/sys/bus/usb/devices"}));
    const int status = runWindowProgram(std::move(backends), argv[3], [&](Bus &bus, ProgramWindows &windows) {
        bus.access().addTap(&watch);
        bus.chooser().select(Lpt1Base, {UsbBitBangFactory::Id, "FT1ABC/A", {}});
        if (!bus.chooser().choice(Lpt1Base)->real() || !windows.bench().trace->startRecording(recording)) {
            std::fputs("signalled_program: the adapter or the recording did not start\n", stderr);
            std::exit(3);
        }
        FormMain &panel = windows.panel();
        if (scenario == "idle") {
            QTimer::singleShot(0, &panel, [&bus] {
                for (int i = 0; i < 10; ++i)
                    bus.WriteDriverRegister("00100000", "01010011", 1, false);
                tellReady();
            });
        } else if (scenario == "stream") {
            QTimer::singleShot(0, &panel, [&panel] { startStream(panel, tellReady); });
        } else if (scenario == "designer") {
            QTimer::singleShot(0, &panel, [&panel] {
                startStream(panel, [&panel] {
                    QTimer::singleShot(100, tellReady); // runs inside the designer's own loop
                    panel.cmdSoftFonts->click();
                });
            });
        } else if (scenario == "stall") {
            QTimer::singleShot(0, &panel, [&panel, &usb] {
                startStream(panel, [&usb] {
                    usb.stall(); // the stream's next write waits for an answer that never comes
                    tellReady();
                });
            });
        } else {
            std::fprintf(stderr, "signalled_program: no scenario \"%s\"\n", scenario.c_str());
            std::exit(2);
        }
    });
    std::printf("claimed=%d driver=%d refusals=%zu writes=%d after-end=%d pins=0x%02X\n", int(usb.claimed()),
                int(usb.serialDriverBound()), usb.refusals().size(), watch.writes(), watch.afterEnd(),
                unsigned(usb.pins()));
    for (const std::string &refusal : usb.refusals())
        std::fprintf(stderr, "signalled_program: the adapter refused: %s\n", refusal.c_str());
    return status;
}
