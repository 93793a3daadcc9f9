// The command line as it runs, its hardware an emulated USB adapter through the real libftdi, recording, for the tests that end it with a signal.
//
// Usage: signalled_cli SCENARIO RECORDING
//   SCENARIO   stream: the test stream running; script: a script read from standard input, waiting
//              for its next line after the first ran; stall: the stream running when the adapter
//              stalls, so the signal comes while a write waits for the adapter to answer.
//   RECORDING  the file --record writes.
// Runs the program's own run (the signal handling of kld-testbench-cli, its options, its bus
// destroyed at the end as main does it) with --hardware usb-bitbang:FT1ABC/A. Prints "ready" on
// standard output once the scenario runs, and after the program has let everything go, one line
// of what the adapter and the port saw:
//   "claimed=0 driver=1 refusals=0 writes=N after-end=M pins=0x12"
// where after-end counts the port writes made once the stop was requested (the rest of the
// register write under way, at most). Its exit status is the program's. Status 77: the USB
// emulation cannot run here.
#include "cli/cli_program.h"
#include "cli/descriptor_io.h"
#include "cli/stop_signals.h"
#include "core/bus/bus.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/emulated_usb_adapter.h"

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// One stream pass, and the script's line: a register write to one chained chip.
constexpr int WritesPerRegisterWrite = 35;

// Counts the port writes, and those made once a stop was requested.
class StopWatch final : public PortTap
{
public:
    StopWatch(const StopRequest &stop, std::function<void(int)> afterWrites)
        : m_stop(stop), m_afterWrites(std::move(afterWrites))
    {
    }
    void portWritten(int32_t, std::span<const uint8_t> values) override
    {
        if (m_stop.requested())
            m_afterStop += int(values.size());
        m_writes += int(values.size());
        m_afterWrites(m_writes);
    }
    int writes() const { return m_writes; }
    int afterStop() const { return m_afterStop; }

private:
    StopRequest m_stop;
    std::function<void(int)> m_afterWrites;
    int m_writes = 0;
    int m_afterStop = 0;
};

void tellReady()
{
    std::puts("ready");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    runWithUmockdevPreload(argv);
    if (argc != 3) {
        std::fputs("usage: signalled_cli stream|script|stall RECORDING\n", stderr);
        return 2;
    }
    const std::string scenario = argv[1];
    if (scenario != "stream" && scenario != "script" && scenario != "stall") {
        std::fprintf(stderr, "signalled_cli: no scenario \"%s\"\n", scenario.c_str());
        return 2;
    }
    const StopRequest stop = catchStops();
    EmulatedUsbBus usbBus;
    if (!usbBus.unusableReason().empty()) {
        std::fprintf(stderr, "signalled_cli: %s\n", usbBus.unusableReason().c_str());
        return 77;
    }
    EmulatedUsbAdapter usb(usbBus, EmulatedUsbAdapter::Chip::Ft232H, "FT1ABC");
    usb.plugIn();

    bool told = false;
    StopWatch watch(stop, [&](int writes) { // outlives the bus it taps
        if (told)
            return;
        if (scenario == "script" && writes >= WritesPerRegisterWrite) {
            told = true; // the first line ran; the program now waits for the next
            tellReady();
        } else if (scenario != "script" && writes >= 20 * WritesPerRegisterWrite) {
            told = true;
            if (scenario == "stall")
                usb.stall(); // the stream's next write waits for an answer that never comes
            tellReady();
        }
    });
    std::vector<std::string> args{"--hardware", std::string(UsbBitBangFactory::Id) + ":FT1ABC/A", "--record", argv[2]};
    if (scenario == "script")
        args.insert(args.end(), {"run", "-"});
    else
        args.insert(args.end(), {"stream", "--seconds", "86400"});

    DescriptorOutput results(STDOUT_FILENO, stop);
    std::ostream out(&results);
    int status = 0;
    {
        PortBackendFactories backends;
        backends.push_back(
            std::make_unique<UsbBitBangFactory>(libftdiDriver(), UsbBitBangSettings{"/sys/bus/usb/devices"}));
        Bus bus(std::move(backends));
        bus.access().addTap(&watch);
        status = runCli(args, bus, {out, std::cerr, false}, STDIN_FILENO, stop);
        bus.access().removeTap(&watch);
    } // the bus gone, and with it the adapter's backend: the hardware is given back
    out.flush();
    std::printf("claimed=%d driver=%d refusals=%zu writes=%d after-end=%d pins=0x%02X\n", int(usb.claimed()),
                int(usb.serialDriverBound()), usb.refusals().size(), watch.writes(), watch.afterStop(),
                unsigned(usb.pins()));
    for (const std::string &refusal : usb.refusals())
        std::fprintf(stderr, "signalled_cli: the adapter refused: %s\n", refusal.c_str());
    return exitStatusAfter(status);
}
