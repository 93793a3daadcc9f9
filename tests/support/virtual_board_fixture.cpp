// Powering up and attaching a virtual board for one test.
#include "support/virtual_board_fixture.h"

#include "core/bus/bus.h"

VirtualBoardFixture::VirtualBoardFixture(Bus &bus, int chainLength, int busSize) : m_link(board, bus.access())
{
    board.setChainLength(chainLength);
    board.setBusSize(busSize);
    board.clock().set(0);
    board.powerUp();
}
