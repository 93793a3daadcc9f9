// Powering up and attaching the program's virtual board for one test.
#include "support/virtual_board_fixture.h"

#include "support/port_recorder.h"

namespace
{

VirtualBoard &freshBoard(int chainLength, int busSize)
{
    useSimulatedPort();
    VirtualBoard &b = virtualBoard();
    b.stopRecording();
    b.setLineMasks({});
    b.setChainLength(chainLength);
    b.setBusSize(busSize);
    b.clock().set(0);
    b.powerUp();
    return b;
}

} // namespace

VirtualBoardFixture::VirtualBoardFixture(int chainLength, int busSize)
    : board(freshBoard(chainLength, busSize)), m_link(board)
{
}

VirtualBoardFixture::~VirtualBoardFixture()
{
    board.stopRecording();
    board.clock().useMonotonic();
}
