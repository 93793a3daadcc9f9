// Powering up and attaching the program's virtual board for one test.
#include "support/virtual_board_fixture.h"

#include "support/test_ports.h"

namespace
{

VirtualBoard &freshBoard(int chainLength, int busSize)
{
    VirtualBoard &b = virtualBoard();
    b.stopRecording();
    b.trace().setCapacity(LogicTrace::DefaultCapacity);
    b.setLineMasks({});
    b.setChainLength(chainLength);
    b.setBusSize(busSize);
    b.clock().set(0);
    b.powerUp();
    return b;
}

} // namespace

VirtualBoardFixture::VirtualBoardFixture(int chainLength, int busSize)
    : board(freshBoard(chainLength, busSize)), m_link(board, currentPortAccess())
{
}

VirtualBoardFixture::~VirtualBoardFixture()
{
    board.stopRecording();
    board.clock().useMonotonic();
}
