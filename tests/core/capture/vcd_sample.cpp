// Records a VCD of two register writes half a second apart (driver 2 of a two-chip SPI chain, then
// I2C driver 2) through the recorder the Virtual Bench uses, for the logic-analyser decoder check.
// Usage: vcd_sample FILE
#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/capture/vcd_recorder.h"
#include "support/test_bus.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    TestBus bus;
    bus.state().SpiDriverCount = 2;
    bus.state().I2cDriverCount = 2;
    VirtualBoard board;
    VirtualBoardLink link(board, bus.access());
    VcdRecorder recorder;
    std::string error;
    if (!board.startRecording(recorder, argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // A pause like a user's before the first command, and one between the two: both are idle gaps
    // the file shortens.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bus.state().SpiSelected = true;
    bus.WriteDriverRegister("00100000", "01010011", 2, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bus.state().SpiSelected = false;
    bus.WriteDriverRegister("00100000", "01010011", 2, false);
    board.stopRecording();
    if (!recorder.finish(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
