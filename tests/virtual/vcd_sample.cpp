// Writes a VCD of two register writes (driver 2 of a two-chip SPI chain, then I2C driver 2) for
// the logic-analyser decoder check. Usage: vcd_sample FILE
#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/bus/bus_state.h"
#include "core/bus/write_driver_register.h"
#include "core/capture/vcd_writer.h"
#include "core/ports/port_access.h"
#include "support/port_recorder.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    useSimulatedPort();
    loadBusDefaults();
    BusState &bus = busState();
    bus.SpiDriverCount = 2;
    bus.I2cDriverCount = 2;
    VirtualBoard board;
    VirtualBoardLink link(board, currentPortAccess());
    board.startRecording();
    bus.SpiSelected = true;
    WriteDriverRegister("00100000", "01010011", 2, false);
    bus.SpiSelected = false;
    WriteDriverRegister("00100000", "01010011", 2, false);
    board.stopRecording();
    std::string error;
    if (!saveVcd(argv[1], board.trace(), {}, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
