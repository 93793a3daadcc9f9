// Powering up and attaching a virtual board for one test.
#include "support/virtual_board_fixture.h"

#include "support/test_ports.h"

VirtualBoardFixture::VirtualBoardFixture(int chainLength, int busSize) : m_link(board, currentPortAccess())
{
    board.setChainLength(chainLength);
    board.setBusSize(busSize);
    board.clock().set(0);
    board.powerUp();
}
