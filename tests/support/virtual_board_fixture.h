// Test oracle: a virtual board of its own, powered up and attached to the test's port access.
#pragma once

#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"

class Bus;

// While it lives, every port write through the port access of `bus` feeds the board and the
// simulated status register reads the board's BLINK line. The board starts powered up with the
// given chain length and bus size, the bench's line masks and its clock stopped at 0 (move it
// with advanceMs). On destruction the board is detached and the simulated BLINK floats high.
class VirtualBoardFixture
{
public:
    explicit VirtualBoardFixture(Bus &bus, int chainLength = VirtualBoard::DefaultChainLength,
                                 int busSize = VirtualBoard::DefaultBusSize);

    // Chain chip at `position` (1 = wired to the port) and bus chip `index` (slave 0x50 + index - 1).
    const LedChip &spiChip(int position) const { return board.chainChip(position); }
    const LedChip &i2cChip(int index) const { return board.busChip(index); }
    void advanceMs(int64_t ms) { board.clock().advance(ms * 1'000'000); }

    VirtualBoard board;

private:
    VirtualBoardLink m_link;
};
