// Tapping the port writes into a board and answering simulated BLINK reads from it.
#include "core/board/virtual_board_link.h"

VirtualBoardLink::VirtualBoardLink(VirtualBoard &board, PortAccess &access) : m_board(board), m_access(access)
{
    m_access.addTap(this);
    m_access.chooser().setSimulatedBlinkSource([&board](int32_t) { return board.blinkLine(); });
    m_access.chooser().setSimulatedPacer(&board);
}

VirtualBoardLink::~VirtualBoardLink()
{
    m_access.removeTap(this);
    m_access.chooser().setSimulatedBlinkSource({});
    m_access.chooser().setSimulatedPacer(nullptr);
}
