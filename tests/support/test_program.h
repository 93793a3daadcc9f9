// The program's windows for a test, put together as main does: the virtual board first, the windows on it.
#pragma once

#include "app/program_windows.h"
#include "support/virtual_board_fixture.h"

class Bus;
class SavedChoices;

// The windows refer to the board (a recording running when they close is stopped on it), so the
// board is made before them and goes after them; keeping both in one object keeps that order
// whatever a test declares around it. The bus, and `store` if given, must outlive it.
struct TestProgram {
    explicit TestProgram(Bus &bus, SavedChoices *store = nullptr, int chainLength = VirtualBoard::DefaultChainLength,
                         int busSize = VirtualBoard::DefaultBusSize)
        : board(bus, chainLength, busSize), windows(bus, board.board, store)
    {
    }

    VirtualBoardFixture board;
    ProgramWindows windows;
};
